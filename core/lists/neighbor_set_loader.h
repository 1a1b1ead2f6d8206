// Reads a neighbor list file back, read by read, through a window of read ids.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "lists/list_input.h"
#include "lists/neighbor_list_file.h"

// Reads the file strictly front to back and keeps only the records of one
// window of CacheSize read ids (plus the first record past its end) in
// memory, so that many large list files can be walked side by side in
// ascending read id. Requests must come in non-decreasing read id; a request
// below the current window is answered with no entries.
//
// The records of the window are kept as the file's bytes, read in large
// blocks; view() hands out a record without building anything.
//
// A file that cannot be opened contributes nothing: every request yields no
// entries (isOpen() tells the caller, who may warn). A malformed file (cut
// inside a record, records not in ascending read id, a read id the window
// cannot reach, an id that is no read of the read file) is a Failure naming
// the file and the record, raised by the request that meets it.
class NeighborSetLoader {
 public:
  static constexpr uint32_t CacheSize = 50000;
  static constexpr uint32_t MaxSeqLen = 500;
  // The last window end that fits in 32 bits; larger ids would wrap the
  // window arithmetic.
  static constexpr uint32_t MaxReadID =
      std::numeric_limits<uint32_t>::max() / CacheSize * CacheSize;
  static_assert(MaxReadID == ListRecordChecks::MaxReadID, "records are checked against the window");

  explicit NeighborSetLoader(const char* NeighborFName);
  // As above; every read id and neighbor id in the file must also be below
  // nReads, the number of reads of the read file the list was made from.
  NeighborSetLoader(const char* NeighborFName, unsigned long long nReads);
  ~NeighborSetLoader();
  NeighborSetLoader(const NeighborSetLoader&) = delete;
  NeighborSetLoader& operator=(const NeighborSetLoader&) = delete;

  // The entries of readID's record in ascending neighbor id, each id once
  // (the first entry of a repeated id kept), or none when the file has no
  // record for it. readID must not exceed MaxReadID. Valid until the next
  // view() on this loader.
  NeighborEntries view(unsigned int readID);

  // The layout of the file, read from its first bytes on the first call
  // (a Failure for a malformed file header); classic for a file that could
  // not be opened.
  ListLayout layout();

  bool isOpen() const { return in_.isOpen(); }
  // errno of the failed open, 0 when the file is open.
  int openError() const { return in_.openError(); }
  const std::string& path() const { return in_.path(); }

 private:
  // A record of the window: its entries start at buffer offset off.
  struct Record {
    uint32_t id;
    uint32_t count;
    size_t off;
  };
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Moves the window as readID requires and returns the index in records_
  // of readID's record, or npos.
  size_t find(unsigned int readID);
  // Drops cached records below st, then reads records up to and including
  // the first one at or beyond ed.
  void load(unsigned int st, unsigned int ed);
  // Makes n unparsed bytes available at parse_; false when the file ends
  // before them (all of the rest is then in the buffer).
  bool fill(size_t n) { return have_ - parse_ >= n || fillSlow(n); }
  bool fillSlow(size_t n);
  // Buffer offset of the first byte still needed, and dropping what lies
  // before it.
  size_t firstNeeded() const;
  void compact(size_t keep);
  // Sorts a record's entries by neighbor id, keeping the first of a repeated
  // id, as an ordered map would hold them; returns the new count.
  uint32_t canonicalize(unsigned char* entries, uint32_t count) const;
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const;

  ListInput in_;
  ListRecordChecks checks_;
  uint32_t cacheSt = 0;
  bool cacheInit = true;

  std::vector<Record> records_;    // the window, ascending read id
  size_t cursor_ = 0;              // where the last lookup ended
  // The file's bytes from file offset bufPos_ on: the whole mapping of a
  // regular file, else buf_, filled by reads.
  unsigned char* base_ = nullptr;
  unsigned char* map_ = nullptr;
  size_t released_ = 0;            // leading bytes of the mapping handed back
  std::vector<unsigned char> buf_;
  size_t have_ = 0;                // bytes at base_ holding file data
  size_t parse_ = 0;               // buffer offset of the first unparsed byte
  uint64_t bufPos_ = 0;
  bool eof_ = false;

  bool headerRead_ = false;
  ListLayout layout_ = ListLayout::Classic;
  size_t entrySize_ = kListEntrySize;
};
