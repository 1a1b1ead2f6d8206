#include "list_file_open.h"

#include <sys/stat.h>

#include <cerrno>

OpenedListFile openListFile(const char* fname) {
  OpenedListFile opened;
  if (!fname) {
    opened.error = ENOENT;
    return opened;
  }
  opened.file = std::fopen(fname, "rb");
  if (!opened.file) {
    opened.error = errno;
    return opened;
  }
  struct stat st;
  if (::fstat(fileno(opened.file), &st) == 0) {
    // A folder opens, but cannot be read: treat it as not openable.
    if (S_ISDIR(st.st_mode)) {
      std::fclose(opened.file);
      opened.file = nullptr;
      opened.error = EISDIR;
      return opened;
    }
    if (S_ISREG(st.st_mode)) {
      opened.size = static_cast<uint64_t>(st.st_size);
      opened.sizeKnown = true;
    }
  }
  return opened;
}
