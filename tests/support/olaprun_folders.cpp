/*
 * Sets up a folder in which olaprun can run beside its sibling programs, then checks what a run
 * left behind: work folders by name prefix, and worker processes by the pids recorded as file
 * names.
 */
#include "olaprun_folders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "process_runner.h"

namespace testing_support {

namespace {

const char* const kSiblings[] = {"readpack", "kmerbuild", "olapscan", "olapdump"};

void writeScript(const std::string& path, const std::string& body) {
  writeBytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

}  // namespace

SuiteFolder::SuiteFolder(const std::map<std::string, std::string>& scripts) {
  namespace fs = std::filesystem;
  fs::copy_file(toolPath("olaprun"), dir_.file("olaprun"));
  for (const char* name : kSiblings) {
    auto it = scripts.find(name);
    if (it != scripts.end())
      writeScript(dir_.file(name), it->second);
    else if (fileExists(toolPath(name)))
      fs::create_symlink(toolPath(name), dir_.file(name));
    else
      writeScript(dir_.file(name), "while [ $# -gt 1 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift 2; done\n");
  }
}

std::vector<std::string> workFolders(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.list())
    if (name.rfind("olaprun-work", 0) == 0) found.push_back(name);
  return found;
}

void expectAllGone(const TempDir& pids, Gone when) {
  for (const std::string& name : pids.list()) {
    const pid_t pid = std::stoi(name);
    // Signal 0 delivers nothing and only probes the pid. ESRCH alone counts as gone, so EPERM, or
    // a zombie nobody has reaped, still counts as running.
    auto gone = [pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; };
    const bool ended = when == Gone::Now ? gone() : eventually(gone);
    EXPECT_TRUE(ended) << "scan process " << pid << " still runs";
    if (!ended) ::kill(pid, SIGKILL);
  }
}

}  // namespace testing_support
