// A file mapped read-only into memory, with bounds-tested byte access.
#pragma once

#include <string>

// Opens path for reading with stdio and closes it again, as every mapped
// input is probed before it is mapped; an OpenError with message when that
// fails. A named pipe is refused without opening it (that would wait for a
// writer, and a pipe cannot be mapped).
void probeMappable(const char* path, const char* message);

class MMAP {
 public:
  // Opens and maps the whole file. Raises std::runtime_error (an OpenError)
  // "Could not open file for memory map." when that is not possible. An empty
  // file is an empty mapping: every access to it is out of bounds.
  explicit MMAP(const char* fname);
  virtual ~MMAP();
  MMAP(const MMAP&) = delete;
  MMAP& operator=(const MMAP&) = delete;

  unsigned long long size() const { return flen; }

  // Address of byte pos, or null after reporting "Out of MMAP bounds." with
  // the position and the length on standard error. Only the first byte is
  // tested: a caller reading n bytes uses at(pos, n).
  const void* operator[](unsigned long long pos) const;

  // Address of bytes [pos, pos + n) when all of them lie inside the file;
  // otherwise reports the first byte outside it as operator[] does and
  // returns null.
  const unsigned char* at(unsigned long long pos, unsigned long long n) const;

  // The whole mapping, for readers that test bounds themselves.
  const unsigned char* bytes() const { return static_cast<const unsigned char*>(mem); }

  const std::string& path() const { return fname_; }

  // Advice for readers that walk a large file once: bytes [begin, end) are
  // not needed for now. The whole pages among them leave the process's
  // resident memory; touching them again reads them back from the file.
  void release(unsigned long long begin, unsigned long long end) const;
  // Tells the system the file will be read front to back (more read-ahead).
  void adviseSequential() const;
  // Hands back the whole pages before pos, for a reader that has moved past
  // them for good (remembers how far it has gone, so each page goes once).
  void releaseBefore(unsigned long long pos);

 protected:
  int fdes = -1;
  unsigned long long flen = 0;
  void* mem = nullptr;

 private:
  void reportOutOfBounds(unsigned long long pos) const;
  std::string fname_;  // for messages only
  unsigned long long released_ = 0;
};
