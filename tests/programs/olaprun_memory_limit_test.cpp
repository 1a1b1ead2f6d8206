// olaprun under a control group's memory limit, as in a Slurm job or a
// container: it plans for what the group leaves, not for the machine.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/cgroup_memory.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

constexpr uint64_t MiB = uint64_t{1} << 20;

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeText(const std::string& path, const std::string& text, std::string& why) {
  std::ofstream out(path);
  out << text;
  out.flush();
  if (out) return true;
  why = path + ": cannot write \"" + text + "\": " + std::strerror(errno);
  return false;
}

// A memory group made for one run below this process's own group, so that
// every limit the tests run under still holds it; removed at the end.
class LimitedGroup {
 public:
  explicit LimitedGroup(uint64_t limit) {
    const std::vector<MemoryCgroup> groups =
        memoryCgroups(fileText("/proc/self/cgroup"), fileText("/proc/self/mountinfo"));
    if (groups.empty()) why_ = "no memory control group is mounted";
    for (const MemoryCgroup& g : groups) {
      std::string why;
      if (tryUnder(g, limit, why)) return;
      why_ += (why_.empty() ? "" : "; ") + why;
    }
  }
  ~LimitedGroup() {
    if (folder_.empty()) return;
    // A group goes once its last process has gone, which may take a moment.
    for (int i = 0; i < 100 && ::rmdir(folder_.c_str()) != 0 && errno == EBUSY; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  LimitedGroup(const LimitedGroup&) = delete;
  LimitedGroup& operator=(const LimitedGroup&) = delete;

  bool made() const { return !folder_.empty(); }
  const std::string& why() const { return why_; }
  // The file a process joins the group through.
  std::string procs() const { return folder_ + "/cgroup.procs"; }

 private:
  bool tryUnder(const MemoryCgroup& g, uint64_t limit, std::string& why) {
    // Only below a group that holds this very process: a folder that only
    // looks like ours could be the top of the hierarchy, outside our limits.
    std::istringstream own(fileText(g.folder + "/cgroup.procs"));
    const std::string pid = std::to_string(::getpid());
    bool holds = false;
    for (std::string line; std::getline(own, line);) holds = holds || line == pid;
    if (!holds) {
      why = g.folder + " does not hold this process";
      return false;
    }
    static std::atomic<unsigned> counter{0};
    const std::string folder = g.folder + "/olapkit-test." + pid + "." + std::to_string(counter++);
    if (::mkdir(folder.c_str(), 0755) != 0) {
      why = folder + ": cannot make a control group: " + std::strerror(errno);
      return false;
    }
    folder_ = folder;
    struct stat st;
    // cgroup v2 gives a child the memory controller only when the parent
    // hands it down, which a group holding processes itself cannot do.
    if (g.v2 && ::stat((folder + "/memory.max").c_str(), &st) != 0 &&
        !writeText(g.folder + "/cgroup.subtree_control", "+memory", why))
      return forget();
    if (!writeText(folder + (g.v2 ? "/memory.max" : "/memory.limit_in_bytes"), std::to_string(limit), why))
      return forget();
    return true;
  }
  bool forget() {
    ::rmdir(folder_.c_str());
    folder_.clear();
    return false;
  }

  std::string folder_;
  std::string why_;
};

// Reads of 100 bases from a random genome of 5000, about 6x.
std::string simulatedFastq(uint32_t seed, int reads) {
  std::mt19937 rng(seed);
  const std::string genome = randomBases(rng, 5000);
  std::string fq;
  for (int i = 0; i < reads; ++i)
    fq += fastqRecord("read" + std::to_string(i), genome.substr(rng() % (genome.size() - 100), 100));
  return fq;
}

// The first line of text that starts with start, without its line end;
// "" when there is none.
std::string lineStarting(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

// The figure before `after` in line, "12.3 MB" and the like, in bytes; -1
// when there is none.
double bytesBefore(const std::string& line, const std::string& after) {
  const size_t end = line.find(after);
  const size_t start = end == std::string::npos ? end : line.rfind(", ", end);
  if (start == std::string::npos) return -1;
  std::istringstream figure(line.substr(start + 2, end - start - 2));
  double v = -1;
  std::string unit;
  if (!(figure >> v >> unit)) return -1;
  return unit == "GB" ? v * (1 << 30) : unit == "MB" ? v * (1 << 20) : unit == "kB" ? v * 1024 : -1;
}

// The in-memory road's budget is 80% of what the group leaves. Each scan
// of table files (no coverage bound: no in-memory road) is planned to take
// well over 64 MiB: under a limit of 128 MiB, half of what the group leaves
// cannot hold one scan of all reads, so the reads are split into ranges
// and the scans run one at a time, whatever the machine has free. The
// results are those of a run without the limit.
TEST(OlaprunMemoryLimit, PlansForWhatTheControlGroupLeaves) {
  const uint64_t limit = 128 * MiB;
  LimitedGroup group(limit);
  if (!group.made()) GTEST_SKIP() << "no memory limit can be set for a run here: " << group.why();
  TempDir data;
  writeBytes(data.file("reads.fq"), simulatedFastq(3, 300));
  auto run = [&](const TempDir& out, const std::string& maxCov, bool limited) {
    std::vector<std::string> args = {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2",
                                     "-max_cov", maxCov};
    if (!limited) return runTool("olaprun", args);
    std::vector<std::string> joined = {"-c", "echo $$ > \"$1\" || exit 126; shift; exec \"$@\"", "sh",
                                       group.procs(), toolPath("olaprun")};
    joined.insert(joined.end(), args.begin(), args.end());
    return runProcess("/bin/sh", joined);
  };
  {
    TempDir plain, limited;
    const RunResult unlimited = run(plain, "auto", false);
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    const RunResult within = run(limited, "auto", true);
    ASSERT_EQ(within.status, 0) << describeEnd(within) << "\n" << within.err;
    const std::string told = lineStarting(within.err, "olaprun: memory: the k-mer table takes about ");
    const std::string words = "within the budget of ";
    const size_t at = told.find(words);
    ASSERT_NE(at, std::string::npos) << within.err;
    const double budget = bytesBefore(", " + told.substr(at + words.size()), ":");
    EXPECT_GT(budget, 0) << told;
    EXPECT_LE(budget, 0.8 * static_cast<double>(limit) + (1 << 20)) << told;
    EXPECT_EQ(readBytes(limited.file("neighbors_overlaps.list")), readBytes(plain.file("neighbors_overlaps.list")));
  }
  TempDir plain, limited;
  const RunResult unlimited = run(plain, "0", false);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  const RunResult ranged = run(limited, "0", true);
  ASSERT_EQ(ranged.status, 0) << describeEnd(ranged) << "\n" << ranged.err;

  // The table goes to files, cut into read ranges.
  const std::string plan = lineStarting(ranged.err, "olaprun: plan: ");
  const std::string parts = " k-mer table parts, ";
  const size_t scans = plan.find(parts);
  ASSERT_NE(scans, std::string::npos) << ranged.err;
  EXPECT_GE(std::stoul(plan.substr(scans + parts.size())), 2u) << plan;
  // Two scans at once would need more than 80% of what is left.
  const std::string fit = lineStarting(ranged.err, "olaprun: scan: 1 at once, not 2: each needs about ");
  ASSERT_NE(fit, "") << ranged.err;
  const double available = bytesBefore(fit, " of memory is available");
  EXPECT_GT(available, 0) << fit;
  EXPECT_LE(available, static_cast<double>(limit)) << fit;
  EXPECT_EQ(readBytes(limited.file("neighbors_overlaps.list")), readBytes(plain.file("neighbors_overlaps.list")));
}

}  // namespace
