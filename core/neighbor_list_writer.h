// The one writer of neighbor list files (layout in neighbor_list_file.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "neighbor_info.h"
#include "output_file.h"

// Neighbor read id -> alignment, in ascending neighbor id.
using NeighborMap = std::map<uint32_t, NeighborInfo>;

// Writes the records of a list file in the order given (callers give them in
// ascending read id). The file is named prefix + "neighbors_" + suffix +
// ".list" and appears only when close() succeeds.
class NeighborSetDumper {
 public:
  // Creates the output (under a temporary name); a Failure if it can't be.
  NeighborSetDumper(const char* prefix, const char* suffix);
  // Appends the record of read_id; nothing for an empty map.
  void dump(unsigned int read_id, const NeighborMap& neighbors);
  // The same from entries already in the file's layout: count entries in
  // ascending neighbor id; nothing for count 0.
  void dumpEntries(unsigned int read_id, const unsigned char* entries, uint32_t count);
  // Completes the file under its final name; write failures surface here or
  // earlier as a Failure. Without it, destruction removes the partial file.
  void close();
  const std::string& path() const { return fout->path(); }

 private:
  std::unique_ptr<OutputFile> fout;
};
