/*
 * Opens a list file for reading and checks its records one by one. Opening reports trouble through
 * the returned struct, while the record checks throw a Failure. header() carries state from record
 * to record, so it must see the records in file order; the other checks look at one record alone.
 */
#include "list_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "failure.h"
#include "le_bytes.h"

OpenedListFile openListFile(const char* fname) {
  OpenedListFile opened;
  if (!fname) {
    opened.error = ENOENT;
    return opened;
  }
  opened.file = std::fopen(fname, "rb");
  if (!opened.file) {
    // Taken at once, before another library call can change errno.
    opened.error = errno;
    return opened;
  }
  struct stat st;
  // When fstat fails the file stays open with its size unknown, just as for a pipe.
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

namespace {
std::string recordName(uint32_t id, uint64_t recordStart) {
  return "record for read " + std::to_string(id) + " at byte " + std::to_string(recordStart);
}
}  // namespace

void ListRecordChecks::fail(const std::string& what) const { throw Failure(fname_ + ": " + what); }

void ListRecordChecks::cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const {
  fail((haveID ? recordName(id, recordStart) : "record at byte " + std::to_string(recordStart)) +
       " is cut off at byte " + std::to_string(at));
}

void ListRecordChecks::header(uint32_t id, uint64_t recordStart) {
  // haveLast_ lets read 0 come first although lastID_ starts at 0; equal ids fail too, so a
  // repeated record is refused.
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

void ListRecordChecks::neighbors(uint32_t id, uint64_t recordStart, const unsigned char* entries,
                                 uint32_t count, uint32_t maxNeighbor) const {
  // The largest id settles the whole record, so the entries are walked only to name the offending
  // one.
  if (maxNeighbor < nReads_) return;
  constexpr size_t kEntrySize = 6;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t neighbor = load_u32(entries + kEntrySize * i);
    if (neighbor >= nReads_)
      fail(recordName(id, recordStart) + " lists neighbor " + std::to_string(neighbor) +
           ", which is not a read of the read file (" + std::to_string(nReads_) + " reads)");
  }
}
