/*
 * Forks and execs a program, then polls for its end under a deadline and collects its output. The
 * Process constructor returns once the child has either exec'd or reported a failure over a
 * close-on-exec pipe, so couldNotStart_ is settled before wait() is called. wait() reaps the child
 * and sets pid_ to -1, which allows one call per object and tells the destructor that nothing is
 * left to kill. Captured output sits in temporary files, except that standard error uses a pipe
 * under a file-size limit.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

// Reads at explicit offsets with pread, because the child shares this file's offset: moving it
// while the child still runs would shift where its next write lands. A null file, meaning a stream
// that was not captured, gives "".
std::string readAll(std::FILE* f) {
  std::string s;
  if (!f) return s;
  char buf[65536];
  ssize_t n;
  for (off_t at = 0; (n = ::pread(fileno(f), buf, sizeof buf, at)) > 0; at += n) s.append(buf, static_cast<size_t>(n));
  return s;
}

// A negative value keeps the current limit. setrlimit takes both values at once, so the present
// pair is read first.
bool setLimit(int resource, long long soft, long long hard) {
  struct rlimit rl;
  if (::getrlimit(resource, &rl) != 0) return false;
  if (soft >= 0) rl.rlim_cur = static_cast<rlim_t>(soft);
  if (hard >= 0) rl.rlim_max = static_cast<rlim_t>(hard);
  return ::setrlimit(resource, &rl) == 0;
}

// Tells the parent through report why the child could not start, and ends it.
[[noreturn]] void failChild(int report) {
  // Saved first, since the write below may change errno.
  const int e = errno;
  if (::write(report, &e, sizeof e) < 0) {
  }
  ::_exit(127);
}

// Only async-signal-safe calls between fork and exec. A failure before the
// exec is written to report (closed on exec) and ends the child.
[[noreturn]] void child(const char* path, char** argv, char** envp, int in, int out, int err, int report,
                        const RunOptions& o) {
  auto fail = [report] { failChild(report); };
  // A file the parent could not open arrives here as a negative descriptor, so it ends as
  // couldNotStart and not as an exception.
  if (in < 0 || out < 0 || err < 0) fail();
  // Through spare descriptors first, so that one target cannot overwrite
  // another source (say, output going where input came from).
  const int spareIn = ::fcntl(in, F_DUPFD_CLOEXEC, 10);
  // The spares are numbered 10 or higher and vanish at the exec. dup2 does not copy the
  // close-on-exec flag, so 0, 1 and 2 stay open in the program.
  const int spareOut = ::fcntl(out, F_DUPFD_CLOEXEC, 10);
  const int spareErr = ::fcntl(err, F_DUPFD_CLOEXEC, 10);
  if (spareIn < 0 || spareOut < 0 || spareErr < 0) fail();
  if (::dup2(spareIn, 0) < 0 || ::dup2(spareOut, 1) < 0 || ::dup2(spareErr, 2) < 0) fail();
  // Ignored signals and the signal mask survive an exec, so whatever the test process had set
  // would otherwise leak into the program.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
  ::signal(SIGXFSZ, o.fileSizeLimit >= 0 ? SIG_IGN : SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (o.fileSizeLimit >= 0 && !setLimit(RLIMIT_FSIZE, o.fileSizeLimit, o.fileSizeLimit)) fail();
#ifndef __SANITIZE_ADDRESS__
  // MiB to bytes: 512 << 20 is 536870912.
  if (o.memoryLimitMB > 0 && !setLimit(RLIMIT_AS, o.memoryLimitMB << 20, o.memoryLimitMB << 20)) fail();
#endif
  // The soft limit may not exceed the hard one: lowering only the hard limit below the current
  // soft limit makes setrlimit fail, and the run ends as couldNotStart.
  if ((o.openFilesSoft >= 0 || o.openFilesHard >= 0) && !setLimit(RLIMIT_NOFILE, o.openFilesSoft, o.openFilesHard))
    fail();
  // The groups must change before the user: once setuid has given up root, setgroups and setgid
  // are refused. setgroups(0) drops the supplementary groups that would otherwise be kept.
  if (o.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(o.gid)) != 0)) fail();
  if (o.uid >= 0 && ::setuid(static_cast<uid_t>(o.uid)) != 0) fail();
  ::execve(path, argv, envp);
  // Reached only when execve failed, as it does not return on success.
  failChild(report);
}

// This process's environment with the given entries set, and under
// AddressSanitizer the memory bound where one applies.
std::vector<std::string> environment(const RunOptions& o) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  auto set = [&env](const std::string& entry) {
    // The name keeps its '=', so setting PATH= cannot match an entry such as PATHS=x.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    auto it = std::find_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    if (it == env.end())
      env.push_back(entry);
    else
      *it = entry;
  };
  for (const std::string& entry : o.env) set(entry);
#ifdef __SANITIZE_ADDRESS__
  if (o.memoryLimitMB > 0) {
    const std::string bound = "hard_rss_limit_mb=" + std::to_string(o.memoryLimitMB);
    // Looked up after o.env has been applied, so the bound is added to ASAN_OPTIONS given by the
    // test too, and the options already there are kept.
    auto asan = std::find_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
    if (asan == env.end())
      env.push_back("ASAN_OPTIONS=" + bound);
    else
      *asan += ":" + bound;
  }
#endif
  return env;
}

}  // namespace

// The order matters: a child that could not start exits with 127, and a timed-out run has signal 0
// and status -1, so both must be told apart before signal and status are looked at.
std::string describeEnd(const RunResult& r) {
  if (r.couldNotStart) return "could not start";
  if (r.timedOut) return "timed out";
  if (r.signal != 0) return std::string("killed by ") + strsignal(r.signal);
  return "exit status " + std::to_string(r.status);
}

Process::Process(const std::string& path, const std::vector<std::string>& args, const RunOptions& options)
    : options_(options) {
  // The pointers borrow from path and args, which outlive the fork; argv[0] is the path itself.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Built before the fork because the child may not allocate. env must stay alive and unchanged
  // while envp points into it.
  std::vector<std::string> env = environment(options);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Captured streams go to files rather than pipes: a chatty program cannot
  // block on a full pipe, and programs it leaves running cannot keep the
  // capture open. Under a file-size limit a capture file would cut the
  // messages short, so standard error comes through a pipe then, drained
  // while we wait.
  int in = options.stdinFd >= 0 ? options.stdinFd : ::open(options.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
  // A descriptor from the caller takes precedence over stdoutPath and is left open; only what is
  // opened here is closed again below.
  int out = options.stdoutFd;
  int outFile = -1;
  if (out < 0 && !options.stdoutPath.empty())
    out = outFile = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 && options.stdoutPath.empty()) {
    out_ = std::tmpfile();
    if (!out_) throw std::runtime_error("cannot make a capture file");
    out = fileno(out_);
  }
  int err = options.stderrFd;
  int errWrite = -1;
  if (err < 0 && options.fileSizeLimit >= 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    errPipe_ = fds[0];
    err = errWrite = fds[1];
  } else if (err < 0) {
    err_ = std::tmpfile();
    if (!err_) throw std::runtime_error("cannot make a capture file");
    err = fileno(err_);
  }
  int report[2];
  // A successful exec closes the child's write end, so the parent reads end-of-file; a failed
  // start sends an errno first.
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");

  // Set before the fork, so the time to start counts too; 2.5 seconds becomes 2500 ms.
  deadline_ = std::chrono::steady_clock::now() +
              std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
  pid_ = ::fork();
  if (pid_ == 0) child(path.c_str(), argv.data(), envp.data(), in, out, err, report[1], options_);
  ::close(report[1]);
  if (in >= 0 && in != options.stdinFd) ::close(in);
  if (outFile >= 0) ::close(outFile);
  // With the parent's write end closed, the pipe can reach end-of-file once its other writers are
  // gone. Non-blocking reads let wait() drain it between polls without hanging on a quiet child.
  if (errWrite >= 0) {
    ::close(errWrite);
    ::fcntl(errPipe_, F_SETFL, O_NONBLOCK);
  }
  if (pid_ < 0) {
    ::close(report[0]);
    throw std::runtime_error("fork failed");
  }
  int childErrno = 0;
  ssize_t n;
  // Blocks until the exec or the child's end: 0 bytes means no failure was reported, more than 0
  // means the start failed.
  while ((n = ::read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  couldNotStart_ = n > 0;
}

Process::~Process() {
  // pid_ is positive only while the child is unreaped, so a pid the system has since reused is not
  // killed.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_) std::fclose(out_);
  if (err_) std::fclose(err_);
  if (errPipe_ >= 0) ::close(errPipe_);
}

// Takes what is in the pipe now and stops at end-of-file or when a read would block. Does nothing
// when there is no pipe.
void Process::drainErrPipe() {
  char buf[4096];
  ssize_t n;
  while (errPipe_ >= 0 && (n = ::read(errPipe_, buf, sizeof buf)) > 0) piped_.append(buf, static_cast<size_t>(n));
}

// With a pipe this shows only what wait() has drained so far; with a capture file it reads the
// current contents.
std::string Process::errSoFar() const { return errPipe_ >= 0 ? piped_ : readAll(err_); }

RunResult Process::wait() {
  RunResult run;
  if (pid_ <= 0) throw std::logic_error("the process was waited for already");
  int status = 0;
  // The pause doubles from 0.2 ms up to 25.6 ms (12.8 is still below 20, so it doubles once more):
  // short programs are noticed quickly and long ones polled rarely.
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    // Tested after waitpid, so a child found to have ended is not reported as timed out even when
    // the deadline has just passed.
    if (std::chrono::steady_clock::now() > deadline_) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      run.timedOut = true;
      break;
    }
    drainErrPipe();
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  pid_ = -1;
  // After a timeout status and signal keep their defaults, so our own SIGKILL is not reported as
  // the program's end.
  if (!run.timedOut && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (!run.timedOut && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.couldNotStart = couldNotStart_;
  run.out = readAll(out_);
  // Picks up what was written between the last poll and the end.
  drainErrPipe();
  run.err = errSoFar();
  return run;
}

RunResult runProcess(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  return Process(path, args, options).wait();
}

std::string toolPath(const std::string& program) { return std::string(OLAPKIT_BIN_DIR) + "/" + program; }

RunResult runTool(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  return runProcess(toolPath(program), args, options);
}

// Only root can switch users, hence the early -1. An entry whose uid is 0 is refused as well,
// since it would keep root's rights.
int unprivilegedId() {
  if (::geteuid() != 0) return -1;
  struct passwd* pw = ::getpwnam("nobody");
  return pw && pw->pw_uid != 0 ? static_cast<int>(pw->pw_uid) : -1;
}

}  // namespace testing_support
