// Reads a neighbor list file record by record, checking every record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "lists/list_input.h"
#include "lists/neighbor_info.h"
#include "lists/neighbor_list_file.h"

// One sequential pass over a list file, front to back. Each record is checked
// as it is read: a file cut inside a record, records not in ascending read
// id, a read id above MaxReadID, or a read or neighbor id that is no read of
// the read file is a Failure naming the file and the record. The window
// loader and the programs that walk a whole file share these checks here.
class NeighborListReader {
 public:
  // The largest read id a list file may hold: the last window end of the
  // loader that fits in 32 bits.
  static constexpr uint32_t MaxReadID = ListRecordChecks::MaxReadID;

  // Entries of both layouts come wide: a wide info holds every classic one.
  struct Entry {
    uint32_t neighbor;
    WideNeighborInfo info;
  };

  // Opens the file (its layout is read with the first record); one that cannot be opened (or is a folder) leaves the
  // reader closed, with the reason in openError(). nReads bounds every read
  // and neighbor id; the default accepts any id.
  explicit NeighborListReader(const char* fname,
                              unsigned long long nReads = std::numeric_limits<unsigned long long>::max());
  NeighborListReader(const NeighborListReader&) = delete;
  NeighborListReader& operator=(const NeighborListReader&) = delete;

  // The next record into readID and entries. Entries come in ascending
  // neighbor id; a neighbor id listed twice keeps its first entry. False at
  // the end of the file (at a record boundary, and on every later call); a
  // Failure for a malformed record.
  bool next(uint32_t& readID, std::vector<Entry>& entries);

  // The layout of the file, known once next() was called.
  ListLayout layout() const { return layout_; }

  bool isOpen() const { return in_.isOpen(); }
  // errno of the failed open, 0 when the file is open.
  int openError() const { return in_.openError(); }
  const std::string& path() const { return in_.path(); }

 private:
  // Reads exactly n bytes of the record of read id starting at recordStart;
  // a Failure when they are not all there.
  void readExact(void* dst, size_t n, uint64_t recordStart, uint32_t id);
  // Up to n bytes: those read ahead for the file header first, then the
  // file's; fewer only at its end.
  size_t readSome(unsigned char* dst, size_t n);
  // Reads the file header, or keeps the bytes for the first record.
  void readFileHeader();
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const;

  ListInput in_;
  ListRecordChecks checks_;
  uint64_t pos_ = 0;       // bytes consumed so far
  std::vector<unsigned char> buf_;
  bool headerRead_ = false;
  ListLayout layout_ = ListLayout::Classic;
  unsigned char ahead_[kWideFileHeaderSize];  // read to tell the layout, not yet handed out
  size_t aheadSize_ = 0, aheadUsed_ = 0;
};
