/*
 * Forks and executes one program with stdin from /dev/null and its output going to files, then
 * polls for its end until a deadline. The child finishes all its setup before execv, and any
 * failure there comes back to the parent as exit code 126. The captured files are read only after
 * the child has been reaped.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace corpus {

namespace {

std::string slurp(FILE* f) {
  std::string s;
  // The child's descriptors share their file offset with these streams, so after its writes the
  // offset stands at the end.
  std::rewind(f);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void child(const std::string& path, char** argv, int outFd, int errFd,
                        const RunOptions& o) {
  int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(126);
  ::signal(SIGXFSZ, o.fileSizeLimit >= 0 ? SIG_IGN : SIG_DFL);
  if (o.fileSizeLimit >= 0) {
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(o.fileSizeLimit);
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
  }
  // Groups go first and the user last, since after setuid the process may no longer have the right
  // to change its groups.
  if (o.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(o.gid)) != 0))
    ::_exit(126);
  if (o.uid >= 0 && ::setuid(static_cast<uid_t>(o.uid)) != 0) ::_exit(126);
  ::execv(path.c_str(), argv);
  ::_exit(126);
}

}  // namespace

Run runProgram(const std::string& path, const std::vector<std::string>& args,
               const RunOptions& options) {
  // Built before the fork because allocating is not async-signal-safe; the pointers borrow from
  // path and args.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Files rather than pipes: a chatty program cannot block on a full pipe.
  FILE* out = options.stdoutPath.empty() ? std::tmpfile()
                                         : std::fopen(options.stdoutPath.c_str(), "w+b");
  FILE* err = std::tmpfile();
  if (!out || !err) throw std::runtime_error("cannot make capture files");

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) child(path, argv.data(), fileno(out), fileno(err), options);

  Run run;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
  int status = 0;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie stays; status and signal keep their defaults, -1
      // and 0.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    // Doubles from 200 microseconds and stops growing at 25.6 ms, so short programs are noticed
    // quickly and long ones polled rarely.
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  if (!run.timedOut && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (!run.timedOut && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (run.status == 126) run.couldNotStart = true;
  run.out = options.stdoutPath.empty() ? slurp(out) : std::string();
  run.err = slurp(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

int unprivilegedId() {
  if (::geteuid() != 0) return -1;
  struct passwd* pw = ::getpwnam("nobody");
  // A negative result can go straight into RunOptions::uid, where it leaves the user unchanged.
  return pw && pw->pw_uid != 0 ? static_cast<int>(pw->pw_uid) : -1;
}

}  // namespace corpus
