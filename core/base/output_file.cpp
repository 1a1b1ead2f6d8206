#include "base/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "base/fd_io.h"
#include "base/le_bytes.h"
#include "base/temp_registry.h"

namespace {
constexpr size_t kBufferSize = 1 << 20;
std::atomic<unsigned> tempCounter{0};
}  // namespace

std::string outputName(const char* prefix, const char* middle, const char* suffix,
                       const char* ending) {
  return std::string(prefix ? prefix : "") + middle + (suffix ? suffix : "") + ending;
}

OutputFile::OutputFile(std::string finalPath, Writes writes)
    : finalPath_(std::move(finalPath)), buffer_(kBufferSize) {
  // Decided before any work: a folder would fail only at the rename, and a
  // rename onto a pipe or a device (for root, /dev/null itself) or onto the
  // link /dev/stdout would put a file in its place.
  const OutputTarget target = outputTarget(finalPath_);
  if (target.kind == OutputKind::Refused)
    throw Failure(finalPath_ + ": cannot create output file: " + refusal(target));
  if (target.kind != OutputKind::File) {
    openDirect(target.kind, writes);
    return;
  }
  targetPath_ = target.path;
  // O_EXCL with a fresh name per attempt; the mode lets the umask decide the
  // permissions, as for a file created plainly.
  for (int attempt = 0; fd_ < 0; ++attempt) {
    tempPath_ = targetPath_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(tempCounter++);
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
      int err = errno;
      tempPath_.clear();
      throw Failure(finalPath_ + ": cannot create output file: " + std::strerror(err));
    }
  }
  registerTempFile(tempPath_);
}

void OutputFile::openDirect(OutputKind kind, Writes writes) {
  direct_ = true;
  // A standard stream is taken as it is, at its own position (a file the
  // caller appends to stays appended to); anything else is opened anew.
  if (kind == OutputKind::StandardOutput || kind == OutputKind::StandardError)
    fd_ = ::fcntl(kind == OutputKind::StandardOutput ? STDOUT_FILENO : STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  else
    fd_ = ::open(finalPath_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) throw Failure(finalPath_ + ": cannot create output file: " + std::strerror(errno));
  if (writes == Writes::InOrder) return;
  // Bytes written again need a place to go back to; a stream appended to
  // would put them at its end instead.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (at < 0 || flags < 0 || (flags & O_APPEND)) {
    ::close(fd_);
    fd_ = -1;
    throw Failure(finalPath_ + ": cannot create output file: " +
                  (at < 0 ? "a pipe or a terminal cannot take it" : "a stream appended to cannot take it") +
                  " (bytes written first are filled in at the end)");
  }
  base_ = static_cast<uint64_t>(at);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    unregisterTempFile(tempPath_);
    tempPath_.clear();
  }
}

void OutputFile::fail(const char* what, int err) {
  discard();
  throw Failure(finalPath_ + ": " + what + ": " + std::strerror(err));
}

void OutputFile::writeAll(const unsigned char* data, size_t size) {
  if (const int err = writeFully(fd_, data, size)) fail("write failed", err);
  written_ += size;
}

void OutputFile::flush() {
  writeAll(buffer_.data(), used_);
  used_ = 0;
}

void OutputFile::writeSlow(const void* data, size_t n) {
  if (fd_ < 0) throw Failure(finalPath_ + ": write after the file was closed");
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // A block at least the buffer's size (text formatted elsewhere) goes out
  // in one write, not copied through the buffer.
  if (n >= buffer_.size()) {
    flush();
    writeAll(p, n);
    return;
  }
  appendBuffered(buffer_, used_, p, n, [this] { flush(); });
}

void OutputFile::writeU32(uint32_t v) {
  unsigned char b[4];
  store_u32(b, v);
  write(b, 4);
}

void OutputFile::writeU64(uint64_t v) {
  unsigned char b[8];
  store_u64(b, v);
  write(b, 8);
}

void OutputFile::overwrite(uint64_t offset, const void* data, size_t n) {
  if (offset + n > written_ + used_) throw Failure(finalPath_ + ": overwrite past the end");
  flush();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(base_ + offset));
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("write failed", errno);
    }
    p += w;
    offset += static_cast<uint64_t>(w);
    n -= static_cast<size_t>(w);
  }
}

void OutputFile::close() {
  if (fd_ < 0) throw Failure(finalPath_ + ": file was already closed");
  flush();
  // Some file systems report a full disk only when the file is closed.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("close failed", errno);
}

void OutputFile::commit() {
  if (fd_ >= 0) close();
  if (direct_ ? committed_ : tempPath_.empty()) throw Failure(finalPath_ + ": file was already committed");
  if (used_ != 0) fail("write after the file was closed", EBADF);
  committed_ = true;
  if (direct_) return;
  if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) fail("cannot rename into place", errno);
  unregisterTempFile(tempPath_);
  tempPath_.clear();
}
