// olaprun as a process among others: closed standard streams, being killed
// outright, work folders left by killed runs, the limit on open files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "olaprun_folders.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// 100-base reads cut from a random genome of 5000 bases, about 24x at the
// default count: enough for every stage to have work.
std::string simulatedFastq(uint32_t seed, int reads = 1200) {
  std::mt19937 rng(seed);
  const std::string genome = randomBases(rng, 5000);
  std::string fq;
  for (int i = 0; i < reads; ++i) fq += fastqRecord("read" + std::to_string(i), genome.substr(rng() % (genome.size() - 100), 100));
  return fq;
}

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
  RunOptions how;
  how.stdoutFd = stdoutPipe.writeEnd();
  const RunResult r = runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"}, how);
  EXPECT_EQ(r.status, 1) << describeEnd(r) << "\n" << r.err;
  EXPECT_NE(r.err.find("olaprun: standard output: write failed: Broken pipe; no result written"), std::string::npos)
      << r.err;
  EXPECT_TRUE(out.list().empty());
}

// -paf - into a pipe whose reader is gone (`| head`): one line that says so,
// not the dump's death by SIGPIPE, whether olaprun's caller left SIGPIPE to
// kill (the shell's way) or ignored it (the dump then fails with EPIPE).
TEST(OlaprunProcess, PafToAClosedStandardOutputSaysItWasClosed) {
  TempDir data;
  writeBytes(data.file("reads.fq"), simulatedFastq(2, 300));
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE by default");
    TempDir out;
    Pipe stdoutPipe;
    stdoutPipe.closeReadEnd();
    RunOptions how;
    how.stdoutFd = stdoutPipe.writeEnd();
    const std::vector<std::string> run = {toolPath("olaprun"), "-input", data.file("reads.fq"), "-fpre",
                                          out.path() + "/", "-paf", "-", "-j", "2"};
    std::vector<std::string> args = {"-c", std::string(ignored ? "trap '' PIPE; " : "") + "exec \"$@\"", "sh"};
    args.insert(args.end(), run.begin(), run.end());
    const RunResult r = runProcess("/bin/sh", args, how);
    EXPECT_EQ(r.status, 1) << describeEnd(r) << "\n" << r.err;
    const std::string said =
        "olaprun: standard output was closed before the PAF's end (dump 2/2 stopped); no result written\n";
    ASSERT_GE(r.err.size(), said.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - said.size()), said) << r.err;
    EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
    EXPECT_TRUE(out.list().empty());
  }
}

