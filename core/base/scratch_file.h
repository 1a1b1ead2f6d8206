// A temporary file for data that must wait until the output that needs it
// can be written, when it is too large to wait in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file has no name once created (it is removed at once), so nothing is
// left behind however the run ends. It lives in the folder of the output it
// serves: that folder is known to be writable and to have room for the data.
class ScratchFile {
 public:
  // Creates the file in folder dir; a Failure naming dir if it can't.
  explicit ScratchFile(const std::string& dir);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void append(const void* data, size_t n);
  uint64_t size() const { return written_ + used_; }

  // Flushes and maps everything appended so far, read-only. The mapping
  // stays valid until destruction; later appends are not part of it.
  const unsigned char* map();

 private:
  void flush();
  [[noreturn]] void fail(const char* what, int err) const;

  std::string dir_;  // for messages
  int fd_ = -1;
  std::vector<unsigned char> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  void* map_ = nullptr;
  uint64_t mapLen_ = 0;
};
