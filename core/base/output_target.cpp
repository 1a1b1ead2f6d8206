#include "base/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// As many links in a row as the system itself follows.
constexpr int kMaxLinks = 40;

bool sameFile(const struct stat& a, int fd) {
  struct stat b;
  return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the link at `at` names, relative to the link's own folder.
bool readLink(const std::string& at, std::string& next) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < text.size()) {
      next.assign(text.data(), static_cast<size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  const size_t slash = at.rfind('/');
  if (!next.empty() && next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
  return true;
}

}  // namespace

OutputTarget outputTarget(const std::string& name) {
  OutputTarget t;
  t.path = name;
  struct stat own;
  // Nothing there (or nothing reachable): creating the draft says why.
  if (::lstat(name.c_str(), &own) != 0) return t;
  t.link = S_ISLNK(own.st_mode);
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    // Renamed onto, the file behind /dev/stdout would lose what the caller
    // sent there before, and the link would be gone; written to, it is "-".
    if (t.link && sameFile(st, STDOUT_FILENO)) {
      t.kind = OutputKind::StandardOutput;
      return t;
    }
    if (t.link && sameFile(st, STDERR_FILENO)) {
      t.kind = OutputKind::StandardError;
      return t;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      t.kind = OutputKind::Stream;
      return t;
    }
    if (!S_ISREG(st.st_mode)) {
      t.kind = OutputKind::Refused;
      return t;
    }
    if (!t.link) return t;
  } else if (!t.link) {
    return t;
  }
  // A link to a regular file, or to a name no file has yet: the file goes
  // where the links lead, and the link stays.
  std::string at = name;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::string next;
    if (!readLink(at, next)) {
      t.kind = OutputKind::Refused;
      t.error = errno;
      return t;
    }
    struct stat nextStat;
    if (::lstat(next.c_str(), &nextStat) != 0 || !S_ISLNK(nextStat.st_mode)) {
      t.path = next;
      return t;
    }
    at = next;
  }
  t.kind = OutputKind::Refused;
  t.error = ELOOP;
  return t;
}

std::string refusal(const OutputTarget& t) {
  return t.error ? std::strerror(t.error) : "it exists and is not a regular file";
}
