/*
 * Writes and flushes text at once, so that a lost message is noticed here; errno is saved before
 * clearerr, which could change it.
 */
#include "run/stderr_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failure.h"

void writeToStderr(const std::string& text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
  if (std::fflush(stderr) == 0 && written && !std::ferror(stderr)) return;
  const int err = errno;
  std::clearerr(stderr);
  throw Failure(std::string("standard error: write failed: ") + (err ? std::strerror(err) : "unknown error") +
                "; run stopped, no result written");
}
