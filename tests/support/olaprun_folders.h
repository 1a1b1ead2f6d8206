// What the olaprun tests share: a folder holding olaprun beside the suite's
// programs (some replaced by scripts), its work folders, the fake workers'
// processes, and waiting for a condition.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace testing_support {

// A folder holding a copy of olaprun beside the suite's programs (linked
// from the build), those named in scripts replaced by shell scripts of that
// body. A program not built yet is replaced by a stand-in that writes empty
// outputs (-o), so that olaprun can run; tests that use one look at the
// steps before it.
class SuiteFolder {
 public:
  explicit SuiteFolder(const std::map<std::string, std::string>& scripts = {});
  std::string olaprun() const { return dir_.file("olaprun"); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// Every entry of a folder whose name starts with "olaprun-work".
std::vector<std::string> workFolders(const TempDir& dir);

// Polls (every 50 ms, up to a minute) until done() holds; whether it does.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// When the processes must be gone: already (olaprun stops and waits for its
// workers before it ends), or within a minute (workers of a run killed
// outright stop by themselves).
enum class Gone { Now, WithinAMinute };

// Every process whose pid a fake worker recorded as a file name in pids
// must be gone; any still there is killed so the test leaves nothing
// running.
void expectAllGone(const TempDir& pids, Gone when);

}  // namespace testing_support
