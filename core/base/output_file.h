// An output file that appears under its final name only when it is complete.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/output_target.h"

// Writes go to a temporary file beside the final one (same folder, so the
// final rename cannot cross file systems), through a large buffer. commit()
// flushes, closes and renames, testing every step; destroying an uncommitted
// file removes the temporary. So a failed run never leaves a half-written
// file under the final name, and an output named like one of the run's inputs
// does not truncate that input while it is still being read.
// A name that is a link to a file leaves the link in place: the temporary
// lies beside the file it names and is renamed onto that. A name that is (or
// leads to) a named pipe, a character device or the program's own standard
// output or error is written straight through, with no temporary: what was
// sent stays sent when the run fails (output_target.h).
class OutputFile {
 public:
  // Whether bytes already written are written again later (overwrite()),
  // which a pipe or a terminal cannot take: such an output is refused there
  // before any work.
  enum class Writes { InOrder, WithOverwrite };

  // Creates the temporary file (or opens the pipe or device); a Failure
  // naming the final path if it can't, or if the final path is a folder or
  // anything else that is neither a regular file nor a stream.
  explicit OutputFile(std::string finalPath, Writes writes = Writes::InOrder);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, size_t n) {
    if (n <= buffer_.size() - used_) {
      copy(buffer_.data() + used_, static_cast<const unsigned char*>(data), n);
      used_ += n;
    } else {
      writeSlow(data, n);
    }
  }
  void writeU32(uint32_t v);
  void writeU64(uint64_t v);
  void writeByte(uint8_t v) { write(&v, 1); }

  // Overwrites bytes already written at offset (for headers known only at
  // the end).
  void overwrite(uint64_t offset, const void* data, size_t n);

  // Flushes and closes the temporary file, testing both; nothing appears
  // under the final name yet. Lets a program with several outputs see that
  // all of them are complete before it renames any.
  void close();

  // Flushes, closes (unless close() was called) and renames onto the final
  // name.
  void commit();

  const std::string& path() const { return finalPath_; }
  uint64_t bytesWritten() const { return written_ + used_; }

 private:
  // Most writes are a few bytes: copied in place rather than by a call.
  static void copy(unsigned char* dst, const unsigned char* src, size_t n) {
    if (n >= 8 && n <= 32) {
      // Overlapping eight-byte moves cover every length from 8 to 32.
      uint64_t a, b, c, d;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + (n - 8) / 3, 8);
      std::memcpy(&c, src + 2 * (n - 8) / 3, 8);
      std::memcpy(&d, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + (n - 8) / 3, &b, 8);
      std::memcpy(dst + 2 * (n - 8) / 3, &c, 8);
      std::memcpy(dst + n - 8, &d, 8);
    } else if (n == 4) {
      std::memcpy(dst, src, 4);
    } else {
      std::memcpy(dst, src, n);
    }
  }
  void flush();
  // Hands size bytes to the system, whatever it takes; a Failure when it fails.
  void writeAll(const unsigned char* data, size_t size);
  void writeSlow(const void* data, size_t n);
  [[noreturn]] void fail(const char* what, int err);
  void discard();
  void openDirect(OutputKind kind, Writes writes);

  std::string finalPath_;
  std::string targetPath_;  // what the rename replaces: finalPath_ with its links followed
  std::string tempPath_;
  bool direct_ = false;     // written straight through: nothing to rename or remove
  bool committed_ = false;
  uint64_t base_ = 0;       // where a direct output began, for overwrite()
  int fd_ = -1;
  std::vector<unsigned char> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;  // bytes already handed to the system
};

// prefix + middle + suffix + ending, the way every output of the suite is named.
std::string outputName(const char* prefix, const char* middle, const char* suffix,
                       const char* ending);

// The most characters the temporary's name adds to the final name's.
constexpr size_t kTempNameRoom = 26;
