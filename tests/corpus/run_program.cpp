#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace corpus {

namespace {

std::string slurp(FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void child(const std::string& path, char** argv, char** envp, int outFd, int errFd,
                        const RunOptions& o) {
  int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(126);
  ::signal(SIGXFSZ, o.fileSizeLimit >= 0 ? SIG_IGN : SIG_DFL);
  if (o.fileSizeLimit >= 0) {
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(o.fileSizeLimit);
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
  }
#ifndef __SANITIZE_ADDRESS__
  if (o.memoryLimitMB > 0) {
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(o.memoryLimitMB) << 20;
    if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(126);
  }
#endif
  if (o.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(o.gid)) != 0))
    ::_exit(126);
  if (o.uid >= 0 && ::setuid(static_cast<uid_t>(o.uid)) != 0) ::_exit(126);
  ::execve(path.c_str(), argv, envp);
  ::_exit(126);
}

}  // namespace

Run runProgram(const std::string& path, const std::vector<std::string>& args,
               const RunOptions& options) {
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The environment, with the sanitizer's own memory bound where it applies.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
#ifdef __SANITIZE_ADDRESS__
  if (options.memoryLimitMB > 0) {
    const std::string bound = "hard_rss_limit_mb=" + std::to_string(options.memoryLimitMB);
    auto asan = std::find_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
    if (asan == env.end())
      env.push_back("ASAN_OPTIONS=" + bound);
    else
      *asan += ":" + bound;
  }
#endif
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Files rather than pipes: a chatty program cannot block on a full pipe.
  FILE* out = options.stdoutPath.empty() ? std::tmpfile()
                                         : std::fopen(options.stdoutPath.c_str(), "w+b");
  FILE* err = std::tmpfile();
  if (!out || !err) throw std::runtime_error("cannot make capture files");
  // Under a file-size limit the capture file would cut the messages short:
  // standard error comes through a pipe then, drained while we wait.
  int errPipe[2] = {-1, -1};
  if (options.fileSizeLimit >= 0 && ::pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make a pipe");
  std::string piped;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while (errPipe[0] >= 0 && (n = ::read(errPipe[0], buf, sizeof buf)) > 0) piped.append(buf, static_cast<size_t>(n));
  };

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) child(path, argv.data(), envp.data(), fileno(out), errPipe[1] >= 0 ? errPipe[1] : fileno(err), options);
  if (errPipe[1] >= 0) {
    ::close(errPipe[1]);
    ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  }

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
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      run.timedOut = true;
      break;
    }
    drain();
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  if (!run.timedOut && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (!run.timedOut && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (run.status == 126) run.couldNotStart = true;
  run.out = options.stdoutPath.empty() ? slurp(out) : std::string();
  run.err = slurp(err);
  if (errPipe[0] >= 0) {
    drain();
    ::close(errPipe[0]);
    run.err = piped;
  }
  std::fclose(out);
  std::fclose(err);
  return run;
}

int unprivilegedId() {
  if (::geteuid() != 0) return -1;
  struct passwd* pw = ::getpwnam("nobody");
  return pw && pw->pw_uid != 0 ? static_cast<int>(pw->pw_uid) : -1;
}

}  // namespace corpus
