// Runs a program as a process for the tests: arguments without a shell, the
// environment, standard input from a file or a descriptor, standard output
// and error captured (or sent where the test says), the exit status or the
// signal that ended it, a time limit (a hang is a failure, not a stuck test
// run) and the resource limits some tests need. The child starts with
// SIGPIPE, SIGINT, SIGTERM and SIGHUP at their defaults and no signal
// blocked, as a shell leaves them to a foreground command.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  // "NAME=value" entries set on top of this process's environment.
  std::vector<std::string> env;
  // Standard input: the file stdinPath, or the descriptor stdinFd (such as
  // a pipe's read end) when that is set.
  std::string stdinPath = "/dev/null";
  int stdinFd = -1;
  // Standard output: captured, or written to the file stdoutPath (created
  // or truncated; it may be a device such as /dev/full), or to the
  // descriptor stdoutFd. Standard error: captured, or to stderrFd.
  std::string stdoutPath;
  int stdoutFd = -1;
  int stderrFd = -1;
  // After this long the process is killed (SIGKILL) and timedOut is set.
  double timeoutSeconds = 600;
  // Run as this user and group (setgid/setuid in the child); -1 keeps ours.
  int uid = -1;
  int gid = -1;
  // RLIMIT_FSIZE in bytes; -1 leaves it alone. SIGXFSZ is ignored then, so
  // that writes past it fail with EFBIG instead of killing the program.
  long long fileSizeLimit = -1;
  // A bound on the memory of the run in MiB: its address space, or under
  // AddressSanitizer (whose shadow takes address space it does not use) its
  // resident memory. 0 leaves it alone.
  long long memoryLimitMB = 0;
  // RLIMIT_NOFILE: the soft and the hard limit; -1 leaves each as it is.
  long long openFilesSoft = -1;
  long long openFilesHard = -1;
};

struct RunResult {
  int status = -1;             // exit status, -1 when it did not exit
  int signal = 0;              // the signal that ended it, 0 if none
  bool timedOut = false;       // killed after the time limit
  bool couldNotStart = false;  // exec, a limit or the change of user failed
  std::string out;             // standard output, when captured
  std::string err;             // standard error, when captured
};

// "exit status 1", "killed by Terminated", "timed out", ... for messages.
std::string describeEnd(const RunResult& r);

// A started process. The destructor kills (SIGKILL) and reaps one that is
// still running.
class Process {
 public:
  Process(const std::string& path, const std::vector<std::string>& args, const RunOptions& options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // What it has written to a captured standard error so far.
  std::string errSoFar() const;
  // Waits until it ends or its time is up.
  RunResult wait();

 private:
  void drainErrPipe();

  RunOptions options_;
  pid_t pid_ = -1;
  bool couldNotStart_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  int errPipe_ = -1;  // standard error's read end under a file-size limit
  std::string piped_;
};

RunResult runProcess(const std::string& path, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// build/bin/<program>, and running it.
std::string toolPath(const std::string& program);
RunResult runTool(const std::string& program, const std::vector<std::string>& args,
                  const RunOptions& options = {});

// The id of an unprivileged user to run as when this process is root
// (nobody), or -1 when there is none or we are not root.
int unprivilegedId();

}  // namespace testing_support
