/*
 * Opens neighbor list files, writes and recognizes the wide file header, and checks what the files
 * hold. ListRecordChecks tests the form of records, and ListEntryChecks tests alignments against
 * the read lengths; both report by throwing a Failure that begins with the file name. openListFile
 * instead returns an errno value and no stream. Records must reach header() in file order, since
 * it compares each read id with the one before.
 */
#include "lists/neighbor_list_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/le_bytes.h"

// The caller has to close the returned stream. Size and sizeKnown are filled in for a regular file
// alone; a pipe, or a file whose fstat fails, is still returned open.
OpenedListFile openListFile(const char* fname) {
  OpenedListFile opened;
  if (!fname) {
    opened.error = ENOENT;
    return opened;
  }
  opened.file = std::fopen(fname, "rb");
  if (!opened.file) {
    // Saved at once, because a later library call may change errno.
    opened.error = errno;
    return opened;
  }
  struct stat st;
  if (::fstat(fileno(opened.file), &st) == 0) {
    // A folder opens, but cannot be read: treat it as not openable.
    if (S_ISDIR(st.st_mode)) {
      std::fclose(opened.file);
      opened.file = nullptr;
      opened.error = EISDIR;
      return opened;
    }
    if (S_ISREG(st.st_mode)) {
      opened.size = static_cast<uint64_t>(st.st_size);
      opened.sizeKnown = true;
    }
  }
  return opened;
}

const char* listLayoutName(ListLayout layout) { return layout == ListLayout::Wide ? "wide" : "classic"; }

// Returns the number of bytes stored, 0 for classic, which has no file header. For wide, `at`
// needs room for kWideFileHeaderSize bytes.
size_t storeListFileHeader(unsigned char* at, ListLayout layout) {
  if (layout != ListLayout::Wide) return 0;
  std::memcpy(at, kWideListMagic, sizeof kWideListMagic);
  store_u32(at + 8, kWideListVersion);
  return kWideFileHeaderSize;
}

// `bytes` holds the first n bytes of the file, and n may be smaller than the header. Whatever does
// not begin like the tag is classic, an empty file included.
ListLayout parseListFileHeader(const std::string& fname, const unsigned char* bytes, size_t n) {
  // Comparing just the bytes present recognizes a file cut inside its tag: with n = 6 and all six
  // matching, wide is true and the size test below reports the cut.
  const size_t magic = std::min(n, sizeof kWideListMagic);
  // Four bytes FF alone are the start of a classic record whose read id the
  // record checks refuse; a beginning of the tag as well is a cut header.
  const bool wide = magic > 4 && std::memcmp(bytes, kWideListMagic, magic) == 0;
  if (!wide) return ListLayout::Classic;
  if (n < kWideFileHeaderSize)
    throw Failure(fname + ": wide list header is cut off at byte " + std::to_string(n) + " (it takes " +
                  std::to_string(kWideFileHeaderSize) + " bytes)");
  const uint32_t version = load_u32(bytes + 8);
  if (version != kWideListVersion)
    throw Failure(fname + ": wide list header at byte 8: version " + std::to_string(version) +
                  ", but this build reads version " + std::to_string(kWideListVersion));
  return ListLayout::Wide;
}

namespace {
std::string recordName(uint32_t id, uint64_t recordStart) {
  return "record for read " + std::to_string(id) + " at byte " + std::to_string(recordStart);
}
}  // namespace

void ListRecordChecks::fail(const std::string& what) const { throw Failure(fname_ + ": " + what); }

// Does not return, since fail throws. id is used only with haveID, so a caller that could not read
// it may pass any value.
void ListRecordChecks::cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const {
  fail((haveID ? recordName(id, recordStart) : "record at byte " + std::to_string(recordStart)) +
       " is cut off at byte " + std::to_string(at));
}

