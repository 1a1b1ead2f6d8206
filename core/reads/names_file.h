// The names file: one read name a line ('\n' after each), line i + 1 naming
// read i. A read file with reverse complements has twice the lines: the
// complements' lines repeat their reads' names in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/mmap_file.h"
#include "base/output_file.h"
#include "base/scratch_file.h"
#include "reads/read_mates.h"

// Names come one at a time, before it is known whether the file is complete;
// they wait in a scratch file beside the output, not in memory.
class NamesFileWriter {
 public:
  // Creates the output (under a temporary name) and the scratch file; a
  // Failure if either can't be made.
  explicit NamesFileWriter(const std::string& finalPath);

  // Appends the next read's name. It must not hold a '\n'.
  void add(std::string_view name);

  // Writes every name, the whole list `copies` times over (2 when the read
  // file holds the reverse complements). Returns the names once, one a
  // line, valid while the writer lives.
  std::string_view write(int copies);
  // The same with the names of mates as mateNames gives them (equal names
  // of a pair become NAME/1 and NAME/2); returns those names once. The
  // renamed list waits in a second scratch file.
  std::string_view write(int copies, MateLayout mates);
  // Pairs of mates that write() renamed.
  uint64_t renamedPairs() const { return renamedPairs_; }

  // The names added so far, one a line, as they came; valid until the next
  // write() or text().
  std::string_view text();

  // Completes the file under its final name.
  void commit() { out_.commit(); }

  const std::string& path() const { return out_.path(); }

  // The bytes of the scratch file, which has no name (a walk of its folder
  // cannot see it) and lasts as long as the writer.
  uint64_t scratchBytes() const { return text_.size(); }
  // The same, from what was written: a names file of fileSize bytes holding
  // the names `copies` times over.
  static uint64_t scratchBytesOf(uint64_t fileSize, int copies) {
    return copies > 0 ? fileSize / static_cast<uint64_t>(copies) : 0;
  }

 private:
  OutputFile out_;
  ScratchFile text_;
  std::unique_ptr<ScratchFile> renamed_;
  uint64_t renamedPairs_ = 0;
};

class ReadNames {
 public:
  // Maps the file and finds its lines. A file whose line count is not nRead
  // (so it belongs to another read file), or a name holding a tab (it would
  // split a column of the text formats), is a Failure naming the file.
  ReadNames(const char* path, unsigned long long nRead, const std::string& readFile);

  // The name of read id < nRead, without the line end (a '\r' before it is
  // dropped too); empty for an empty line.
  std::string_view name(uint32_t id) const {
    const char* text = reinterpret_cast<const char*>(map_.bytes());
    uint64_t b = start_[id];
    uint64_t e = start_[id + 1] - 1;
    if (e > b && text[e - 1] == '\r') --e;
    return {text + b, static_cast<size_t>(e - b)};
  }

 private:
  MMAP map_;
  // Start of every line, then one past the end of the last line's '\n' (or of
  // the file, plus one, when the last line has no '\n').
  std::vector<uint64_t> start_;
};
