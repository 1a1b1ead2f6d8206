#include "hash_mmap.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "failure.h"
#include "le_bytes.h"

namespace {

// Reports on standard output, as the readers of this format always have,
// then stops the run: the walk has no value to go on with.
[[noreturn]] void outOfBounds(const char* message, const MMAP& file, unsigned long long pos) {
  std::cout << message << std::endl;
  throw Failure(file.path() + ": entry or record at byte " + std::to_string(pos) +
                " runs past the end of the file (" + std::to_string(file.size()) + " bytes)");
}

[[noreturn]] void requirementFailed(const std::string& file, const char* requirement,
                                    const std::string& detail) {
  throw Failure(file + ": requirement " + requirement + " failed: " + detail);
}

}  // namespace

HashMMAP::HashMMAP(const char* fname, const char* findex, unsigned int ihash_st,
                   unsigned int ihash_ed)
    : hash_mmap(fname), index_mmap(findex) {
  const std::string& ipath = index_mmap.path();
  const std::string range = std::to_string(ihash_st) + ".." + std::to_string(ihash_ed);
  // A walk from begin() would never meet end() on such a range.
  if (!(ihash_st <= ihash_ed))
    requirementFailed(ipath, "ihash_st <= ihash_ed",
                      "hash range " + range + " starts above its end");
  if (index_mmap.size() < 4)
    throw Failure(ipath + ": index file is " + std::to_string(index_mmap.size()) +
                  " bytes long, too short for its entry count");
  nKmer = load_u32(index_mmap.bytes());

  // Every entry is taken to have the first entry's length. An index without
  // entries has none; only the empty range at its start can be located there.
  unsigned long long len_kmer = 0;
  const unsigned char* idx = index_mmap.bytes();
  const void* nul = index_mmap.size() > 4 ? std::memchr(idx + 4, 0, index_mmap.size() - 4) : nullptr;
  if (nul) {
    len_kmer = static_cast<const unsigned char*>(nul) - (idx + 4) + 1;
  } else if (ihash_ed != 0) {
    throw Failure(ipath + ": index file has no complete entry, so hash range " + range +
                  " cannot be located");
  }
  const unsigned long long entry = len_kmer + 4;
  const unsigned long long entriesInFile = (index_mmap.size() - 4) / entry;

  // Tested on entry numbers first: the byte offsets of a far range would wrap.
  if (!(ihash_ed <= entriesInFile))
    requirementFailed(ipath, "fend <= index_mmap.size()",
                      "the file holds " + std::to_string(entriesInFile) + " entries of " +
                          std::to_string(entry) + " bytes, hash range " + range +
                          " ends past them");
  fbegin = 4 + ihash_st * entry;
  fpos = fbegin;
  fend = 4 + ihash_ed * entry;

  // The sums stop growing once they pass the hash file's size, so damaged
  // counts cannot wrap them back into range.
  const unsigned long long hashSize = hash_mmap.size();
  unsigned long long tmpfpos = 4;
  // The pages summed are handed back behind the sums, so that locating a
  // range of a large index does not keep the whole index in memory.
  constexpr unsigned long long kReleaseStep = 32ULL << 20;
  unsigned long long released = 0;
  auto release = [&] {
    if (tmpfpos - released >= kReleaseStep) {
      index_mmap.release(released, tmpfpos);
      released = tmpfpos;
    }
  };
  fpos2 = 0;
  while (tmpfpos < fbegin && fpos2 <= hashSize) {
    fpos2 += 8ULL * load_u32(idx + tmpfpos + len_kmer);
    tmpfpos += entry;
    release();
  }
  f2end = fpos2;
  if (fpos2 <= hashSize) {
    if (!(tmpfpos == fbegin))
      requirementFailed(ipath, "tmpfpos == fbegin", "entries are misaligned");
    f2begin = fpos2;
    while (tmpfpos < fend && f2end <= hashSize) {
      f2end += 8ULL * load_u32(idx + tmpfpos + len_kmer);
      tmpfpos += entry;
      release();
    }
  }
  index_mmap.release(released, tmpfpos);
  if (!(f2end <= hashSize))
    requirementFailed(hash_mmap.path(), "f2end <= hash_mmap.size()",
                      "the file holds " + std::to_string(hashSize) + " bytes, the counts of " +
                          ipath + " up to hash id " + std::to_string(ihash_ed) +
                          " call for at least " + std::to_string(f2end));
  fpos2 = f2begin;
}

