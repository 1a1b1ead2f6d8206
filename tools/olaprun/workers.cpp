/*
 * Runs a list of jobs as child processes, each writing to its own log file, and keeps up to a
 * given number going. The loop in run() starts jobs, sleeps until a blocked signal arrives, then
 * reaps the children that ended and relays their logs. A failed job or a stop signal leads through
 * stopAll() to an exception. The pid map is the shared state: run() fills it, and stopAll()
 * empties it. The waits rely on StopSignals having blocked the signals beforehand.
 */
#include "workers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "failure.h"

extern char** environ;

namespace {

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

// The same set serves for blocking in StopSignals and for waiting in run(); a signal waited for
// but not blocked could take its usual action instead.
sigset_t waitSet() {
  sigset_t set = stopSet();
  sigaddset(&set, SIGCHLD);
  return set;
}

std::string signalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGKILL: return "SIGKILL";
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    default: return "signal " + std::to_string(sig);
  }
}

// The last few non-empty lines of a job's log.
std::vector<std::string> lastLines(const std::string& path, size_t n) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    lines.push_back(line);
    // Keeps a sliding window, so a long log never holds more than n lines in memory after each
    // step: with n = 5, the sixth line pushes out the first.
    if (lines.size() > n) lines.erase(lines.begin());
  }
  return lines;
}

// Copies a finished job's messages (warnings) to our standard error.
void relay(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty()) {
    std::fputs(text.c_str(), stderr);
    if (text.back() != '\n') std::fputc('\n', stderr);
  }
}

}  // namespace

Stopped::Stopped(int sig) : std::runtime_error("stopped by " + signalName(sig)), sig(sig) {}

StopSignals::StopSignals() {
  sigset_t set = waitSet();
  sigprocmask(SIG_BLOCK, &set, &old_);
}

StopSignals::~StopSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

// Looks without taking the signal, so asking twice gives the same answer. When several are
// pending, the order SIGINT, SIGTERM, SIGHUP decides.
int StopSignals::pending() const {
  sigset_t set;
  sigpending(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    if (sigismember(&set, sig)) return sig;
  return 0;
}

void StopSignals::poll() const {
  if (int sig = pending()) throw Stopped(sig);
}

std::string commandText(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    // An empty argument starts as not plain and so comes out as '', where it would otherwise
    // vanish from the command line.
    bool plain = !a.empty();
    for (char c : a)
      plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./:=+,-@%", c));
    if (plain) {
      out += a;
      continue;
    }
    out += '\'';
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : a) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  return out;
}

Workers::~Workers() { stopAll(); }

pid_t Workers::start(const Job& job) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!job.inheritStdin) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, job.log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  // The actions run in the order added, so descriptor 1 is already the log here. Both descriptors
  // then share one file offset, and neither stream overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The worker starts with no signal blocked; dispositions are inherited,
  // so a run under nohup keeps its workers immune to SIGHUP too.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  // Without this the worker would inherit the blocked mask, and the SIGTERM from stopAll() would
  // stay pending in it.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& a : job.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, which is why the message below uses rc and not
  // errno.
  int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    throw Failure(job.step + ": cannot start " + job.args[0] + ": " + std::strerror(rc));
  return pid;
}

// Asks every worker to end, reaps them for about ten seconds, then kills the rest. The map is
// empty afterwards, so a second call, such as the destructor's after a failure, returns at once.
void Workers::stopAll() {
  if (running_.empty()) return;
  for (const auto& entry : running_) ::kill(entry.first, SIGTERM);
  // The programs remove their temporary files on SIGTERM; one that does
  // not end within a while is killed outright.
  const sigset_t chld = [] {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGCHLD);
    return s;
  }();
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 10;
  while (!running_.empty()) {
    int status;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      running_.erase(pid);
      continue;
    }
    // A result of 0 means that children remain but none has ended yet; that case goes on to the
    // deadline check.
    if (pid < 0 && errno != EINTR) break;  // no child left
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec ||
        (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
      for (const auto& entry : running_) ::kill(entry.first, SIGKILL);
      // SIGKILL cannot be caught or ignored, so these waits need no time limit.
      for (const auto& entry : running_) ::waitpid(entry.first, &status, 0);
      break;
    }
    struct timespec wait = {0, 100 * 1000 * 1000};
    // SIGCHLD is blocked, so a child ending just after the waitpid above leaves it pending and
    // this returns at once. The 100 ms limit makes sure the deadline is looked at again.
    sigtimedwait(&chld, nullptr, &wait);
  }
  running_.clear();
}

void Workers::run(const std::vector<Job>& jobs, unsigned parallel,
                  const std::function<void(size_t finished)>& done) {
  // With 0 no job would ever start, and the wait below would have no child to wake it.
  if (parallel == 0) parallel = 1;
  const sigset_t set = waitSet();
  size_t next = 0, finished = 0;
  while (finished < jobs.size()) {
    signals_.poll();
    while (running_.size() < parallel && next < jobs.size()) {
      pid_t pid = start(jobs[next]);
      // The map holds the index into jobs, from which the job is found again once its pid is
      // reaped.
      running_[pid] = next++;
    }
    siginfo_t info;
    // A stop signal that arrives after poll() stays pending until this call takes it, so none is
    // lost in between.
    int sig = sigwaitinfo(&set, &info);
    if (sig < 0) {
      if (errno == EINTR) continue;
      throw Failure(std::string("waiting for the workers: ") + std::strerror(errno));
    }
    if (sig != SIGCHLD) {
      stopAll();
      throw Stopped(sig);
    }
    // Signals of one kind do not queue: reap every child that has ended.
    for (;;) {
      int status;
      pid_t pid = ::waitpid(-1, &status, WNOHANG);
      // 0 means the remaining children still run, and -1 that there is none left; either way the
      // outer loop goes on.
      if (pid <= 0) break;
      auto it = running_.find(pid);
      if (it == running_.end()) continue;
      const Job& job = jobs[it->second];
      // Erased before anything below can throw: the pid is already reaped, and stopAll() must not
      // signal a number the system may have given to another process. The job reference points
      // into jobs, not the map, and stays valid.
      running_.erase(it);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        relay(job.log);
        done(++finished);
        continue;
      }
      // A Ctrl-C reaches the workers too; then it is olaprun that was
      // stopped, not the worker that failed.
      if (int stop = signals_.pending()) {
        stopAll();
        throw Stopped(stop);
      }
      // The other workers are gone before the message is put together, so the exception leaves
      // none running.
      stopAll();
      std::string how = WIFEXITED(status)
                            ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "killed by " + signalName(WTERMSIG(status));
      std::string message = job.step + " failed (" + how + "): " + commandText(job.args);
      std::vector<std::string> said = lastLines(job.log, 5);
      if (said.empty()) message += "\nolaprun: " + job.step + " wrote no message";
      for (const std::string& line : said) message += "\nolaprun: " + job.step + " said: " + line;
      throw Failure(message);
    }
  }
}
