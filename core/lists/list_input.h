// A list file open for reading, as each of its readers holds it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lists/neighbor_list_file.h"

// What openListFile found, with the name it was given; closes the stream
// when it goes. A file that could not be opened leaves it closed, with the
// reason in openError().
class ListInput {
 public:
  explicit ListInput(const char* fname) : name_(fname ? fname : ""), opened_(openListFile(fname)) {}
  ~ListInput() {
    if (opened_.file) std::fclose(opened_.file);
  }
  ListInput(const ListInput&) = delete;
  ListInput& operator=(const ListInput&) = delete;

  std::FILE* file() const { return opened_.file; }
  bool isOpen() const { return opened_.file != nullptr; }
  // errno of the failed open, 0 when the file is open.
  int openError() const { return opened_.error; }
  const std::string& path() const { return name_; }
  // Bytes of a regular file; 0 for a stream, whose size is not known.
  uint64_t size() const { return opened_.size; }

  // Whether n bytes from file offset at run past the end of a regular
  // file (never for a stream): a count that promises them is a cut file.
  bool runsPastEnd(uint64_t at, uint64_t n) const {
    return opened_.sizeKnown && n > opened_.size - std::min(opened_.size, at);
  }

 private:
  std::string name_;
  OpenedListFile opened_;
};
