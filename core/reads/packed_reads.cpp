#include "reads/packed_reads.h"

#include <algorithm>
#include <cstring>

#include "base/le_bytes.h"
#include "base/parallel_for.h"
#include "reads/base_codes.h"
#include "reads/mismatch_count.h"
#include "reads/read_file_layout.h"

PackedReads::PackedReads(const MMAPReads& reads, const std::vector<int>& lengths, unsigned threads)
    : lengths_(lengths), at_(reads.nRead) {
  pack(reads, threads, false);
}

PackedReads::PackedReads(const MMAPReads& reads, unsigned threads)
    : measured_(reads.nRead), lengths_(measured_), at_(reads.nRead) {
  pack(reads, threads, true);
}

PackedReads::PackedReads(Parts parts)
    : measured_(std::move(parts.lengths)),
      lengths_(measured_),
      at_(measured_.size()),
      words_(std::move(parts.words)),
      wordCount_(parts.wordCount),
      bytes_(std::move(parts.bytes)) {
  // The starts as packing gives them.
  uint64_t words = 0, bytes = 0;
  for (size_t id = 0; id < at_.size(); ++id) {
    const uint64_t length = static_cast<uint64_t>(lengths_[id]);
    if (parts.kept[id]) {
      at_[id] = kBytes | bytes;
      bytes += length;
    } else {
      at_[id] = words;
      words += (length + 31) / 32;
    }
  }
  words_->get()[wordCount_] = 0;
}

void PackedReads::pack(const MMAPReads& reads, unsigned threads, bool measure) {
  const uint32_t n = static_cast<uint32_t>(reads.nRead);
  threads = std::max(1u, threads);
  // A read takes at most length / 32 + 1 words, and the lengths of texts
  // that lie apart add up to less than the file: room for that much is
  // address space until written. (Texts that share their bytes, which only
  // a damaged or hand-made file has, can need more: the room then grows.)
  words_ = std::make_unique<HugePageArray<uint64_t>>(reads.size() / 32 + uint64_t{n} + 1);
  const uint64_t textStart =
      static_cast<uint64_t>(reinterpret_cast<const unsigned char*>(reads.ReadMem) - reads.bytes());
  auto textOf = [&](uint32_t id) {
    return reinterpret_cast<const unsigned char*>(reads.ReadMem + load_u64(reads.ReadIdx + id) + 1);
  };
  // Slices of enough reads for every thread to have a good share, and few
  // enough that their pages are a small part of a large file.
  const uint32_t slice = std::max<uint32_t>(1u << 16, threads << 13);
  uint64_t words = 0;
  for (uint32_t first = 0; first < n;) {
    const uint64_t wordsBefore = words;
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{first} + slice));
    // Consecutive shares: the lowest that fails holds the first damaged
    // read, and its failure is the one passed on.
    auto share = [&](size_t t, uint32_t& from, uint32_t& to) {
      from = first + static_cast<uint32_t>(uint64_t{last - first} * t / threads);
      to = first + static_cast<uint32_t>(uint64_t{last - first} * (t + 1) / threads);
    };
    // Which reads pack, then room for each, then the packing.
    parallelFor(threads, threads, [&](size_t t) {
      uint32_t from, to;
      share(t, from, to);
      for (uint32_t id = from; id < to; ++id) {
        if (measure) measured_[id] = static_cast<int>(std::strlen(reads[id]));
        at_[id] = onlyGenomeBases(textOf(id), lengths_[id]) ? 0 : kBytes;
      }
    });
    uint64_t bytes = bytes_.size();
    uint64_t lowText = UINT64_MAX, highText = 0;  // the slice's texts lie in between
    for (uint32_t id = first; id < last; ++id) {
      const uint64_t length = static_cast<uint64_t>(lengths_[id]);
      if (at_[id] & kBytes) {
        at_[id] = kBytes | bytes;
        bytes += length;
      } else {
        at_[id] = words;
        words += (length + 31) / 32;
      }
      const uint64_t before = load_u64(reads.ReadIdx + id);
      lowText = std::min(lowText, before);
      highText = std::max(highText, before + length + 2);
    }
    bytes_.resize(bytes);
    if (words + 1 > words_->size()) {
      auto larger = std::make_unique<HugePageArray<uint64_t>>(std::max(words + 1, 2 * words_->size()));
      std::memcpy(larger->get(), words_->get(), 8 * wordsBefore);
      words_ = std::move(larger);
    }
    parallelFor(threads, threads, [&](size_t t) {
      uint32_t from, to;
      share(t, from, to);
      for (uint32_t id = from; id < to; ++id) {
        const unsigned char* s = textOf(id);
        const int length = lengths_[id];
        if (at_[id] & kBytes) {
          std::memcpy(bytes_.data() + (at_[id] & ~kBytes), s, static_cast<size_t>(length));
          continue;
        }
        // 32 bases a word, each word stored once.
        uint64_t* w = words_->get() + at_[id];
        uint64_t word = 0;
        for (int p = 0; p < length; ++p) {
          word |= static_cast<uint64_t>(kBaseCodes[s[p]] & 3) << (2 * (p & 31));
          if ((p & 31) == 31) {
            *w++ = word;
            word = 0;
          }
        }
        if (length & 31) *w = word;
      }
    });
    // Pages shared with the next slice stay (release keeps partial pages);
    // a file out of read order may fault some pages in again.
    if (lowText < highText) reads.release(textStart + lowText, textStart + highText);
    reads.release(read_file::kCountBytes + read_file::kOffsetBytes * uint64_t{first},
                  read_file::kCountBytes + read_file::kOffsetBytes * uint64_t{last});
    first = last;
  }
  // The word after the last read's, read with it.
  words_->get()[words] = 0;
  wordCount_ = words;
  words_->releaseFrom(words + 1);
  reads.release(0, textStart);
}

const char* PackedReads::spell(uint32_t id, int st, int n, std::string& out) const {
  if (!packed(id)) return bytes(id) + st;
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint64_t word = (*words_)[at_[id] + (static_cast<uint64_t>(st + i) >> 5)];
    out[static_cast<size_t>(i)] = "ACGT"[(word >> (2 * ((st + i) & 31))) & 3];
  }
  return out.data();
}

int PackedReads::mismatchesUpTo(uint32_t a, int stA, uint32_t b, int stB, int n, int limit,
                                std::string& scratch) const {
  if (!packed(a) || !packed(b)) {
    // Bytes other than A, C, G, T compare as bytes: the one packed read, if
    // any, is spelled into scratch.
    const char* x = spell(a, stA, n, scratch);
    const char* y = spell(b, stB, n, scratch);
    return countMismatchesUpTo(x, y, n, limit);
  }
  constexpr uint64_t kLow = 0x5555555555555555ULL;  // the low bit of every base
  int count = 0;
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const uint64_t x = bases32(a, static_cast<uint64_t>(stA + i)) ^ bases32(b, static_cast<uint64_t>(stB + i));
    count += __builtin_popcountll((x | x >> 1) & kLow);
    if (count > limit) return count;
  }
  if (i < n) {
    const uint64_t x = bases32(a, static_cast<uint64_t>(stA + i)) ^ bases32(b, static_cast<uint64_t>(stB + i));
    const uint64_t within = (uint64_t{1} << (2 * (n - i))) - 1;
    count += __builtin_popcountll((x | x >> 1) & kLow & within);
  }
  return count;
}
