#include "worker_pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/failure.h"
#include "run/stderr_text.h"
#include "worker_spawn.h"

namespace {

// The last few non-empty lines of what a job wrote.
std::vector<std::string> lastLines(const std::string& text, size_t n) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) lines.push_back(text.substr(pos, end - pos));
    if (lines.size() > n) lines.erase(lines.begin());
    pos = end + 1;
  }
  return lines;
}

// Copies a finished job's messages (warnings) to our standard error.
void relay(const std::string& text) {
  if (!text.empty()) writeToStderr(text.back() == '\n' ? text : text + '\n');
}

// Keeps a job's messages in its log file; a log that cannot be written (a
// full device) costs nothing but the log.
void keepLog(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Standard output is a pipe that nobody reads any more (`| head` ended).
bool standardOutputClosed() {
  pollfd out{STDOUT_FILENO, 0, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
}

// A program that says more than this keeps only the tail of it.
constexpr size_t kTextLimit = 256 * 1024;

// A descriptor that becomes readable when one of the blocked signals is
// pending; the signal itself is taken with sigtimedwait.
class SignalWatch {
 public:
  explicit SignalWatch(const sigset_t& set) : fd_(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK)) {
    if (fd_ < 0) throw Failure(std::string("waiting for the workers: ") + std::strerror(errno));
  }
  ~SignalWatch() { ::close(fd_); }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

WorkerPool::~WorkerPool() { stopAll(); }

void WorkerPool::start(const std::vector<Job>& jobs, size_t index) {
  const SpawnedWorker w = spawnWorker(jobs[index], signals_.pipeIgnoredByCaller());
  Running& r = running_[w.pid];
  r.job = index;
  r.out = w.out;
  r.unshownWarning = jobs[index].unshownWarning;
}

void WorkerPool::collect(Running& r, bool all) {
  char buf[65536];
  while (r.out >= 0) {
    ssize_t n = ::read(r.out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // At the end of the pipe, or (a program that left a child holding it)
    // nothing more to read for now.
    if (n <= 0) {
      if (n == 0 || all) {
        ::close(r.out);
        r.out = -1;
        break;
      }
      return;
    }
    r.lines.feed(std::string_view(buf, static_cast<size_t>(n)), [&](std::string_view line) { take(r, line); });
  }
  r.lines.finish([&](std::string_view line) { take(r, line); });
}

void WorkerPool::take(Running& r, std::string_view line) {
  if (const std::optional<RangeProgress> p = parseProgressLine(line)) {
    if (progress_) progress_(r.job, *p);
    return;
  }
  auto keep = [](std::string& text, std::string_view line) {
    text.append(line);
    text += '\n';
    if (text.size() > kTextLimit) text.erase(0, text.size() - kTextLimit / 2);
  };
  keep(r.text, line);
  // What olaprun says itself stays in the log only.
  if (r.unshownWarning && r.unshownWarning(line)) return;
  if (!isWarningLine(line)) {
    keep(r.unrelayed, line);
    return;
  }
  // A warning is for the user now, not only when the job is done.
  std::string shown(line);
  shown += '\n';
  writeToStderr(shown);
}

void WorkerPool::stopAll() {
  if (running_.empty()) return;
  for (const auto& entry : running_) ::kill(entry.first, SIGTERM);
  // Their pipes stay open until they are gone: a last word must not cost
  // them a SIGPIPE before they have removed their temporary files.
  std::vector<int> pipes;
  for (const auto& entry : running_)
    if (entry.second.out >= 0) pipes.push_back(entry.second.out);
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
    if (pid < 0 && errno != EINTR) break;  // no child left
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec ||
        (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
      for (const auto& entry : running_) ::kill(entry.first, SIGKILL);
      for (const auto& entry : running_) ::waitpid(entry.first, &status, 0);
      break;
    }
    struct timespec wait = {0, 100 * 1000 * 1000};
    sigtimedwait(&chld, nullptr, &wait);
  }
  running_.clear();
  for (int fd : pipes) ::close(fd);
}

void WorkerPool::run(const std::vector<Job>& jobs, unsigned parallel,
                  const std::function<void(size_t finished, size_t job)>& done,
                  const std::function<void(size_t job, RangeProgress)>& progress) {
  if (parallel == 0) parallel = 1;
  progress_ = progress;
  const sigset_t set = waitSignals();
  const SignalWatch watch(set);
  size_t next = 0, finished = 0;
  std::vector<pollfd> fds;
  std::vector<pid_t> owners;
  while (finished < jobs.size()) {
    signals_.poll();
    while (running_.size() < parallel && next < jobs.size()) start(jobs, next++);
    // Sleep until a signal comes or a worker says something: a worker that
    // fills its pipe would otherwise wait for us forever.
    fds.assign(1, pollfd{watch.fd(), POLLIN, 0});
    owners.assign(1, 0);
    for (const auto& [pid, r] : running_)
      if (r.out >= 0) {
        fds.push_back(pollfd{r.out, POLLIN, 0});
        owners.push_back(pid);
      }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw Failure(std::string("waiting for the workers: ") + std::strerror(errno));
    }
    for (size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) collect(running_.at(owners[i]), false);
    if (!fds[0].revents) continue;
    siginfo_t info;
    const struct timespec now = {0, 0};
    int sig = sigtimedwait(&set, &info, &now);
    if (sig < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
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
      if (pid <= 0) break;
      auto it = running_.find(pid);
      if (it == running_.end()) continue;
      Running r = std::move(it->second);
      running_.erase(it);
      collect(r, true);
      const Job& job = jobs[r.job];
      keepLog(job.log, r.text);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        relay(r.unrelayed);
        done(++finished, r.job);
        continue;
      }
      // A Ctrl-C reaches the workers too; then it is olaprun that was
      // stopped, not the worker that failed.
      if (int stop = signals_.pending()) {
        stopAll();
        throw Stopped(stop);
      }
      stopAll();
      // Its reader went away: no fault of the worker's (SIGPIPE, or EPIPE
      // when olaprun was started with SIGPIPE ignored).
      if (job.inheritStdout && standardOutputClosed())
        throw Failure("standard output was closed before the PAF's end (" + job.step + " stopped); no result written");
      if (job.mayDecline && WIFEXITED(status) && WEXITSTATUS(status) == kDeclinedStatus) {
        const std::vector<std::string> said = lastLines(r.text, 1);
        throw JobDeclined(said.empty() ? job.step + " declined" : said.back());
      }
      std::string how = WIFEXITED(status)
                            ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "killed by " + signalName(WTERMSIG(status));
      std::string message = job.step + " failed (" + how + "): " + commandText(job.args);
      std::vector<std::string> said = lastLines(r.text, 5);
      if (said.empty()) message += "\nolaprun: " + job.step + " wrote no message";
      for (const std::string& line : said) message += "\nolaprun: " + job.step + " said: " + line;
      throw Failure(message);
    }
  }
}
