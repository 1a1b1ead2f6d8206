#pragma once
// What every reader of a neighbor list file shares: opening it, and the
// checks on its records with messages that name the file, the record and
// the byte.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

struct OpenedListFile {
  std::FILE* file = nullptr;  // null when it could not be opened
  int error = 0;              // errno of the failed open, 0 when open
  uint64_t size = 0;          // bytes of a regular file
  bool sizeKnown = false;     // false for pipes and other streams
};

// A folder or a missing file counts as not openable (the callers skip or
// report it); the size of a regular file is kept so that counts running
// past it can be caught.
OpenedListFile openListFile(const char* fname);

class ListRecordChecks {
 public:
  // The largest read id a list file may hold: the last window end of the
  // loader (windows of 50000 ids) that fits in 32 bits.
  static constexpr uint32_t MaxReadID = std::numeric_limits<uint32_t>::max() / 50000 * 50000;

  // nReads: the reads of the read file the list was made from.
  ListRecordChecks(std::string fname, unsigned long long nReads)
      : fname_(std::move(fname)), nReads_(nReads) {}

  // A record's read id must ascend from record to record (a windowed reader
  // would lose one that turns up after its window passed), stay within
  // MaxReadID and be a read of the read file.
  void header(uint32_t id, uint64_t recordStart);
  // The largest neighbor id of a record must be a read of the read file;
  // otherwise the first one that is not is named.
  void neighbors(uint32_t id, uint64_t recordStart, const unsigned char* entries, uint32_t count,
                 uint32_t maxNeighbor) const;

  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const;

 private:
  std::string fname_;
  unsigned long long nReads_;
  bool haveLast_ = false;  // whether a record was read yet
  uint32_t lastID_ = 0;    // read id of the last record read
};
