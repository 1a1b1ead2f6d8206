/*
 * Resolves the running executable through /proc and takes its parent folder, then checks that
 * folder for the listed programs before handing it out, so an incomplete install fails with all
 * the missing names in one message.
 */
#include "program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/failure.h"

namespace {

const char* const kPrograms[] = {"readpack", "kmerbuild", "olapscan", "olapdump"};

std::string ownFolder() {
  std::error_code ec;
  // The link leads to the real executable, so starting it through PATH or a symbolic link makes no
  // difference.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Failure("/proc/self/exe: cannot find olaprun's own folder: " + ec.message());
  return self.parent_path().string();
}

void requirePrograms(const std::string& folder) {
  std::string missing;
  for (const char* name : kPrograms) {
    const std::string path = folder + "/" + name;
    struct stat st;
    // A folder can pass the X_OK test too, hence the test for a regular file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
      missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  if (!missing.empty())
    throw Failure("missing program(s) " + missing + " in " + folder +
                  " (olaprun runs the suite's programs from its own folder)");
}

}  // namespace

std::string programFolder() {
  std::string folder = ownFolder();
  requirePrograms(folder);
  return folder;
}
