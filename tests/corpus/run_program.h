// Runs a program of the suite the way the reliability tests need it: with a
// time limit (a hang is a fault, not a stuck test run), optionally as an
// unprivileged user (so that permissions bite when the tests run as root),
// and optionally under a file-size limit.
#pragma once

#include <string>
#include <vector>

namespace corpus {

struct RunOptions {
  double timeoutSeconds = 120;
  // Run as this user and group (setuid/setgid in the child); -1 keeps ours.
  int uid = -1;
  int gid = -1;
  // RLIMIT_FSIZE in bytes for the child; -1 leaves it alone. SIGXFSZ is
  // ignored in the child so that writes past it fail with EFBIG.
  long long fileSizeLimit = -1;
  // Standard output goes to this file instead of being captured (for
  // programs that write their output there).
  std::string stdoutPath;
};

struct Run {
  int status = -1;          // exit status, -1 when not exited
  int signal = 0;           // the signal that ended it, 0 if none
  bool timedOut = false;    // killed after the time limit
  bool couldNotStart = false;  // exec or the change of user failed
  std::string out;
  std::string err;
};

Run runProgram(const std::string& path, const std::vector<std::string>& args,
               const RunOptions& options = {});

// The id of an unprivileged user to run as when this process is root
// (nobody), or -1 when there is none or we are not root.
int unprivilegedId();

}  // namespace corpus
