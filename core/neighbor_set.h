// Neighbor maps of all reads of a run, and the writer of neighbor list files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "neighbor_info.h"
#include "output_file.h"

// Neighbor read id -> alignment, in ascending neighbor id.
using NeighborMap = std::map<uint32_t, NeighborInfo>;

// Writes a neighbor list file: per read with neighbors, its id, the count and
// (neighbor id, offset, nerr) entries, all little-endian and packed. The file
// is named prefix + "neighbors_" + suffix + ".list" and appears only when
// close() succeeds.
class NeighborSetDumper {
 public:
  // Creates the output (under a temporary name); a Failure if it can't be.
  NeighborSetDumper(const char* prefix, const char* suffix);
  // Appends the record of read_id; nothing for an empty map.
  void dump(unsigned int read_id, const NeighborMap& neighbors);
  // Writes one record from an already ordered sequence of entries.
  void dumpRecord(unsigned int read_id, const uint32_t* ids, const NeighborInfo* infos,
                  uint32_t count);
  // The same from entries already in the file's layout: count six-byte
  // entries (id little-endian, offset, nerr) in ascending id.
  void dumpEntries(unsigned int read_id, const unsigned char* entries, uint32_t count);
  // Completes the file under its final name; write failures surface here or
  // earlier as a Failure. Without it, destruction removes the partial file.
  void close();
  const std::string& path() const { return fout->path(); }

 private:
  std::unique_ptr<OutputFile> fout;
};

class NeighborSet {
 public:
  // A read whose map holds more entries than this is full for the finders.
  static constexpr uint32_t MaxNNeighbors = 1000;

  // Requires st1 <= st2 and ed1 <= ed2: a Failure naming the condition.
  NeighborSet(unsigned int st1, unsigned int ed1, unsigned int st2, unsigned int ed2);

  std::map<uint32_t, NeighborMap>& getData() { return Data; }
  const std::map<uint32_t, NeighborMap>& getData() const { return Data; }

  // Writes every non-empty map, in ascending read id, to the list file named
  // from prefix and suffix.
  void dump(const char* prefix, const char* suffix) const;
  // The same into a dumper made earlier (so that an output that cannot be
  // created is reported before the work); closes it.
  void dump(NeighborSetDumper& dumper) const;

  uint32_t st1, ed1, st2, ed2;

 private:
  std::map<uint32_t, NeighborMap> Data;
};
