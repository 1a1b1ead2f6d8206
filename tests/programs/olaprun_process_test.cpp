// olaprun as a process among others: closed standard streams, being killed
// outright, work folders left by killed runs, the limit on open files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const char* const kSiblings[] = {"readpack", "kmerbuild", "kmerfuse", "olapscan", "olapfuse", "olapdump"};

// 100-base reads cut from a random genome of 5000 bases, about 24x at the
// default count: enough for every stage to have work.
std::string simulatedFastq(uint32_t seed, int reads = 1200) {
  std::mt19937 rng(seed);
  std::string genome(5000, 'A');
  for (char& c : genome) c = "ACGT"[rng() % 4];
  std::string fq;
  for (int i = 0; i < reads; ++i)
    fq += "@read" + std::to_string(i) + "\n" + genome.substr(rng() % (genome.size() - 100), 100) + "\n+\n" +
          std::string(100, 'I') + "\n";
  return fq;
}

// A folder holding a copy of olaprun beside the suite's programs (linked
// from the build), some of them replaced by shell scripts.
class SuiteFolder {
 public:
  explicit SuiteFolder(const std::map<std::string, std::string>& scripts = {}) {
    fs::copy_file(toolPath("olaprun"), dir_.file("olaprun"));
    for (const char* name : kSiblings) {
      auto it = scripts.find(name);
      if (it != scripts.end()) {
        writeBytes(dir_.file(name), "#!/bin/sh\n" + it->second);
        ::chmod(dir_.file(name).c_str(), 0755);
      } else {
        fs::create_symlink(toolPath(name), dir_.file(name));
      }
    }
  }
  std::string olaprun() const { return dir_.file("olaprun"); }

 private:
  TempDir dir_;
};

// How a test starts olaprun: where its streams go and its open-file limit.
struct Launch {
  int out = -1, err = -1;           // descriptors for standard output and error
  rlim_t filesSoft = RLIM_INFINITY;  // RLIM_INFINITY: the limits as they are
  rlim_t filesHard = RLIM_INFINITY;
};

