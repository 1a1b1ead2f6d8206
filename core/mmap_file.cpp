#include "mmap_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "failure.h"

namespace {
const char kOpenMessage[] = "Could not open file for memory map.";
}

MMAP::MMAP(const char* fname) : fname_(fname ? fname : "") {
  // The stdio probe comes first so that an unreadable file fails the same
  // way whichever program opens it.
  FILE* probe = fname ? std::fopen(fname, "rb") : nullptr;
  if (!probe) throw OpenError(kOpenMessage, fname_, fname ? errno : ENOENT);
  std::fclose(probe);

  errno = 0;
  fdes = ::open(fname, O_RDONLY | O_CLOEXEC);
  if (fdes < 0) throw OpenError(kOpenMessage, fname_, errno);
  struct stat st;
  if (::fstat(fdes, &st) != 0) {
    int err = errno;
    ::close(fdes);
    throw OpenError(kOpenMessage, fname_, err);
  }
  if (!S_ISREG(st.st_mode)) {
    // Only regular files can be mapped; a directory or a pipe is refused here
    // rather than failing later in a less telling way.
    ::close(fdes);
    throw OpenError(kOpenMessage, fname_, S_ISDIR(st.st_mode) ? EISDIR : 0);
  }
  flen = static_cast<unsigned long long>(st.st_size);
  if (flen == 0) return;  // mapping zero bytes is an error; nothing to map
  void* m = ::mmap(nullptr, flen, PROT_READ, MAP_SHARED, fdes, 0);
  if (m == MAP_FAILED) {
    int err = errno;
    ::close(fdes);
    throw OpenError(kOpenMessage, fname_, err);
  }
  mem = m;
}

MMAP::~MMAP() {
  if (mem) ::munmap(mem, flen);
  if (fdes >= 0) ::close(fdes);
}

void MMAP::reportOutOfBounds(unsigned long long pos) const {
  std::cerr << "Out of MMAP bounds." << std::endl
            << "pos: " << pos << std::endl
            << "flen: " << flen << std::endl;
}

const void* MMAP::operator[](unsigned long long pos) const {
  if (pos < flen) return static_cast<const char*>(mem) + pos;
  reportOutOfBounds(pos);
  return nullptr;
}

const unsigned char* MMAP::at(unsigned long long pos, unsigned long long n) const {
  if (pos < flen && n <= flen - pos) return bytes() + pos;
  reportOutOfBounds(pos < flen ? flen : pos);
  return nullptr;
}

void MMAP::adviseSequential() const {
  if (mem) ::madvise(mem, flen, MADV_SEQUENTIAL);
}

void MMAP::release(unsigned long long pos) {
  static const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  const unsigned long long upTo = std::min(pos, flen) / page * page;
  if (!mem || upTo <= released_) return;
  ::madvise(static_cast<char*>(mem) + released_, upTo - released_, MADV_DONTNEED);
  released_ = upTo;
}
