// The reads of a read file held two bits a base: a scan then holds 12 bytes
// a read and 8 per 32 bases (0.4 of a 100-base read file) rather than every
// page of the file (a scan's partners lie anywhere in it), walks k-mers a
// word at a time, and compares two reads 32 bases at a time.
// A read with any byte other than A, C, G or T keeps its bytes, so that it
// compares exactly as the bytes of the read file do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/huge_page_memory.h"
#include "reads/mmap_reads.h"

class PackedReads {
 public:
  // Packs every read, whose lengths are given (as MMAPReads::lengths), on
  // up to `threads` threads.
  PackedReads(const MMAPReads& reads, const std::vector<int>& lengths, unsigned threads);
  // Measures every read, its text checked as MMAPReads::lengths checks it (a
  // damaged one is the Failure of the first in order), and packs it.
  PackedReads(const MMAPReads& reads, unsigned threads);

  // Packed reads as a packed file holds them (packed_file.h): each read's
  // length and whether its bytes are kept, the words of the packed ones one
  // after another (as packing lays them), and the bytes of the kept ones.
  // The reader has checked that the words and bytes are as many as the
  // lengths take.
  struct Parts {
    std::vector<int> lengths;
    std::vector<uint8_t> kept;  // per read: 1 when its bytes are kept
    std::unique_ptr<HugePageArray<uint64_t>> words;  // wordCount and one more
    uint64_t wordCount = 0;
    std::string bytes;
  };
  explicit PackedReads(Parts parts);
  PackedReads(const PackedReads&) = delete;
  PackedReads& operator=(const PackedReads&) = delete;

  // Either way the reads are packed a slice at a time and each slice's
  // pages of the read file are handed back once packed, the offset table's
  // at the end: the file's pages and the packed reads are never held
  // together whole. Read the texts from here from then on.
  const std::vector<int>& lengths() const { return lengths_; }
  // About what the reads of a read file take here, from their number and
  // mean length (a read with other bytes takes about as much).
  static uint64_t bytesFor(uint64_t reads, double meanLength) {
    return static_cast<uint64_t>(static_cast<double>(reads) * (20 + meanLength / 4));
  }

  bool packed(uint32_t id) const { return !(at_[id] & kBytes); }
  // The words of every packed read, in read order (wordCount() of them),
  // and the bytes of the kept ones: what a packed file holds.
  const uint64_t* words() const { return words_->get(); }
  uint64_t wordCount() const { return wordCount_; }
  const std::string& keptBytes() const { return bytes_; }
  // 32 bases of a packed read from base pos (inside the read) on, base pos
  // lowest; bits past the read's end hold anything.
  uint64_t bases32(uint32_t id, uint64_t pos) const {
    const uint64_t* w = words_->get() + at_[id] + (pos >> 5);
    const unsigned shift = static_cast<unsigned>(pos & 31) * 2;
    return shift == 0 ? w[0] : w[0] >> shift | w[1] << (64 - shift);
  }
  // The bytes of a read that is not packed.
  const char* bytes(uint32_t id) const { return bytes_.data() + (at_[id] & ~kBytes); }
  // Mismatching bases of read a from base stA and read b from base stB over
  // n bases, counted as countMismatchesUpTo counts bytes (exact up to limit,
  // above it once passed). scratch: room for spelling a packed read.
  int mismatchesUpTo(uint32_t a, int stA, uint32_t b, int stB, int n, int limit, std::string& scratch) const;
  void prefetch(uint32_t id) const {
    __builtin_prefetch(packed(id) ? static_cast<const void*>(words_->get() + at_[id]) : bytes(id));
  }
 private:
  static constexpr uint64_t kBytes = uint64_t{1} << 63;
  // The n bytes of a read from base st on: its own, or spelled into out.
  const char* spell(uint32_t id, int st, int n, std::string& out) const;
  // Packs the reads slice by slice, measuring them first when `measure`.
  void pack(const MMAPReads& reads, unsigned threads, bool measure);

  std::vector<int> measured_;  // the lengths, when measured here
  const std::vector<int>& lengths_;
  // Per read: where its words start in words_, or kBytes | where its bytes
  // start in bytes_.
  std::vector<uint64_t> at_;
  // Each packed read in (length + 31) / 32 words, one after another, and
  // one word more at the end, so that 32 bases can be read from any base;
  // written by the threads that pack (so its pages are taken on all of them).
  std::unique_ptr<HugePageArray<uint64_t>> words_;
  uint64_t wordCount_ = 0;
  std::string bytes_;
};
