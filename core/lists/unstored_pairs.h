// The file of the pairs of reads that a scan found overlapping at an
// alignment no list entry can hold (olapscan and olaptune -unstored FILE).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/output_file.h"

// The file holds one 8-byte little-endian key per pair, (smaller read id <<
// 32) | larger read id, in ascending order, each pair once; nothing else.
// The files of runs over different hash ranges may share pairs: their union
// counts each pair once (pair_key_union.h).

// Writes keys (ascending, distinct) into out; out is then closed or
// committed by the caller.
void writeUnstoredPairs(OutputFile& out, const std::vector<uint64_t>& keys);

// The one reader of such a file: its keys front to back, each checked. The
// file is opened only while a block of it is read, so that any number of
// readers can be open at once under a small descriptor limit. A file that
// cannot be opened or read or is no regular file, whose size is no multiple
// of 8, whose keys do not strictly ascend, or whose key is no pair of two
// different read ids below `reads` (smaller id first), is a Failure naming
// the file and the byte offset of the pair.
class UnstoredPairReader {
 public:
  UnstoredPairReader(std::string path, uint64_t reads);

  // The next key; false at the end of the file.
  bool next(uint64_t& key);

 private:
  int open() const;
  [[noreturn]] void fail(int fd, const char* what) const;
  void refill();

  std::string path_;
  uint64_t reads_;
  uint64_t size_ = 0;
  uint64_t offset_ = 0;  // bytes of the file read so far
  std::vector<unsigned char> block_;
  size_t at_ = 0;  // the next key of the block
  uint64_t last_ = 0;
};

// Every key of such a file, through UnstoredPairReader.
std::vector<uint64_t> readUnstoredPairs(const std::string& path, uint64_t reads);
