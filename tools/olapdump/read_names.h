// The names file: one read name a line, line i + 1 naming read i.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "mmap_file.h"

class ReadNames {
 public:
  // Maps the file and finds its lines. A file whose line count is not nRead
  // (so it belongs to another read file), or a name holding a tab (it would
  // split a column of the text formats), is a Failure naming the file.
  ReadNames(const char* path, unsigned long long nRead, const std::string& readFile);

  // The name of read id, without the line end (a '\r' before it is dropped
  // too); empty for an empty line.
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
