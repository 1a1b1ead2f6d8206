#include "kmers/hash_mmap.h"

#include <string>

#include "base/failure.h"
#include "base/le_bytes.h"

HashMMAP::HashMMAP(const char* fname, const char* findex, unsigned int ihash_st, unsigned int ihash_ed)
    : hash_mmap(fname), index_mmap(findex), ihash_st(ihash_st), ihash_ed(ihash_ed) {
  const std::string& ipath = index_mmap.path();
  const std::string range = std::to_string(ihash_st) + ".." + std::to_string(ihash_ed);
  // A walk from begin() would never meet end() on such a range.
  if (ihash_st > ihash_ed) throw Failure(ipath + ": hash range " + range + " starts above its end");
  nKmer = readIndexHeader(index_mmap);

  // Only the empty range at the start can be located without an entry.
  if (ihash_ed != 0) len_kmer = readIndexEntry(index_mmap, kmer_pair::kHeaderBytes, 0).kmer.size();
  const uint64_t entry = kmer_pair::entryBytes(len_kmer);
  const uint64_t entriesInFile = (index_mmap.size() - kmer_pair::kHeaderBytes) / entry;
  // Tested on entry numbers: the byte offsets of a far range would wrap.
  if (ihash_ed > entriesInFile)
    throw Failure(ipath + ": hash range " + range + " ends past the end of the index (entries: " +
                  std::to_string(entriesInFile) + ", of " + std::to_string(entry) +
                  " bytes each, as entry 0's k-mer has " + std::to_string(len_kmer) + " bases)");
  fbegin = kmer_pair::kHeaderBytes + ihash_st * entry;
  fend = kmer_pair::kHeaderBytes + ihash_ed * entry;
  fpos = fbegin;

  // One pass over the counts before the range's end, none of the texts. The
  // pages summed are handed back behind the sums, so that locating a range of
  // a large index does not keep the whole index in memory.
  const unsigned char* idx = index_mmap.bytes();
  const uint64_t hashSize = hash_mmap.size();
  constexpr uint64_t kReleaseStep = 8ULL << 20;
  uint64_t released = 0, pos = kmer_pair::kHeaderBytes, records = 0, id = 0;
  auto sumTo = [&](uint64_t endPos) {
    for (; pos < endPos; pos += entry, ++id) {
      const uint32_t count = load_u32(idx + pos + len_kmer + 1);
      if (kmer_pair::kRecordBytes * count > hashSize - records)
        requireEntryRecords(hash_mmap, ipath, id, count, records);
      records += kmer_pair::kRecordBytes * count;
      if (pos - released >= kReleaseStep) {
        index_mmap.release(released, pos);
        released = pos;
      }
    }
  };
  sumTo(fbegin);
  f2begin = records;
  sumTo(fend);
  f2end = records;
  index_mmap.release(released, pos);
  fpos2 = f2begin;
}

namespace {

uint32_t headerCount(const char* findex) {
  const MMAP index(findex);
  return readIndexHeader(index);
}

}  // namespace

HashMMAP::HashMMAP(const char* fname, const char* findex) : HashMMAP(fname, findex, 0, headerCount(findex)) {}

const IndexEntry& HashMMAP::ConstIterator::entry() const {
  if (!isParsed) {
    parsed = readIndexEntry(index_mmap, fpos, hashId);
    isParsed = true;
  }
  return parsed;
}

uint32_t HashMMAP::ConstIterator::getOccur() const { return entry().count; }

Kmer HashMMAP::ConstIterator::getKmer() const {
  const std::string_view text = entry().kmer;
  try {
    return Kmer(text);
  } catch (const std::runtime_error&) {
    // Without a known id, the entries are taken to share this one's length.
    const uint64_t id = hashId != kmer_pair::kUnknownEntry
                            ? hashId
                            : (fpos - kmer_pair::kHeaderBytes) / kmer_pair::entryBytes(text.size());
    nonBaseEntry(index_mmap, text, fpos, id);
  }
}

HashMMAP::ConstIterator& HashMMAP::ConstIterator::operator++() {
  const IndexEntry& e = entry();
  fpos2 += kmer_pair::kRecordBytes * e.count;
  fpos += e.bytes();
  if (hashId != kmer_pair::kUnknownEntry) ++hashId;
  isParsed = false;
  return *this;
}

const unsigned char* HashMMAP::ConstIterator::records() const {
  const uint32_t n = getOccur();
  if (n == 0) return nullptr;
  requireEntryRecords(hash_mmap, index_mmap.path(), hashId, n, fpos2);
  return hash_mmap.bytes() + fpos2;
}

namespace {

const unsigned char* recordField(const MMAP& hash, unsigned long long record, unsigned field) {
  if (record + field >= hash.size() || hash.size() - (record + field) < 4)
    throw Failure(hash.path() + ": record at byte " + std::to_string(record) +
                  " runs past the end of the file (" + std::to_string(hash.size()) + " bytes)");
  return hash.bytes() + record + field;
}

}  // namespace

uint32_t HashMMAP::ConstReadIterator::getReadID() const { return load_u32(recordField(hash_mmap, fpos2, 0)); }

uint32_t HashMMAP::ConstReadIterator::getPos() const { return load_u32(recordField(hash_mmap, fpos2, 4)); }
