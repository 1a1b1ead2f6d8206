#pragma once
// Opening a neighbor list file for reading, shared by the readers of the
// format: a folder or a missing file counts as not openable (the callers
// skip or report it), and the size of a regular file is kept so that counts
// running past it can be caught.
#include <cstdint>
#include <cstdio>

struct OpenedListFile {
  std::FILE* file = nullptr;  // null when it could not be opened
  int error = 0;              // errno of the failed open, 0 when open
  uint64_t size = 0;          // bytes of a regular file
  bool sizeKnown = false;     // false for pipes and other streams
};

OpenedListFile openListFile(const char* fname);
