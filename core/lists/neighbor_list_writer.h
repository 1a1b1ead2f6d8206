// The one writer of neighbor list files (layout in neighbor_list_file.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/output_file.h"
#include "lists/neighbor_info.h"
#include "lists/neighbor_list_file.h"

// Neighbor read id -> alignment, in ascending neighbor id. Wide, so that a
// map serves both layouts.
using NeighborMap = std::map<uint32_t, WideNeighborInfo>;

// The neighbor list file writer: "dump" here means writing the binary list
// file, not olapdump's text output. Writes the records in the order given
// (callers give them in ascending read id). The file is named prefix +
// "neighbors_" + suffix + ".list" and appears only when close() succeeds.
class NeighborSetDumper {
 public:
  // Creates the output (under a temporary name) in the layout given; a
  // Failure if it can't be.
  NeighborSetDumper(const char* prefix, const char* suffix, ListLayout layout = ListLayout::Classic);
  // Changes the layout while nothing is written yet (a merge learns it from
  // its inputs after it made its output).
  void setLayout(ListLayout layout);
  ListLayout layout() const { return layout_; }
  // Appends the record of read_id; nothing for an empty map. Classic
  // entries keep the low byte of offsets and counts beyond 127: the callers
  // store none.
  void dump(unsigned int read_id, const NeighborMap& neighbors);
  // The same from entries already in the file's layout: count entries in
  // ascending neighbor id; nothing for count 0.
  void dumpEntries(unsigned int read_id, const unsigned char* entries, uint32_t count);
  // Appends records laid out as the file has them (each a header and its
  // entries, none empty).
  void dumpRecords(const unsigned char* records, size_t bytes);
  // Completes the file under its final name; write failures surface here or
  // earlier as a Failure. Without it, destruction removes the partial file.
  void close();
  const std::string& path() const { return fout->path(); }

 private:
  std::unique_ptr<OutputFile> fout;
  ListLayout layout_ = ListLayout::Classic;
  bool written_ = false;  // whether anything but the file header was written
};
