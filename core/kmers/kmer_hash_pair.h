// The k-mer hash file pair: its layout, the checked reading of its parts and
// its writer. Every program and helper that reads or writes the pair goes
// through here, so all of them accept the same files and say the same thing
// about a damaged one.
//
// Index file: the entry count (4 bytes), then per k-mer its bases, a zero
// byte and its occurrence count (4 bytes). Hash file: the occurrences as
// 8-byte (read id, position) records, grouped by k-mer in index order, with
// nothing marking where one k-mer's records end but the counts. All integers
// are little-endian and packed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/le_bytes.h"
#include "base/mmap_file.h"
#include "base/output_file.h"

namespace kmer_pair {

constexpr uint64_t kHeaderBytes = 4;  // the index file's entry count
constexpr uint64_t kCountBytes = 4;   // an entry's occurrence count
constexpr uint64_t kRecordBytes = 8;  // one (read id, position) record

// Bytes of an index entry whose k-mer has this many bases.
constexpr uint64_t entryBytes(uint64_t kmerLength) { return kmerLength + 1 + kCountBytes; }

// An entry id the caller does not know; messages then name only the byte.
constexpr uint64_t kUnknownEntry = UINT64_MAX;

}  // namespace kmer_pair

// One index entry as read: the k-mer points into the mapping.
struct IndexEntry {
  std::string_view kmer;
  uint32_t count = 0;
  uint64_t bytes() const { return kmer_pair::entryBytes(kmer.size()); }
};

// The entry count of the index header. A Failure naming the file when the
// file is too short to hold it.
uint32_t readIndexHeader(const MMAP& index);

// The checked path: the entry `id` starting at byte pos, its k-mer ending at
// the first zero byte. An entry that starts past the end of the file, lacks
// its zero byte or its count is a Failure naming the file, the entry and the
// byte.
IndexEntry readIndexEntry(const MMAP& index, uint64_t pos, uint64_t id);

// The fast path, for walks whose entries mostly share one length: the entry
// at pos when its k-mer is `length` bytes followed by a zero byte and its
// count lies inside the file; false otherwise (then readIndexEntry says what
// is wrong). Zero bytes inside those `length` bytes are not looked for: a
// caller taking this path checks the k-mer's bases, and a zero byte is none.
inline bool readIndexEntryOfLength(const MMAP& index, uint64_t pos, uint64_t length, IndexEntry& e) {
  if (pos > index.size() || index.size() - pos < kmer_pair::entryBytes(length)) return false;
  const char* start = reinterpret_cast<const char*>(index.bytes()) + pos;
  if (start[length] != 0) return false;
  e.kmer = std::string_view(start, length);
  e.count = load_u32(start + length + 1);
  return true;
}

// The Failure of entry `id` at byte pos whose k-mer holds a byte that is no
// base: the k-mer's fixed message, then where the byte lies.
[[noreturn]] void nonBaseEntry(const MMAP& index, std::string_view kmer, uint64_t pos, uint64_t id);

// Entry `id` at byte pos has a k-mer of another length than entry 0's
// `firstLength` bases, or (id 0) an empty one: readers that locate entries by
// their length refuse such an index with this Failure.
void requireKmerLength(const MMAP& index, const IndexEntry& e, uint64_t pos, uint64_t id,
                       uint64_t firstLength);

// The hash file must hold the `count` records of entry `id` of the index
// named indexPath from byte `from` on; a Failure naming both files otherwise.
void requireEntryRecords(const MMAP& hash, const std::string& indexPath, uint64_t id, uint32_t count,
                         uint64_t from);

// The hash file must hold the `records` records that the counts of the index
// named indexName call for; a Failure naming the hash file otherwise.
void requireRecords(const MMAP& hash, const std::string& indexName, uint64_t records);

// Walks an index file front to back, entry by entry, every access inside the
// file. With oneLength, every entry must have entry 0's k-mer length and that
// length may not be 0 (see requireKmerLength).
class IndexWalk {
 public:
  IndexWalk(const MMAP& index, bool oneLength);
  uint32_t headerCount() const { return header_; }
  bool done() const { return pos_ >= index_.size(); }
  // The next entry; a Failure as readIndexEntry and requireKmerLength say.
  IndexEntry next();
  // Entries returned so far, and the byte after the last one.
  uint64_t entries() const { return id_; }
  uint64_t offset() const { return pos_; }

 private:
  const MMAP& index_;
  bool oneLength_;
  uint32_t header_;
  uint64_t pos_ = kmer_pair::kHeaderBytes;
  uint64_t id_ = 0;
  uint64_t firstLength_ = 0;
};

// Writes a pair front to back: the index header is a placeholder until
// finish() puts the number of entries there. Nothing is committed.
class KmerPairWriter {
 public:
  KmerPairWriter(OutputFile& hash, OutputFile& index);

  // An entry whose records follow through record() or records(). More
  // entries than the header's 32 bits count are a Failure naming the index.
  void entry(std::string_view kmer, uint32_t count) {
    if (entries_ == UINT32_MAX) tooManyEntries();
    index_.write(kmer.data(), kmer.size());
    index_.writeByte(0);
    index_.writeU32(count);
    ++entries_;
  }
  void record(uint32_t read, uint32_t pos) {
    unsigned char r[kmer_pair::kRecordBytes];
    store_u32(r, read);
    store_u32(r + 4, pos);
    hash_.write(r, sizeof r);
  }
  // n records as they are stored in a hash file.
  void records(const unsigned char* bytes, uint64_t n) {
    if (n != 0) hash_.write(bytes, kmer_pair::kRecordBytes * n);
  }
  // n whole entries as they are stored in an index file (their records go
  // through records()).
  void copyEntries(const unsigned char* entryBytes, uint64_t size, uint64_t n) {
    if (n > UINT32_MAX - entries_) tooManyEntries();
    index_.write(entryBytes, size);
    entries_ += n;
  }

  uint64_t entries() const { return entries_; }
  const std::string& indexPath() const { return index_.path(); }
  // Puts the entry count into the header.
  void finish();

 private:
  [[noreturn]] void tooManyEntries() const;
  OutputFile& hash_;
  OutputFile& index_;
  uint64_t entries_ = 0;
};

// Commits both files of a finished pair, the index last: a hash file
// without its index would pass for half of a complete pair, so it is removed
// again when the index cannot be committed.
void commitKmerPair(OutputFile& hash, OutputFile& index);
