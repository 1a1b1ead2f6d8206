#include "worker_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/failure.h"

namespace {

[[noreturn]] void failBeforeExec(int report, int err) {
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// What a child does between fork and exec; it may only make system calls
// (no allocation: the parent's heap is not ours to use). On a failure it
// sends errno through `report` and ends.
[[noreturn]] void becomeWorker(char* const* argv, int out, int report, pid_t parent,
                               bool inheritStdin, bool inheritStdout, bool ignorePipe) {
  // With its standard output or error closed, olaprun may get a pipe as
  // descriptor 1 or 2, which the dup2 calls below would overwrite or (for
  // dup2 onto itself) leave marked close-on-exec.
  if (report <= 2) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
  auto fail = [report](int err) { failBeforeExec(report, err); };
  // Ends the worker when olaprun ends, however it ends. SIGKILL, because
  // a disposition inherited from the caller cannot turn it off, and what a
  // worker would tidy up on SIGTERM lies in the work folder, which goes too.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  // olaprun may have ended before that took effect: then no signal comes.
  if (::getppid() != parent) ::_exit(127);
  if (out <= 2) {
    out = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
    if (out < 0) fail(errno);
  }
  if (!inheritStdin) {
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0) fail(errno);
    if (in != 0) {
      if (::dup2(in, 0) < 0) fail(errno);
      ::close(in);
    }
  }
  if ((!inheritStdout && ::dup2(out, 1) < 0) || ::dup2(out, 2) < 0) fail(errno);
  ::signal(SIGPIPE, ignorePipe ? SIG_IGN : SIG_DFL);
  // The worker starts with no signal blocked; other dispositions are
  // inherited, so a run under nohup keeps its workers immune to SIGHUP too.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv);
  failBeforeExec(report, errno);
}

}  // namespace

SpawnedWorker spawnWorker(const Job& job, bool ignorePipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw Failure(job.step + ": cannot make a pipe for its messages: " + std::strerror(errno));
  // Closed by a successful exec; otherwise it carries the child's errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw Failure(job.step + ": cannot make a pipe: " + std::strerror(err));
  }
  std::vector<char*> argv;
  for (const std::string& a : job.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0)
    becomeWorker(argv.data(), fds[1], report[1], parent, job.inheritStdin, job.inheritStdout, ignorePipe);
  const int forkErr = errno;
  ::close(fds[1]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(fds[0]);
    ::close(report[0]);
    throw Failure(job.step + ": cannot start " + job.args[0] + ": " + std::strerror(forkErr));
  }
  int childErr = 0;
  ssize_t got;
  while ((got = ::read(report[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    throw Failure(job.step + ": cannot start " + job.args[0] + ": " + std::strerror(childErr));
  }
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  return {pid, fds[0]};
}
