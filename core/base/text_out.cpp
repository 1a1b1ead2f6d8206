#include "base/text_out.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/failure.h"

namespace {
constexpr size_t kBufferSize = 1 << 20;
// In memory the text grows as needed: a block of few lines takes little.
constexpr size_t kMemoryStartSize = 64 << 10;

[[noreturn]] void stdoutFailed(int err) {
  throw Failure(std::string("standard output: write failed: ") +
                (err ? std::strerror(err) : "unknown error"));
}
}  // namespace

TextOut::TextOut(const char* path) : buf_(kBufferSize) {
  if (path) file_ = std::make_unique<OutputFile>(path);
}

TextOut::TextOut(const char* path, Gzip gzip) : TextOut(path) {
  // The compressing threads write to file_ or standard output; this thread
  // only hands them text until finish() has joined them.
  gzip_ = std::make_unique<BgzfOut>(
      [this](const unsigned char* data, size_t n) { sendPlain(data, n); },
      gzip.threads);
}

TextOut::TextOut(InMemory) : inMemory_(true), buf_(kMemoryStartSize) {}

TextOut::~TextOut() = default;

void TextOut::putBlock(std::string_view bytes) {
  if (inMemory_ || bytes.size() < buf_.size() - used_) return put(bytes);
  drain();
  send(bytes.data(), bytes.size());
}

void TextOut::send(const void* data, size_t n) {
  if (gzip_)
    gzip_->write(data, n);
  else
    sendPlain(data, n);
}

void TextOut::sendPlain(const void* data, size_t n) {
  if (file_) {
    file_->write(data, n);
    return;
  }
  errno = 0;
  if (std::fwrite(data, 1, n, stdout) != n) stdoutFailed(errno);
}

void TextOut::takeText(std::vector<char>& text) {
  buf_.resize(used_);
  text.swap(buf_);
  used_ = 0;
  buf_.resize(std::max(buf_.capacity(), kMemoryStartSize));
}

void TextOut::drain() {
  if (used_ == 0 || inMemory_) return;
  send(buf_.data(), used_);
  used_ = 0;
}

void TextOut::makeRoom(size_t n) {
  if (inMemory_) {
    // Grows by half at least, so that a long block costs few moves.
    buf_.resize(std::max(used_ + n, buf_.size() + buf_.size() / 2));
    return;
  }
  drain();
  if (buf_.size() < n) buf_.resize(n);
}

void TextOut::finish() {
  if (inMemory_) return;
  drain();
  if (gzip_) gzip_->finish();
  if (file_) {
    file_->commit();
    return;
  }
  // A full disk or a closed pipe often shows only when the last block goes out.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) stdoutFailed(errno);
}
