/*
 * Reads index entries by comparing offsets with the mapped size before touching the bytes, and
 * reports a misfit as a Failure. IndexWalk::next tries the inline fast read with entry 0's length
 * and falls back to readIndexEntry, which finds the zero byte itself and words the error. Writing
 * runs in a fixed order: a zero header, the entries, finish() to fill in their number, then
 * commitKmerPair.
 */
#include "kmers/kmer_hash_pair.h"

#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "kmers/kmer.h"

namespace {

std::string entryName(uint64_t id) {
  return id == kmer_pair::kUnknownEntry ? std::string("the entry") : "entry " + std::to_string(id);
}

std::string entryAt(uint64_t id, uint64_t pos) { return entryName(id) + " at byte " + std::to_string(pos); }

// A k-mer is a few dozen bytes: tested eight at a time in place rather than
// by a call per entry.
inline bool wordHoldsZeroByte(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  // A zero byte minus 1 borrows into its top bit, while ~w drops bytes that had that bit already.
  // A borrow can flag a byte above a real zero too, which leaves the yes or no answer right.
  return ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL) != 0;
}

bool holdsZeroByte(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  // Below 8 bytes, p + n - 8 would lie before the start.
  if (n < 8) return std::memchr(p, 0, n) != nullptr;
  // Whole words, the last one overlapping the one before.
  for (size_t i = 0; i + 8 < n; i += 8)
    if (wordHoldsZeroByte(p + i)) return true;
  // With n = 20 the loop tests the words at 0 and 8, and this one covers 12 to 19; with n = 8 it
  // is the only test.
  return wordHoldsZeroByte(p + n - 8);
}

}  // namespace

uint32_t readIndexHeader(const MMAP& index) {
  if (index.size() < kmer_pair::kHeaderBytes)
    throw Failure(index.path() + ": index file is " + std::to_string(index.size()) +
                  " bytes long, too short for its entry count");
  return load_u32(index.bytes());
}

IndexEntry readIndexEntry(const MMAP& index, uint64_t pos, uint64_t id) {
  const uint64_t size = index.size();
  if (pos >= size)
    throw Failure(index.path() + ": " + entryAt(id, pos) + " lies past the end of the file (" +
                  std::to_string(size) + " bytes)");
  const char* start = reinterpret_cast<const char*>(index.bytes()) + pos;
  const void* nul = std::memchr(start, 0, size - pos);
  if (!nul)
    throw Failure(index.path() + ": " + entryAt(id, pos) +
                  " has no zero byte ending its k-mer before the end of the file");
  IndexEntry e;
  e.kmer = std::string_view(start, static_cast<const char*>(nul) - start);
  const uint64_t countPos = pos + e.kmer.size() + 1;
  // The zero byte lies inside the file, so countPos is at most size and the subtraction cannot
  // wrap.
  if (size - countPos < kmer_pair::kCountBytes)
    throw Failure(index.path() + ": count of " + entryAt(id, countPos) + " runs past the end of the file (" +
                  std::to_string(size) + " bytes)");
  e.count = load_u32(index.bytes() + countPos);
  return e;
}

void nonBaseEntry(const MMAP& index, std::string_view kmer, uint64_t pos, uint64_t id) {
  throw Failure(index.path() + ": " + entryAt(id, pos) + ": " + nonBaseMessage(kmer, pos, id));
}

void requireKmerLength(const MMAP& index, const IndexEntry& e, uint64_t pos, uint64_t id,
                       uint64_t firstLength) {
  // Entry 0 sets the length, so firstLength is not looked at for it.
  if (id == 0 && e.kmer.empty())
    throw Failure(index.path() + ": " + entryAt(id, pos) + " has an empty k-mer");
  if (id != 0 && e.kmer.size() != firstLength)
    throw Failure(index.path() + ": " + entryAt(id, pos) + " has a k-mer of " +
                  std::to_string(e.kmer.size()) + " bases, entry 0 one of " +
                  std::to_string(firstLength) + " (all entries must have one length)");
}

void requireEntryRecords(const MMAP& hash, const std::string& indexPath, uint64_t id, uint32_t count,
                         uint64_t from) {
  // A count of 0 passes wherever from lies. Otherwise from is compared first, since the unsigned
  // subtraction would wrap: 40 bytes from byte 24 leave room for 2 records.
  if (count == 0 || (from <= hash.size() && (hash.size() - from) / kmer_pair::kRecordBytes >= count))
    return;
  throw Failure(hash.path() + ": records of " + entryName(id) + " of " + indexPath + " (count " + std::to_string(count) + ", from byte " +
                std::to_string(from) + ") run past the end of the file (" + std::to_string(hash.size()) +
                " bytes)");
}

void requireRecords(const MMAP& hash, const std::string& indexName, uint64_t records) {
  // Dividing rounds a cut last record away, so 20 bytes hold 2 records; surplus bytes are
  // accepted.
  if (records <= hash.size() / kmer_pair::kRecordBytes) return;
  throw Failure(hash.path() + ": the file holds " + std::to_string(hash.size()) + " bytes, the counts of " +
                indexName + " call for " + std::to_string(records) + " records of 8 bytes");
}

// A file too short for the header throws here. The header's count is only kept: done() goes by the
// file's size.
IndexWalk::IndexWalk(const MMAP& index, bool oneLength)
    : index_(index), oneLength_(oneLength), header_(readIndexHeader(index)) {}

IndexEntry IndexWalk::next() {
  // While firstLength_ is still 0, a first entry with bases fails the fast read and takes the
  // checked path.
  IndexEntry e;
  // Most entries have the length of the one before.
  if (!readIndexEntryOfLength(index_, pos_, firstLength_, e) || holdsZeroByte(e.kmer))
    e = readIndexEntry(index_, pos_, id_);
  // Only the first entry and one of another length can break the rule.
  if (oneLength_ && (id_ == 0 || e.kmer.size() != firstLength_))
    requireKmerLength(index_, e, pos_, id_, firstLength_);
  if (id_ == 0) firstLength_ = e.kmer.size();
  // Reached only after the checks, so a Failure leaves the walk at the bad entry. An entry of 21
  // bases takes 26 bytes, which puts entry 1 at byte 30.
  pos_ += e.bytes();
  ++id_;
  return e;
}

KmerPairWriter::KmerPairWriter(OutputFile& hash, OutputFile& index) : hash_(hash), index_(index) {
  index_.writeU32(0);
}

void KmerPairWriter::tooManyEntries() const {
  throw Failure(index_.path() + ": more than 4294967295 entries, more than the index header can count");
}

void KmerPairWriter::finish() {
  unsigned char header[kmer_pair::kHeaderBytes];
  // The cast loses nothing: entry() and copyEntries() refuse to go past 32 bits.
  store_u32(header, static_cast<uint32_t>(entries_));
  index_.overwrite(0, header, sizeof header);
}

void commitKmerPair(OutputFile& hash, OutputFile& index) {
  index.close();
  hash.close();
  // Outside the try: if this throws, the index is never committed.
  hash.commit();
  try {
    index.commit();
  } catch (...) {
    // The result is ignored so that the caller gets the index's error.
    std::remove(hash.path().c_str());
    throw;
  }
}