unsigned long long HashMMAP::ConstIterator::textSpan() const {
  if (span) return span;
  unsigned long long size = index_mmap.size();
  if (fpos >= size) return 0;
  const void* nul = std::memchr(index_mmap.bytes() + fpos, 0, size - fpos);
  if (!nul) return span = size - fpos + 1;  // no terminator: the count lies past the end
  return span = static_cast<const unsigned char*>(nul) - (index_mmap.bytes() + fpos) + 1;
}

uint32_t HashMMAP::ConstIterator::getOccur() const {
  if (fpos >= index_mmap.size()) {
    index_mmap[fpos];  // reports the position on standard error
    outOfBounds("getOccur() out of bounds.", index_mmap, fpos);
  }
  const unsigned char* count = index_mmap.at(fpos + textSpan(), 4);
  if (!count) outOfBounds("getOccur() out of bounds.", index_mmap, fpos);
  return load_u32(count);
}

Kmer HashMMAP::ConstIterator::getKmer() const {
  unsigned long long span = textSpan();
  if (span == 0 || fpos + span > index_mmap.size()) {
    index_mmap[index_mmap.size()];
    outOfBounds("getKmer() out of bounds.", index_mmap, fpos);
  }
  const std::string_view text(reinterpret_cast<const char*>(index_mmap.bytes() + fpos), span - 1);
  try {
    return Kmer(text);
  } catch (const std::runtime_error&) {
    // Entries are taken to share one length, so the offset gives the hash id.
    const unsigned long long hashId = fpos >= 4 ? (fpos - 4) / (span + 4) : 0;
    throw Failure(index_mmap.path() + ": entry " + std::to_string(hashId) + " at byte " +
                  std::to_string(fpos) + ": " + nonBaseMessage(text, fpos, hashId));
  }
}

HashMMAP::ConstIterator& HashMMAP::ConstIterator::operator++() {
  unsigned long long offset = textSpan();
  const unsigned char* count = offset ? index_mmap.at(fpos + offset, 4) : nullptr;
  if (!count) {
    if (!offset) index_mmap[fpos];
    outOfBounds("operator++() out of bounds.", index_mmap, fpos);
  }
  fpos2 += 8ULL * load_u32(count);
  fpos += offset + 4;
  span = 0;
  return *this;
}

const unsigned char* HashMMAP::ConstIterator::records() const {
  unsigned long long n = getOccur();
  if (n == 0) return nullptr;
  const unsigned char* p = hash_mmap.at(fpos2, 8 * n);
  if (!p) outOfBounds("ConstReadIterator: getPos() out of bounds.", hash_mmap, fpos2);
  return p;
}

uint32_t HashMMAP::ConstReadIterator::getReadID() const {
  const unsigned char* p = hash_mmap.at(fpos2, 4);
  if (!p)
    throw Failure(hash_mmap.path() + ": record at byte " + std::to_string(fpos2) +
                  " runs past the end of the file (" + std::to_string(hash_mmap.size()) + " bytes)");
  return load_u32(p);
}

uint32_t HashMMAP::ConstReadIterator::getPos() const {
  const unsigned char* p = hash_mmap.at(fpos2 + 4, 4);
  if (!p) outOfBounds("ConstReadIterator: getPos() out of bounds.", hash_mmap, fpos2 + 4);
  return load_u32(p);
}
