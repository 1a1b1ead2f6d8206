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

WorkFolder::WorkFolder(const std::string& prefix, bool keep) : keep_(keep) {
  std::string pattern = prefix + "olaprun-work.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) throw Failure(pattern + ": cannot create the work folder: " + std::strerror(errno));
  dir_ = name.data();
  try {
    // First, so that a later run can tell this folder from an abandoned one.
    recordOwner(dir_, keep);
    if (::mkdir(file("logs").c_str(), 0777) != 0)
      throw Failure(file("logs") + ": cannot create folder: " + std::strerror(errno));
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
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
