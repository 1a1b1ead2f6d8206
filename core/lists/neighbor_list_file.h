// The neighbor list file: its layout, and what its writer and every reader
// share (opening it, the checks on its records and entries, with messages
// that name the file, the record and the byte).
//
// Per read with neighbors, in ascending read id: read id (4 bytes), neighbor
// count n (4), then n entries in ascending neighbor id, each id once.
// Integers little-endian, nothing between records. Two layouts of the
// entries, told apart by the file's first bytes, never by its name:
//
// - classic: no file header; entries of 6 bytes: neighbor id (4), offset
//   (1, signed), mismatch count (1, signed).
// - wide: a 12-byte file header FF FF FF FF, "WIDE", version (4, = 1), then
//   the records with entries of 8 bytes: neighbor id (4), offset (2,
//   signed), mismatch count (2, signed). No classic file can start with the
//   header: its first four bytes would be a read id above MaxReadID, which
//   every reader refuses. A wide file without records is the header alone.
//
// Writer: NeighborSetDumper (neighbor_list_writer.h). Readers:
// NeighborListReader (one checked pass, neighbor_list_reader.h),
// NeighborSetLoader (a window of read ids, mapped, neighbor_set_loader.h),
// joinLists (whole files copied after a check, list_join.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/le_bytes.h"
#include "lists/neighbor_info.h"

// The layout of a list file's entries. (Not "format": olapdump's output
// formats have that name.)
enum class ListLayout { Classic, Wide };

constexpr size_t kListHeaderSize = 8;      // read id, neighbor count
constexpr size_t kListEntrySize = 6;       // classic: neighbor id, offset, mismatch count
constexpr size_t kWideListEntrySize = 8;   // wide: neighbor id, offset, mismatch count
constexpr size_t kWideFileHeaderSize = 12;  // FF FF FF FF, "WIDE", version
constexpr uint32_t kWideListVersion = 1;
// The neighbor cap: a read with more neighbors than this is full, and the
// scans pair it no further (a list file itself holds any count).
constexpr uint32_t kMaxNeighbors = 1000;
// The first eight bytes of a wide file.
constexpr unsigned char kWideListMagic[8] = {0xFF, 0xFF, 0xFF, 0xFF, 'W', 'I', 'D', 'E'};

constexpr size_t listEntrySize(ListLayout layout) {
  return layout == ListLayout::Wide ? kWideListEntrySize : kListEntrySize;
}
// Bytes before the first record.
constexpr size_t listFileHeaderSize(ListLayout layout) {
  return layout == ListLayout::Wide ? kWideFileHeaderSize : 0;
}
const char* listLayoutName(ListLayout layout);

// The file header of the layout (none for classic) into at, which holds
// kWideFileHeaderSize bytes; returns its size.
size_t storeListFileHeader(unsigned char* at, ListLayout layout);

// The layout a list file's first bytes tell: bytes holds the first n of
// them (n below kWideFileHeaderSize only when the file is that short).
// Wide when they start with kWideListMagic. A Failure "FILE: ..." naming
// the byte for a wide header that is cut off (also a file of 5 to 7 bytes
// that is a beginning of the magic) or of another version.
ListLayout parseListFileHeader(const std::string& fname, const unsigned char* bytes, size_t n);

inline void storeListHeader(unsigned char* at, uint32_t readID, uint32_t count) {
  store_u32(at, readID);
  store_u32(at + 4, count);
}
inline void store_i16(unsigned char* at, int v) {
  const auto u = static_cast<uint16_t>(v);
  at[0] = static_cast<unsigned char>(u);
  at[1] = static_cast<unsigned char>(u >> 8);
}
inline int load_i16(const unsigned char* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}
inline void storeListEntry(unsigned char* at, uint32_t neighbor, NeighborInfo info) {
  store_u32(at, neighbor);
  at[4] = static_cast<unsigned char>(info.offset);
  at[5] = static_cast<unsigned char>(info.nerr);
}
inline void storeWideListEntry(unsigned char* at, uint32_t neighbor, WideNeighborInfo info) {
  store_u32(at, neighbor);
  store_i16(at + 4, info.offset);
  store_i16(at + 6, info.nerr);
}
// An entry of the layout; a classic entry keeps the low byte of each field
// (the scans check the classic limits before they store).
inline void storeListEntry(unsigned char* at, uint32_t neighbor, WideNeighborInfo info, ListLayout layout) {
  if (layout == ListLayout::Wide)
    storeWideListEntry(at, neighbor, info);
  else
    storeListEntry(at, neighbor, NeighborInfo(info.offset, info.nerr));
}
inline uint32_t listEntryNeighbor(const unsigned char* entry) { return load_u32(entry); }
inline NeighborInfo listEntryInfo(const unsigned char* entry) {
  return NeighborInfo(static_cast<int8_t>(entry[4]), static_cast<int8_t>(entry[5]));
}
inline WideNeighborInfo wideListEntryInfo(const unsigned char* entry) {
  return WideNeighborInfo(load_i16(entry + 4), load_i16(entry + 6));
}
inline WideNeighborInfo listEntryInfo(const unsigned char* entry, ListLayout layout) {
  return layout == ListLayout::Wide ? wideListEntryInfo(entry) : WideNeighborInfo(listEntryInfo(entry));
}
// The offset field's bytes of an entry: equal bytes, equal offsets.
inline size_t listEntryOffsetBytes(ListLayout layout) { return layout == ListLayout::Wide ? 2 : 1; }

