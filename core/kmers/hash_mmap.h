// One range of hash ids of a k-mer hash file pair (see kmer_hash_pair.h),
// located once and then walked entry by entry and record by record, both
// files read in place.
#pragma once

#include <cstdint>

#include "base/mmap_file.h"
#include "kmers/kmer.h"
#include "kmers/kmer_hash_pair.h"

class HashMMAP {
 public:
  class ConstReadIterator {
   public:
    ConstReadIterator(const MMAP& hash_mmap, unsigned long long fpos2)
        : hash_mmap(hash_mmap), fpos2(fpos2) {}
    uint32_t getReadID() const;
    uint32_t getPos() const;
    ConstReadIterator& operator++() {
      fpos2 += 8;
      return *this;
    }
    ConstReadIterator& operator++(int) { return ++*this; }
    bool operator==(const ConstReadIterator& o) const { return fpos2 == o.fpos2; }
    bool operator!=(const ConstReadIterator& o) const { return fpos2 != o.fpos2; }
    unsigned long long offset() const { return fpos2; }

   private:
    const MMAP& hash_mmap;
    unsigned long long fpos2;  // byte offset of the record in the hash file
  };

  class ConstIterator {
   public:
    // hashId: the entry's number in the index, for messages (kUnknownEntry:
    // not known).
    ConstIterator(const MMAP& hash_mmap, const MMAP& index_mmap, unsigned long long fpos,
                  unsigned long long fpos2, uint64_t hashId = kmer_pair::kUnknownEntry)
        : hash_mmap(hash_mmap), index_mmap(index_mmap), fpos(fpos), fpos2(fpos2), hashId(hashId) {}
    // Each accessor reads the entry through the checked path of the format:
    // an entry or record that runs past the end of its file is a Failure
    // naming the file, the entry and the byte.
    uint32_t getOccur() const;
    Kmer getKmer() const;
    ConstReadIterator read_begin() const { return ConstReadIterator(hash_mmap, fpos2); }
    ConstReadIterator read_end() const {
      return ConstReadIterator(hash_mmap, fpos2 + 8ULL * getOccur());
    }
    // The entry's records as one block of getOccur() 8-byte records, checked
    // to lie inside the hash file (a Failure naming the file otherwise).
    const unsigned char* records() const;
    ConstIterator& operator++();
    ConstIterator& operator++(int) { return ++*this; }
    bool operator==(const ConstIterator& o) const { return fpos == o.fpos; }
    bool operator!=(const ConstIterator& o) const { return fpos != o.fpos; }
    unsigned long long indexOffset() const { return fpos; }
    unsigned long long hashOffset() const { return fpos2; }

   private:
    const IndexEntry& entry() const;
    const MMAP& hash_mmap;
    const MMAP& index_mmap;
    unsigned long long fpos;   // byte offset of the entry in the index file
    unsigned long long fpos2;  // byte offset of its first record in the hash file
    uint64_t hashId;
    // The entry at fpos once read, as a walk asks for it several times.
    mutable IndexEntry parsed;
    mutable bool isParsed = false;
  };

  // Maps the hash file, then the index file, and locates entries
  // [ihash_st, ihash_ed), taking every entry to have entry 0's length. A
  // range that starts above its end or ends past the index, or whose records
  // run past the hash file, is a Failure naming the file, before any entry is
  // visited.
  HashMMAP(const char* fname, const char* findex, unsigned int ihash_st, unsigned int ihash_ed);
  // The whole table: entries [0, the index header's count).
  HashMMAP(const char* fname, const char* findex);
  HashMMAP(const HashMMAP&) = delete;
  HashMMAP& operator=(const HashMMAP&) = delete;

  ConstIterator begin() const { return ConstIterator(hash_mmap, index_mmap, fbegin, f2begin, ihash_st); }
  ConstIterator end() const { return ConstIterator(hash_mmap, index_mmap, fend, f2end, ihash_ed); }

  uint32_t firstHashId() const { return ihash_st; }
  // The length of entry 0's k-mer, which the range's entries were located
  // by (0 for an empty range at the start).
  uint64_t kmerLength() const { return len_kmer; }
  uint64_t entriesInRange() const { return ihash_ed - ihash_st; }

  const MMAP& hashFile() const { return hash_mmap; }
  const MMAP& indexFile() const { return index_mmap; }

  MMAP hash_mmap;
  MMAP index_mmap;
  uint32_t nKmer = 0;              // header count; not used to locate the range
  unsigned long long fpos = 0;
  unsigned long long fpos2 = 0;
  unsigned long long fbegin = 0;   // index offset of the range's first entry
  unsigned long long fend = 0;     // index offset just past the range
  unsigned long long f2begin = 0;  // hash offset of the range's first record
  unsigned long long f2end = 0;    // hash offset just past the range's last record

 private:
  uint32_t ihash_st, ihash_ed;
  uint64_t len_kmer = 0;
};
