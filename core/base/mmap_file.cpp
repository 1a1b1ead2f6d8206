#include "base/mmap_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "base/failure.h"

namespace {
const char kOpenMessage[] = "Could not open file for memory map.";
}

void probeMappable(const char* path, const char* message) {
  if (!path) throw OpenError(message, "", ENOENT);
  // Opening a named pipe waits for a writer, which for a wrongly named input
  // never comes; a pipe cannot be mapped anyway.
  struct stat st;
  if (::stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) throw OpenError(message, path, 0);
  FILE* probe = std::fopen(path, "rb");
  if (!probe) throw OpenError(message, path, errno);
  std::fclose(probe);
}

MMAP::MMAP(const char* fname) : fname_(fname ? fname : "") {
  // The stdio probe comes first so that an unreadable file fails the same
  // way whichever program opens it.
  probeMappable(fname, kOpenMessage);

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
#ifdef OLAPKIT_FUZZING
  // A heap copy of exactly flen bytes: the sanitizer then catches a read
  // past the end of the file, which the zero-filled rest of a mapping's last
  // page would hide. Fuzzing inputs are small.
  auto* copy = new unsigned char[flen];
  for (unsigned long long got = 0; got < flen;) {
    ssize_t n = ::pread(fdes, copy + got, flen - got, static_cast<off_t>(got));
    if (n <= 0) {
      delete[] copy;
      ::close(fdes);
      throw OpenError(kOpenMessage, fname_, n < 0 ? errno : EIO);
    }
    got += static_cast<unsigned long long>(n);
  }
  mem = copy;
  return;
#endif
  void* m = ::mmap(nullptr, flen, PROT_READ, MAP_SHARED, fdes, 0);
  if (m == MAP_FAILED) {
    int err = errno;
    ::close(fdes);
    throw OpenError(kOpenMessage, fname_, err);
  }
  mem = m;
}

MMAP::~MMAP() {
#ifdef OLAPKIT_FUZZING
  delete[] static_cast<unsigned char*>(mem);
  mem = nullptr;
#endif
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

void MMAP::release(unsigned long long begin, unsigned long long end) const {
  static const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  end = std::min(end, flen);
  begin = (begin + page - 1) / page * page;
  end = end / page * page;
  // Only advice: a failure changes nothing that the reader relies on.
  if (mem && begin < end) ::madvise(static_cast<char*>(mem) + begin, end - begin, MADV_DONTNEED);
}

void MMAP::adviseSequential() const {
  if (mem) ::madvise(mem, flen, MADV_SEQUENTIAL);
}

void MMAP::releaseBefore(unsigned long long pos) {
  static const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  const unsigned long long upTo = std::min(pos, flen) / page * page;
  if (upTo <= released_) return;
  release(released_, upTo);
  released_ = upTo;
}