void ListRecordChecks::header(uint32_t id, uint64_t recordStart) {
  // Equal ids fail too, so a read has at most one record. haveLast_ spares the first record, which
  // has no predecessor.
  if (haveLast_ && id <= lastID_)
    fail(recordName(id, recordStart) + " is out of order: it follows read " + std::to_string(lastID_) +
         " (records must be in ascending read id)");
  if (id > MaxReadID)
    fail(recordName(id, recordStart) + ": read id is above " + std::to_string(MaxReadID) +
         ", the largest a list file can hold");
  if (id >= nReads_)
    fail(recordName(id, recordStart) + ": read " + std::to_string(id) +
         " is not a read of the read file (" + std::to_string(nReads_) + " reads)");
  haveLast_ = true;
  lastID_ = id;
}

// maxNeighbor must be the largest neighbor id in entries: when it is in range the scan is skipped.
// Otherwise the loop looks for the first entry out of range, to name it.
void ListRecordChecks::neighbors(uint32_t id, uint64_t recordStart, const unsigned char* entries,
                                 uint32_t count, uint32_t maxNeighbor) const {
  if (maxNeighbor < nReads_) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t neighbor = listEntryNeighbor(entries + entrySize_ * i);
    if (neighbor >= nReads_)
      fail(recordName(id, recordStart) + " lists neighbor " + std::to_string(neighbor) +
           ", which is not a read of the read file (" + std::to_string(nReads_) + " reads)");
  }
}

void ListRecordChecks::writtenForm(uint32_t id, uint64_t recordStart, const unsigned char* entries,
                                   uint32_t count) const {
  if (count == 0) fail(recordName(id, recordStart) + " has no neighbor");
  // Each entry is compared with the one before: neighbors 4, 9, 9 fail at i = 2, and a single
  // entry passes without a comparison.
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t prev = listEntryNeighbor(entries + entrySize_ * (i - 1));
    const uint32_t neighbor = listEntryNeighbor(entries + entrySize_ * i);
    if (neighbor <= prev)
      fail(recordName(id, recordStart) + ": neighbor " + std::to_string(neighbor) + " does not follow neighbor " +
           std::to_string(prev));
  }
}

ListEntryChecks::ListEntryChecks(std::string fname, const std::vector<int>& lengths)
    : fname_(std::move(fname)), lengths_(lengths) {
  // min_element of an empty vector gives end(), which must not be dereferenced; minLength_ then
  // keeps its initial value.
  if (!lengths.empty()) minLength_ = std::max(0, *std::min_element(lengths.begin(), lengths.end()));
}

void ListEntryChecks::fail(uint32_t read, uint32_t neighbor, const std::string& what) const {
  throw Failure(fname_ + ": record for read " + std::to_string(read) + ": neighbor " +
                std::to_string(neighbor) + what);
}

// Both ids index lengths_ directly and must be below its size. Example: lengths 100 and 80 at
// offset -20 give st1 = 0, st2 = 20 and len = min(100, 60) = 60, so nerr may be 0 to 60.
EntryOverlap ListEntryChecks::overlap(uint32_t read, uint32_t neighbor, WideNeighborInfo info) const {
  const int len1 = lengths_[read], len2 = lengths_[neighbor];
  EntryOverlap o{info.get_st1(), info.get_st2(), 0, info.get_nerr()};
  // Tested first so that both differences below are at least 1.
  if (o.st1 >= len1 || o.st2 >= len2)
    fail(read, neighbor,
         " at offset " + std::to_string(info.get_offset()) + " leaves no overlap between read " +
             std::to_string(read) + " (" + std::to_string(len1) + " bases) and read " +
             std::to_string(neighbor) + " (" + std::to_string(len2) + " bases)");
  o.len = std::min(len1 - o.st1, len2 - o.st2);
  // The range test below would refuse -1 as well; this one comes first to say that the count is
  // absent, not wrong.
  if (o.nerr == -1) fail(read, neighbor, " has no mismatch count (nerr -1)");
  if (o.nerr < 0 || o.nerr > o.len)
    fail(read, neighbor,
         " has " + std::to_string(o.nerr) + " mismatches in an overlap of " + std::to_string(o.len) +
             " bases");
  return o;
}
