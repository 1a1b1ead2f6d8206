/*
 * Gathers output text in a buffer and passes it on in blocks, to an OutputFile when a path was
 * given and to standard output otherwise. A writer ends with finish(), which sends the remainder
 * and commits the file or flushes the stream.
 */
#include "text_out.h"

#include <cerrno>
#include <cstdio>

#include "failure.h"

namespace {
constexpr size_t kBufferSize = 1 << 20;

[[noreturn]] void stdoutFailed(int err) {
  throw Failure(std::string("standard output: write failed: ") +
                (err ? std::strerror(err) : "unknown error"));
}
}  // namespace

TextOut::TextOut(const char* path) : buf_(kBufferSize) {
  if (path) file_ = std::make_unique<OutputFile>(path);
}

TextOut::~TextOut() = default;

void TextOut::drain() {
  if (used_ == 0) return;
  if (file_) {
    file_->write(buf_.data(), used_);
  } else {
    // Cleared first, so a short write that sets no errno is reported as an unknown error, not with
    // a stale code.
    errno = 0;
    if (std::fwrite(buf_.data(), 1, used_, stdout) != used_) stdoutFailed(errno);
  }
  used_ = 0;
}

void TextOut::makeRoom(size_t n) {
  drain();
  if (buf_.size() < n) buf_.resize(n);
}

void TextOut::finish() {
  drain();
  if (file_) {
    file_->commit();
    return;
  }
  // A full disk or a closed pipe often shows only when the last block goes out.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) stdoutFailed(errno);
}
