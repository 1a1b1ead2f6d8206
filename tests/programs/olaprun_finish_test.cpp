// The end of an olaprun run: the work folder's peak it reports, and a stop
// request that comes once it has said the run is done.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "olaprun_folders.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The figure after "work folder peaked at ", "12.3 MB" and the like, in
// bytes, and half a unit of its last digit; nullopt without one.
struct Shown {
  double bytes;
  double rounding;
};
std::optional<Shown> peakShown(const std::string& err) {
  const std::string start = "olaprun: work folder peaked at ";
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) != 0) continue;
    std::istringstream figure(line.substr(start.size()));
    double v;
    std::string unit;
    if (!(figure >> v >> unit)) return std::nullopt;
    const double scale = unit == "GB" ? double(1 << 30) : unit == "MB" ? double(1 << 20) : 1024.0;
    return Shown{v * scale, 0.05 * scale};
  }
  return std::nullopt;
}

// readpack writes the read file and the names file, and before them the
// texts and the names once more into scratch files that have no name: the
// work folder's peak holds them all. The reads cover a genome of 100,000
// bases about 20 times, so that the k-mer table stays in memory and
// readpack's files are the largest the run has.
TEST(OlaprunFinish, TheWorkFolderPeakHoldsReadpacksScratchFiles) {
  std::mt19937 rng(11);
  const std::string genome = randomBases(rng, 100000);
  std::vector<std::string> reads;
  while (reads.size() < 20000) {
    const size_t length = 80 + rng() % 41;
    std::string r = genome.substr(rng() % (genome.size() - length), length);
    reads.push_back(rng() % 2 ? reverseComplement(r) : r);
  }
  std::string fq;
  uint64_t texts = 0, names = 0;
  for (size_t i = 0; i < reads.size(); ++i) {
    const std::string name = "read" + std::to_string(i);
    fq += fastqRecord(name + " sample", reads[i]);
    texts += reads[i].size() + 1;
    names += name.size() + 1;
  }
  TempDir data;
  writeBytes(data.file("reads.fq"), fq);
  for (const bool revcomp : {true, false}) {
    SCOPED_TRACE(revcomp ? "-revcomp 1" : "-revcomp 0");
    TempDir out;
    const RunResult r = runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2",
                                            "-revcomp", revcomp ? "1" : "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const uint64_t copies = revcomp ? 2 : 1;
    const uint64_t readFile = 8 + 8 * copies * reads.size() + 1 + copies * texts;
    const uint64_t namesFile = copies * names;
    const uint64_t scratch = 1 + texts + names;
    const std::optional<Shown> peak = peakShown(r.err);
    ASSERT_TRUE(peak) << r.err;
    EXPECT_GE(peak->bytes + peak->rounding, double(readFile + namesFile + scratch))
        << r.err << "the read file " << readFile << ", the names " << namesFile << ", the scratch files " << scratch;
  }
}

// A pipe the test fills before olaprun writes to it, so that olaprun's
// report stays in its write until the test reads.
class FullPipe {
 public:
  FullPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) return;
    const int flags = ::fcntl(fds_[1], F_GETFL);
    ::fcntl(fds_[1], F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(fds_[1], block.data(), block.size()) > 0) {
    }
    while (::write(fds_[1], "x", 1) > 0) {
    }
    ::fcntl(fds_[1], F_SETFL, flags);
  }
  ~FullPipe() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  int writeEnd() const { return fds_[1]; }
  void closeWriteEnd() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Everything after what the test put in, to the end.
  std::string drain() {
    std::string all;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds_[0], buf, sizeof buf)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      all.append(buf, static_cast<size_t>(n));
    }
    const size_t filler = all.find_first_not_of('x');
    return filler == std::string::npos ? std::string() : all.substr(filler);
  }

 private:
  int fds_[2] = {-1, -1};
};

// Whether the process is in a write to its standard output (the report,
// here), as /proc says; nullopt when /proc does not say.
std::optional<bool> writingToStandardOutput(pid_t pid) {
  // "running", or the call's number and its arguments, the descriptor first.
#if defined(__x86_64__)
  const std::string call = fileText("/proc/" + std::to_string(pid) + "/syscall");
  if (!call.empty()) return call.rfind("1 0x1 ", 0) == 0;
#elif defined(__aarch64__)
  const std::string call = fileText("/proc/" + std::to_string(pid) + "/syscall");
  if (!call.empty()) return call.rfind("64 0x1 ", 0) == 0;
#endif
  const std::string wchan = fileText("/proc/" + std::to_string(pid) + "/wchan");
  if (!wchan.empty()) return wchan == "pipe_write";
  return std::nullopt;
}

// A stop signal that comes after olaprun's last look for one, while it
// writes the report, must not end the run by the signal once the results
// are in place: the run has succeeded. The report's write is held by a full
// standard output until the signal is sent.
TEST(OlaprunFinish, AStopSignalDuringTheReportLeavesASuccess) {
  TempDir data;
  std::string fq;
  const std::vector<std::string> reads = randomReads(12, 200, 100, 100);
  for (size_t i = 0; i < reads.size(); ++i) fq += fastqRecord(std::string("read") += std::to_string(i), reads[i]);
  writeBytes(data.file("reads.fq"), fq);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir out;
    FullPipe stdoutPipe;
    ASSERT_GE(stdoutPipe.writeEnd(), 0);
    RunOptions how;
    how.stdoutFd = stdoutPipe.writeEnd();
    Process olaprun(toolPath("olaprun"), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"},
                    how);
    stdoutPipe.closeWriteEnd();
    ASSERT_GT(olaprun.pid(), 0);
    std::optional<bool> writing;
    ASSERT_TRUE(eventually([&] {
      writing = writingToStandardOutput(olaprun.pid());
      return !writing || *writing;
    })) << olaprun.errSoFar();
    if (!writing) GTEST_SKIP() << "/proc does not say what a process waits in";
    ASSERT_EQ(::kill(olaprun.pid(), sig), 0);
    const std::string report = stdoutPipe.drain();
    const RunResult run = olaprun.wait();
    EXPECT_EQ(run.status, 0) << describeEnd(run) << "\n" << run.err;
    EXPECT_EQ(report.rfind("olaprun finished in ", 0), 0u) << report;
    EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"}));
  }
}

}  // namespace
