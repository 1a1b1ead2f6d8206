// Reads a neighbor list file back, read by read, through a window of read ids.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "neighbor_set.h"

// Reads the file strictly front to back and keeps only the records of one
// window of CacheSize read ids (plus the first record past its end) in
// memory, so that many large list files can be walked side by side in
// ascending read id. Requests must come in non-decreasing read id; a request
// below the current window is answered with an empty map.
//
// A file that cannot be opened contributes nothing: every request yields an
// empty map (isOpen() tells the caller, who may warn). A malformed file (cut
// inside a record, records not in ascending read id, a read id the window
// cannot reach, an id that is no read of the read file) is a Failure naming
// the file and the record, raised by the get() that meets it.
class NeighborSetLoader {
 public:
  static constexpr uint32_t CacheSize = 50000;
  static constexpr uint32_t MaxSeqLen = 500;
  // The last window end that fits in 32 bits; larger ids would wrap the
  // window arithmetic.
  static constexpr uint32_t MaxReadID =
      std::numeric_limits<uint32_t>::max() / CacheSize * CacheSize;

  explicit NeighborSetLoader(const char* NeighborFName);
  // As above; every read id and neighbor id in the file must also be below
  // nReads, the number of reads of the read file the list was made from.
  NeighborSetLoader(const char* NeighborFName, unsigned long long nReads);
  ~NeighborSetLoader();
  NeighborSetLoader(const NeighborSetLoader&) = delete;
  NeighborSetLoader& operator=(const NeighborSetLoader&) = delete;

  // The neighbor map of readID: the cached map when the file has a record
  // for it, otherwise a new empty one. readID must not exceed MaxReadID.
  std::shared_ptr<NeighborMap> get(unsigned int readID);

  bool isOpen() const { return NeighborFile != nullptr; }
  // errno of the failed open, 0 when the file is open.
  int openError() const { return openErrno_; }
  const std::string& path() const { return fname_; }

 private:
  // Drops cached records below st, then reads records up to and including
  // the first one at or beyond ed.
  void load(unsigned int st, unsigned int ed);
  // Reads exactly n bytes; false at the end of the file before the first
  // byte; a Failure for a cut after it (recordStart names the record).
  bool readExact(void* dst, size_t n, uint64_t recordStart, bool haveID, uint32_t id);
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const;

  FILE* NeighborFile = nullptr;
  std::map<uint32_t, std::shared_ptr<NeighborMap>> Neighbors;
  uint32_t cacheSt = 0;
  bool cacheInit = true;

  std::string fname_;
  int openErrno_ = 0;
  unsigned long long nReads_ = std::numeric_limits<unsigned long long>::max();
  uint64_t fileSize_ = 0;      // size of a regular file, for catching counts that overrun it
  bool sizeKnown_ = false;
  uint64_t pos_ = 0;           // bytes consumed so far
  bool haveLast_ = false;      // whether a record was read yet
  uint32_t lastID_ = 0;        // read id of the last record read
  std::vector<unsigned char> entryBuf_;
};
