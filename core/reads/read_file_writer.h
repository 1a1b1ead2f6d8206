// Writes a read file (layout in read_file_layout.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_file.h"
#include "base/scratch_file.h"

// Reads come one at a time and their count is known only at the end, but the
// count and the offsets come first in the file: the texts wait in a scratch
// file beside the output, and memory holds 8 bytes per read.
class ReadFileWriter {
 public:
  // Creates the output (under a temporary name) and the scratch file; a
  // Failure if either can't be made.
  explicit ReadFileWriter(const std::string& finalPath);

  // Appends one read. Its text must not contain a NUL byte.
  void add(std::string_view bases);

  uint64_t count() const { return offsets_.size(); }
  uint64_t longest() const { return longest_; }

  // Writes the whole file. With reverseComplements, reads count() to
  // 2 * count() - 1 follow: read count() + i is the reverse complement of
  // read i (A-T and C-G swapped, other bytes kept).
  void write(bool reverseComplements);

  // Completes the file under its final name.
  void commit() { out_->commit(); }

  // The file's size, once written.
  uint64_t bytes() const { return out_->bytesWritten(); }

  const std::string& path() const { return out_->path(); }

  // The bytes of the scratch file, which has no name (a walk of its folder
  // cannot see it) and lasts as long as the writer.
  uint64_t scratchBytes() const { return text_.size(); }
  // The same, from what was written: a read file of fileSize bytes and
  // nRead reads, complements included when reverseComplements.
  static uint64_t scratchBytesOf(uint64_t fileSize, uint64_t nRead, bool reverseComplements);

 private:
  std::unique_ptr<OutputFile> out_;
  ScratchFile text_;
  std::vector<uint64_t> offsets_;
  uint64_t longest_ = 0;
};

// The folder part of a path ("" for a bare file name), for files that must
// live beside it.
std::string folderOf(const std::string& path);