// Starts program; standard input is /dev/null, and so is any stream not
// given; signals as a shell would leave them to a foreground command.
pid_t start(const std::string& program, const std::vector<std::string>& args, const Launch& how) {
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int in = ::open("/dev/null", O_RDONLY);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  ::dup2(in, 0);
  ::dup2(how.out >= 0 ? how.out : nowhere, 1);
  ::dup2(how.err >= 0 ? how.err : nowhere, 2);
  if (how.filesSoft != RLIM_INFINITY) {
    struct rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = how.filesSoft;
    if (how.filesHard != RLIM_INFINITY) limit.rlim_max = how.filesHard;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
  }
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// An open file to capture a stream in.
class Capture {
 public:
  Capture() : fd_(::open(dir_.file("stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~Capture() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string text() const { return readBytes(dir_.file("stream")); }

 private:
  TempDir dir_;
  int fd_;
};

// A pipe whose read end the test closes when it wants writes to fail.
class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    closeReadEnd();
    closeWriteEnd();
  }
  int writeEnd() const { return fds_[1]; }
  void closeReadEnd() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  void closeWriteEnd() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

// Polls (every 50 ms, up to a minute) until done() holds.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

std::vector<std::string> workFolders(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.list())
    if (name.rfind("olaprun-work.", 0) == 0) found.push_back(name);
  return found;
}

// Every process whose pid a fake scan recorded must be gone; any still
// there is killed so the test leaves nothing running.
void expectAllGone(const TempDir& pids) {
  for (const std::string& name : pids.list()) {
    const pid_t pid = std::stoi(name);
    const bool gone = eventually([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; });
    EXPECT_TRUE(gone) << "scan process " << pid << " still runs";
    if (!gone) ::kill(pid, SIGKILL);
  }
}

// The pids of the processes that have a file inside folder open, or it
// (or a folder in it) as their working folder.
std::vector<pid_t> processesUsing(const std::string& folder) {
  const std::string inside = fs::canonical(folder).string() + "/";
  std::vector<pid_t> users;
  std::error_code ec;
  for (auto proc = fs::directory_iterator("/proc", ec); !ec && proc != fs::directory_iterator();
       proc.increment(ec)) {
    const std::string name = proc->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::vector<fs::path> links = {proc->path() / "cwd"};
    std::error_code fdEc;
    for (auto fd = fs::directory_iterator(proc->path() / "fd", fdEc); !fdEc && fd != fs::directory_iterator();
         fd.increment(fdEc))
      links.push_back(fd->path());
    for (const fs::path& link : links) {
      std::error_code linkEc;
      const std::string target = fs::read_symlink(link, linkEc).string() + "/";
      if (!linkEc && target.compare(0, inside.size(), inside) == 0) {
        users.push_back(std::stoi(name));
        break;
      }
    }
  }
  return users;
}

// A scan that records its pid, holds a file of the work folder open and
// sleeps for ten minutes.
std::string sleepingScan(const TempDir& pids) {
  return "while [ $# -gt 1 ]; do [ \"$1\" = -fpre ] && work=\"$2\"; shift; done\n"
         "exec 3>\"${work}held\"\n"
         "echo $$ > " + pids.path() + "/$$\nexec sleep 600\n";
}

TEST(OlaprunProcess, ClosedStandardOutputFailsTheRunAndLeavesNothing) {
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(1, 300));
  Pipe stdoutPipe;
  stdoutPipe.closeReadEnd();
  Capture err;
  Launch how;
  how.out = stdoutPipe.writeEnd();
  how.err = err.fd();
  const int status = waitFor(start(toolPath("olaprun"),
                                   {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"}, how));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status) << "\n" << err.text();
  EXPECT_NE(err.text().find("olaprun: standard output: write failed: Broken pipe; no result written"),
            std::string::npos)
      << err.text();
  EXPECT_TRUE(out.list().empty());
}

TEST(OlaprunProcess, ClosedStandardErrorFailsTheRunAndLeavesNothing) {
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(2, 300));
  Pipe stderrPipe;
  stderrPipe.closeReadEnd();
  Capture outText;
  Launch how;
  how.out = outText.fd();
  how.err = stderrPipe.writeEnd();
  const int status = waitFor(start(toolPath("olaprun"),
                                   {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"}, how));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
  EXPECT_EQ(outText.text(), "");
  EXPECT_TRUE(out.list().empty());
}

// Standard error closed while workers run: the next progress line fails,
// and the run stops its workers and removes the work folder.
TEST(OlaprunProcess, StandardErrorClosedDuringTheScansStopsTheWorkers) {
  TempDir pids, data, out;
  const std::string go = data.file("go");
  // Shard 1 finishes once told to, shard 2 sleeps.
  const SuiteFolder suite({{"olapscan", "for a in \"$@\"; do\n  if [ \"$a\" = scan0 ]; then\n"
                                        "    while [ ! -e " + go + " ]; do sleep 0.05; done\n    exit 0\n  fi\ndone\n" +
                                            sleepingScan(pids)}});
  writeBytes(data.file("reads.fq"), simulatedFastq(3, 300));
  Pipe stderrPipe;
  Capture outText;
  Launch how;
  how.out = outText.fd();
  how.err = stderrPipe.writeEnd();
  const pid_t pid = start(suite.olaprun(),
                          {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2", "-shards", "2"}, how);
  stderrPipe.closeWriteEnd();
  ASSERT_TRUE(eventually([&] { return pids.list().size() == 1; }));
  stderrPipe.closeReadEnd();
  writeBytes(go, "");
  const int status = waitFor(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
  expectAllGone(pids);
  EXPECT_TRUE(out.list().empty());
}

TEST(OlaprunProcess, WorkersEndWithAKilledRunAndTheNextRunRemovesItsFolder) {
  TempDir pids, data, out;
  const SuiteFolder sleepy({{"olapscan", sleepingScan(pids)}});
  writeBytes(data.file("reads.fq"), simulatedFastq(4, 600));
  Capture killedErr;
  Launch how;
  how.err = killedErr.fd();
  const pid_t killed = start(sleepy.olaprun(),
                             {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2", "-shards", "2"},
                             how);
  const bool scanning = eventually([&] { return pids.list().size() == 2; });
  ::kill(killed, SIGKILL);
  waitFor(killed);
  ASSERT_TRUE(scanning) << killedErr.text();
  const std::vector<std::string> left = workFolders(out);
  ASSERT_EQ(left.size(), 1u);
  const std::string folder = out.file(left[0]);
  EXPECT_TRUE(eventually([&] { return processesUsing(folder).empty(); }))
      << processesUsing(folder).size() << " processes still use " << folder;
  expectAllGone(pids);

  // The next run of that prefix, with the real programs.
  const SuiteFolder suite;
  Capture err;
  how.err = err.fd();
  const int status = waitFor(start(suite.olaprun(),
                                   {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"}, how));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << err.text();
  EXPECT_NE(err.text().find("olaprun: removed the work folder " + out.path() + "/" + left[0] + " ("),
            std::string::npos)
      << err.text();
  EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"}));
}

// A folder of a run still going is not touched; one nobody claims is named
// with the way to remove it, and left alone.
TEST(OlaprunProcess, WorkFoldersInUseOrOfUnknownOriginStay) {
  TempDir pids, data, out;
  const SuiteFolder sleepy({{"olapscan", sleepingScan(pids)}});
  writeBytes(data.file("reads.fq"), simulatedFastq(5, 600));
  Capture busyErr;
  Launch how;
  how.err = busyErr.fd();
  const pid_t busy = start(sleepy.olaprun(),
                           {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "1", "-shards", "1"},
                           how);
  const bool scanning = eventually([&] { return pids.list().size() == 1; });
  const std::vector<std::string> busyFolders = workFolders(out);
  fs::create_directory(out.file("olaprun-work.byhand"));
  writeBytes(out.file("olaprun-work.byhand/notes"), std::string(3000, 'x'));

  Capture err;
  how.err = err.fd();
  const int status = waitFor(start(toolPath("olaprun"),
                                   {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"}, how));
  ::kill(busy, SIGTERM);
  waitFor(busy);
  expectAllGone(pids);
  ASSERT_TRUE(scanning) << busyErr.text();
  ASSERT_EQ(busyFolders.size(), 1u);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << err.text();
  const std::string byHand = out.file("olaprun-work.byhand");
  EXPECT_NE(err.text().find("olaprun: note: the work folder " + byHand + " (2.9 kB) has no owner record"),
            std::string::npos)
      << err.text();
  EXPECT_NE(err.text().find("remove it with: rm -rf " + byHand + "\n"), std::string::npos) << err.text();
  EXPECT_EQ(err.text().find(busyFolders[0]), std::string::npos) << err.text();
  EXPECT_TRUE(fileExists(out.file("olaprun-work.byhand/notes")));
  EXPECT_TRUE(fileExists(out.file("neighbors_overlaps.list")));
}

// The limit on open files is raised to the hard limit, and a run that
// would still exceed it is refused before any work, naming what to lower.
TEST(OlaprunProcess, OpenFileLimitIsCheckedBeforeAnyWork) {
  TempDir data;
  writeBytes(data.file("reads.fq"), simulatedFastq(6, 300));
  const struct {
    std::vector<std::string> options;
    std::string message;
  } refused[] = {
      {{"-j", "2", "-parts", "40"},
       "olaprun: -parts 40 needs about 112 open files at once (kmerfuse holds 2 files per part), but the limit is "
       "64: lower -parts or raise the limit (ulimit -n 112)\n"},
      {{"-j", "2", "-shards", "60"},
       "olaprun: -shards 60 needs about 92 open files at once (olapfuse holds 1 file per shard), but the limit is "
       "64: lower -shards or raise the limit (ulimit -n 92)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    TempDir out;
    std::vector<std::string> args = {"-input", data.file("reads.fq"), "-fpre", out.path() + "/"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Capture err;
    Launch how;
    how.err = err.fd();
    how.filesSoft = how.filesHard = 64;
    const int status = waitFor(start(toolPath("olaprun"), args, how));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
    EXPECT_EQ(err.text(), c.message);
    EXPECT_TRUE(out.list().empty());
  }

  // A low soft limit under a high enough hard one is no obstacle.
  struct rlimit limit;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 256) GTEST_SKIP() << "hard limit below 256";
  TempDir out;
  Capture err;
  Launch how;
  how.err = err.fd();
  how.filesSoft = 64;
  const int status = waitFor(start(
      toolPath("olaprun"), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2", "-parts", "40"},
      how));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << err.text();
  EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"}));
}

}  // namespace