TEST(OlaprunProcess, ClosedStandardErrorFailsTheRunAndLeavesNothing) {
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(2, 300));
  Pipe stderrPipe;
  stderrPipe.closeReadEnd();
  RunOptions how;
  how.stderrFd = stderrPipe.writeEnd();
  const RunResult r = runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"}, how);
  EXPECT_EQ(r.status, 1) << describeEnd(r);
  EXPECT_EQ(r.out, "");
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
  RunOptions how;
  how.stderrFd = stderrPipe.writeEnd();
  Process olaprun(suite.olaprun(),
                  {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2", "-shards", "2", "-parts", "2"}, how);
  stderrPipe.closeWriteEnd();
  ASSERT_TRUE(eventually([&] { return pids.list().size() == 1; }));
  stderrPipe.closeReadEnd();
  writeBytes(go, "");
  const RunResult r = olaprun.wait();
  EXPECT_EQ(r.status, 1) << describeEnd(r);
  expectAllGone(pids, Gone::WithinAMinute);
  EXPECT_TRUE(out.list().empty());
}

TEST(OlaprunProcess, WorkersEndWithAKilledRunAndTheNextRunRemovesItsFolder) {
  TempDir pids, data, out;
  const SuiteFolder sleepy({{"olapscan", sleepingScan(pids)}});
  writeBytes(data.file("reads.fq"), simulatedFastq(4, 600));
  Process killed(sleepy.olaprun(),
                 {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2", "-shards", "2", "-parts", "2"});
  const bool scanning = eventually([&] { return pids.list().size() == 2; });
  ::kill(killed.pid(), SIGKILL);
  const RunResult killedRun = killed.wait();
  ASSERT_TRUE(scanning) << killedRun.err;
  const std::vector<std::string> left = workFolders(out);
  ASSERT_EQ(left.size(), 1u);
  const std::string folder = out.file(left[0]);
  EXPECT_TRUE(eventually([&] { return processesUsing(folder).empty(); }))
      << processesUsing(folder).size() << " processes still use " << folder;
  expectAllGone(pids, Gone::WithinAMinute);
  // Results the killed run was writing beside their final names go with its
  // folder; a file whose name merely starts alike stays.
  writeBytes(out.file("neighbors_overlaps." + left[0] + ".list"), "draft");
  writeBytes(out.file("overlaps." + left[0] + ".paf.tmp.1.0"), "draft");
  writeBytes(out.file("notes." + left[0] + "x"), "the user's");

  // The next run of that prefix, with the real programs.
  const SuiteFolder suite;
  const RunResult r =
      runProcess(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"});
  ASSERT_EQ(r.status, 0) << describeEnd(r) << "\n" << r.err;
  EXPECT_NE(r.err.find("olaprun: removed the work folder " + out.path() + "/" + left[0] + " ("), std::string::npos)
      << r.err;
  EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "notes." + left[0] + "x", "overlaps.paf",
                                                  "overlaps.summary.txt"}));
}

// A folder of a run still going is not touched; one nobody claims is named
// with the way to remove it, and left alone.
TEST(OlaprunProcess, WorkFoldersInUseOrOfUnknownOriginStay) {
  TempDir pids, data, out;
  const SuiteFolder sleepy({{"olapscan", sleepingScan(pids)}});
  writeBytes(data.file("reads.fq"), simulatedFastq(5, 600));
  Process busy(sleepy.olaprun(),
               {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "1", "-shards", "1"});
  const bool scanning = eventually([&] { return pids.list().size() == 1; });
  const std::vector<std::string> busyFolders = workFolders(out);
  fs::create_directory(out.file("olaprun-work.byhand"));
  writeBytes(out.file("olaprun-work.byhand/notes"), std::string(3000, 'x'));

  const RunResult r = runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"});
  ::kill(busy.pid(), SIGTERM);
  const RunResult busyRun = busy.wait();
  expectAllGone(pids, Gone::WithinAMinute);
  ASSERT_TRUE(scanning) << busyRun.err;
  ASSERT_EQ(busyFolders.size(), 1u);
  ASSERT_EQ(r.status, 0) << describeEnd(r) << "\n" << r.err;
  const std::string byHand = out.file("olaprun-work.byhand");
  EXPECT_NE(r.err.find("olaprun: note: the work folder " + byHand + " (2.9 kB) has no owner record"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("remove it with: rm -rf " + byHand + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(busyFolders[0]), std::string::npos) << r.err;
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
       "olaprun: -parts 40 needs about 112 open files at once (olapscan maps 2 files per part), but the limit is "
       "64: lower -parts or raise the limit (ulimit -n 112)\n"},
      {{"-j", "60", "-parts", "2"},
       "olaprun: -j 60 needs about 92 open files at once (olaprun holds 1 pipe per running program), but the limit "
       "is 64: lower -j or raise the limit (ulimit -n 92)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    TempDir out;
    std::vector<std::string> args = {"-input", data.file("reads.fq"), "-fpre", out.path() + "/"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunOptions how;
    how.openFilesSoft = how.openFilesHard = 64;
    const RunResult r = runTool("olaprun", args, how);
    EXPECT_EQ(r.status, 1) << describeEnd(r);
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(out.list().empty());
  }

  // A low soft limit under a high enough hard one is no obstacle.
  struct rlimit limit;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 256) GTEST_SKIP() << "hard limit below 256";
  TempDir out;
  RunOptions how;
  how.openFilesSoft = 64;
  const RunResult r =
      runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2", "-parts", "40"}, how);
  EXPECT_EQ(r.status, 0) << describeEnd(r) << "\n" << r.err;
  EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"}));
}

}  // namespace
