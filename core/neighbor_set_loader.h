// Reads a neighbor list file back, read by read, through a window of read ids.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "neighbor_list_reader.h"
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
  static constexpr uint32_t MaxReadID = std::numeric_limits<uint32_t>::max() / CacheSize * CacheSize;
  static_assert(MaxReadID == NeighborListReader::MaxReadID);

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

  bool isOpen() const { return NeighborFile.isOpen(); }
  // errno of the failed open, 0 when the file is open.
  int openError() const { return NeighborFile.openError(); }
  const std::string& path() const { return NeighborFile.path(); }

 private:
  // Drops cached records below st, then reads records up to and including
  // the first one at or beyond ed.
  void load(unsigned int st, unsigned int ed);

  NeighborListReader NeighborFile;  // reads and checks the records
  std::map<uint32_t, std::shared_ptr<NeighborMap>> Neighbors;
  uint32_t cacheSt = 0;
  bool cacheInit = true;
  std::vector<NeighborListReader::Entry> entries_;  // the record being read
};
