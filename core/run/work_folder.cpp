#include "run/work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "run/work_owner.h"

namespace {

// The folder PREFIX names ("out" of "out/" or "out/x_"); "" for none.
std::string prefixFolder(const std::string& prefix) {
  const size_t slash = prefix.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : prefix.substr(0, slash);
}

}  // namespace

WorkFolder::WorkFolder(const std::string& prefix, bool keep) : keep_(keep) {
  std::string pattern = prefix + "olaprun-work.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  std::vector<char> again = name;
  if (!::mkdtemp(name.data())) {
    int err = errno;
    std::string why;
    // A new folder for the results is what users mean by -fpre out/; a path
    // missing more than that is more likely a mistyped one.
    const std::string folder = prefixFolder(prefix);
    if (err == ENOENT && !folder.empty()) {
      if (::mkdir(folder.c_str(), 0777) == 0) {
        made_ = folder;
        name = again;
        err = ::mkdtemp(name.data()) ? 0 : errno;
      } else if (errno == ENOENT) {
        why = " (olaprun makes the last folder of PREFIX, not the missing ones above it: " +
              prefixFolder(folder) + ")";
      }
    }
    if (err) {
      if (!made_.empty()) ::rmdir(made_.c_str());
      throw Failure(pattern + ": cannot create the work folder: " + std::strerror(err) + why);
    }
  }
  dir_ = name.data();
  try {
    // First, so that a later run can tell this folder from an abandoned one.
    recordOwner(dir_, keep);
    if (::mkdir(file("logs").c_str(), 0777) != 0)
      throw Failure(file("logs") + ": cannot create folder: " + std::strerror(errno));
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    if (!made_.empty()) ::rmdir(made_.c_str());
    throw;
  }
}

WorkFolder::~WorkFolder() {
  if (keep_) {
    // Kept for the user: no later run may take it for an abandoned one.
    forgetOwner(dir_);
    std::fprintf(stderr, "olaprun: work folder kept: %s\n", dir_.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  if (ec)
    std::fprintf(stderr, "olaprun: warning: could not remove the work folder %s: %s\n", dir_.c_str(),
                 ec.message().c_str());
  // A folder made for results that never came goes too; one holding them stays.
  if (!made_.empty()) ::rmdir(made_.c_str());
}

void WorkFolder::drop(const std::string& path) const {
  if (!keep_) ::unlink(path.c_str());
}

uint64_t WorkFolder::bytes() const {
  uint64_t total = 0;
  // A file with two names (a list joined by a link) takes its space once.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_nlink > 1 && !seen.insert({st.st_dev, st.st_ino}).second) continue;
    total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}