// The entries of one record as the file holds them, in ascending neighbor
// id, each id once. Points into the reader that made it.
struct NeighborEntries {
  const unsigned char* data = nullptr;
  uint32_t count = 0;
  ListLayout layout = ListLayout::Classic;

  bool empty() const { return count == 0; }
  size_t entrySize() const { return listEntrySize(layout); }
  const unsigned char* entry(uint32_t i) const { return data + entrySize() * i; }
  uint32_t id(uint32_t i) const { return listEntryNeighbor(entry(i)); }
  WideNeighborInfo info(uint32_t i) const { return listEntryInfo(entry(i), layout); }
};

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

  // The layout the entries handed to neighbors() and writtenForm() have;
  // classic until set.
  void setLayout(ListLayout layout) { entrySize_ = listEntrySize(layout); }

  // A record's read id must ascend from record to record (a windowed reader
  // would lose one that turns up after its window passed), stay within
  // MaxReadID and be a read of the read file.
  void header(uint32_t id, uint64_t recordStart);
  // The largest neighbor id of a record must be a read of the read file;
  // otherwise the first one that is not is named.
  void neighbors(uint32_t id, uint64_t recordStart, const unsigned char* entries, uint32_t count,
                 uint32_t maxNeighbor) const;

  // The form the writers give a record, required where records are copied
  // unchanged rather than read as a map (list_join.h): at least one entry,
  // neighbor ids strictly ascending.
  void writtenForm(uint32_t id, uint64_t recordStart, const unsigned char* entries, uint32_t count) const;

  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const;

 private:
  std::string fname_;
  unsigned long long nReads_;
  size_t entrySize_ = kListEntrySize;
  bool haveLast_ = false;  // whether a record was read yet
  uint32_t lastID_ = 0;    // read id of the last record read
};

// An entry's overlap: where it starts in the read and in the neighbor, its
// length, and the entry's mismatch count.
struct EntryOverlap {
  int st1;
  int st2;
  int len;
  int nerr;
};

// The checks of a list entry against the read file, shared by every reader
// that has one (olapdump, olapfuse): the entry's offset must leave an
// overlap of its two reads, and its mismatch count must lie in 0..overlap.
class ListEntryChecks {
 public:
  // lengths[i] is the length of read i of the read file (kept by
  // reference); every read and neighbor id checked must be below its size.
  ListEntryChecks(std::string fname, const std::vector<int>& lengths);

  // The overlap of entry (neighbor, info) in the record of read. A Failure
  // "FILE: record for read R: neighbor N" followed by " at offset O leaves
  // no overlap between read R (L1 bases) and read N (L2 bases)", " has no
  // mismatch count (nerr -1)" or " has X mismatches in an overlap of L
  // bases".
  EntryOverlap overlap(uint32_t read, uint32_t neighbor, WideNeighborInfo info) const;

  const std::vector<int>& lengths() const { return lengths_; }

  // The same checks without measuring the overlap of entries that pass them
  // whatever their reads: every overlap is at least the shortest read's
  // length less the offset's size.
  void check(uint32_t read, uint32_t neighbor, WideNeighborInfo info) const {
    const int o = info.get_offset(), n = info.get_nerr();
    if (n >= 0 && (o < 0 ? -o : o) + (n > 0 ? n : 1) <= minLength_) return;
    overlap(read, neighbor, info);
  }

 private:
  [[noreturn]] void fail(uint32_t read, uint32_t neighbor, const std::string& what) const;

  std::string fname_;
  const std::vector<int>& lengths_;
  int minLength_ = 0;  // of all reads; 0 without reads
};
