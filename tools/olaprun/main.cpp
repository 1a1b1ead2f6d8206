// olaprun: one command from FASTA/FASTQ files to the neighbor list file of
// all reads, its PAF and a summary. It runs the suite's programs, found
// beside its own executable, as separate processes, several side by side.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "failure.h"
#include "file_limit.h"
#include "list_join.h"
#include "memory_budget.h"
#include "mmap_reads.h"
#include "option_table.h"
#include "output_file.h"
#include "pair_key_union.h"
#include "program_main.h"
#include "shard_plan.h"
#include "stage_progress.h"
#include "stderr_text.h"
#include "work_owner.h"
#include "workers.h"

namespace {

const char kUsageHead[] =
    "olaprun: finds the overlapping reads of FASTA/FASTQ files in one command\n"
    "\n"
    "Usage: olaprun -input FILE [-input FILE ...] -fpre PREFIX [-fsuf SUFFIX]\n"
    "               [-K N] [-h N] [-e X] [-max_cov auto|N] [-revcomp 1]\n"
    "               [-j N] [-parts N] [-shards N] [-merges N] [-keep 1]\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "Steps: readpack; kmerbuild over the read parts, side by side; kmerfuse of\n"
    "their pairs (none for one part); the plan of olapplan (max_cov, scan shards\n"
    "of about equal work, merge ranges); olapscan per shard and then olapfuse\n"
    "per read range, up to j at once; the merged lists joined in read order;\n"
    "olapdump -format summary of the joined list and, side by side with it,\n"
    "-format paf of each merged list, the PAF texts joined in read order (the\n"
    "same text as one dump of the joined list). The result equals running these\n"
    "programs by hand with the same ranges. The programs are taken from\n"
    "olaprun's own folder, never from PATH.\n"
    "\n"
    "Intermediate files go to a work folder PREFIX + \"olaprun-work.XXXXXX\",\n"
    "removed at the end unless -keep 1; each intermediate is deleted once used.\n"
    "Note that every scan shard's list can hold most of the pairs again (a pair\n"
    "shares k-mers in many shards), so more shards cost disk and merge time, and\n"
    "that every running olapscan holds the neighbor lists of all reads: olaprun\n"
    "estimates that memory from the coverage and runs only as many scans (and\n"
    "k-mer builds and merges) at once as fit into 80% of the available memory.\n"
    "How many run at once never changes the results.\n"
    "Progress goes to standard error, one line per finished program; during the\n"
    "scans one line every few seconds with the k-mers walked by all shards; the\n"
    "programs' warnings as they come. What the list leaves out is said after the\n"
    "plan (reads whose every k-mer the coverage filter skips get no neighbor)\n"
    "and after the scans (overlapping pairs not stored: offset or mismatch count\n"
    "beyond the list format), and again in the summary. At the end the result\n"
    "names and the summary go to standard output (before the results are moved\n"
    "into place: a report that cannot be written fails the run).\n"
    "\n"
    "When a program fails, the others are stopped, its step, command and\n"
    "message are reported, the work folder is removed and no result appears;\n"
    "the same on SIGINT, SIGTERM or SIGHUP, and when standard output or error\n"
    "cannot be written (a closed pipe). The results appear together, only\n"
    "when every step succeeded. The programs end with olaprun even when it is\n"
    "killed outright (kill -9); its work folder then stays behind, and the next\n"
    "olaprun with the same PREFIX removes it, saying so (a folder of PREFIX that\n"
    "it cannot prove abandoned, one kept with -keep 1 say, is only named, with\n"
    "the command that removes it).\n"
    "\n"
    "kmerfuse holds 2 files per part open and olapfuse 1 per shard: olaprun\n"
    "raises its limit on open files to the hard limit (ulimit -Hn) and, when\n"
    "-parts, -shards or -j still need more, refuses the run before any work.\n"
    "\n"
    "Option words are this program's own: any other word is refused.\n";

// How often each scan says how far it is, and how often olaprun sums that
// up for the user.
constexpr int kScanProgressSeconds = 2;
constexpr double kStageProgressSeconds = 5.0;

const char* const kPrograms[] = {"readpack", "kmerbuild", "kmerfuse", "olapscan", "olapfuse", "olapdump"};

struct Settings {
  std::vector<std::string> inputs;
  std::string fpre;
  std::string fsuf = "overlaps";
  // Passed to the programs as given, so that they read exactly the value
  // the user wrote.
  std::string K = "20", h = "40", e = "0.1";
  int max_cov = -1;  // automatic
  bool revcomp = false;
  bool keep = false;
  unsigned j = 1, parts = 0, shards = 0, merges = 0;
};

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The words as the user gives them; Settings is made from them.
struct RunOptions {
  std::vector<std::string> inputs;
  std::string fpre;
  std::string fsuf = "overlaps";
  unsigned K = 20, h = 40;
  float e = 0.1f;
  int max_cov = -1;  // automatic
  bool revcomp = false;
  bool keep = false;
  unsigned j = 0, parts = 0, shards = 0, merges = 0;  // 0: the default below
};

OptionTable optionTable(RunOptions& o) {
  OptionTable t;
  t.texts("-input", &o.inputs)
      .shows("FILE", "FASTA or FASTQ, plain or gzip; repeat for several (readpack)");
  t.text("-fpre", &o.fpre)
      .shows("PREFIX",
             "the results are PREFIX + \"neighbors_\" + SUFFIX + \".list\" (the neighbor list "
             "file), PREFIX + SUFFIX + \".paf\" and PREFIX + SUFFIX + \".summary.txt\"; -fpre "
             "out/ gives out/neighbors_overlaps.list, out/overlaps.paf and "
             "out/overlaps.summary.txt. The folder must exist.");
  t.text("-fsuf", &o.fsuf).shows("SUFFIX", "the suffix of the result names");
  t.whole("-K", &o.K, 1, 1024).shows("N", "k-mer length");
  t.whole("-h", &o.h, 1, INT_MAX).shows("N", "minimum overlap in bases");
  t.decimal("-e", &o.e, 0, 1).shows("X", "largest fraction of mismatching bases in an overlap");
  t.whole("-max_cov", &o.max_cov, 0, INT_MAX / 3)
      .orWord("auto", -1)
      .shows("N|auto",
             "olapscan skips k-mers with 3*N or more occurrences; 0: none; \"auto\": N is the "
             "coverage peak of the k-mer counts (see olapplan --help); the choice is printed");
  t.flag("-revcomp", &o.revcomp)
      .shows("0|1", "also overlap reads of opposite strands (reverse complements); 1, true, yes or on turn it on");
  t.whole("-j", &o.j, 1, 4096)
      .shows("N", "programs running at once; fewer when the free memory would not hold them (a line says so)")
      .defaultIs("the usable cores");
  t.whole("-parts", &o.parts, 1, 4096).shows("N", "kmerbuild runs over read ranges").defaultIs("j");
  t.whole("-shards", &o.shards, 1, 4096).shows("N", "olapscan runs over hash-id ranges").defaultIs("j");
  t.whole("-merges", &o.merges, 1, 4096).shows("N", "olapfuse runs over read ranges").defaultIs("j");
  t.flag("-keep", &o.keep).shows("0|1", "keep the work folder with every intermediate file");
  return t;
}

Settings parseSettings(int argc, char** argv) {
  RunOptions o;
  OptionTable table = optionTable(o);
  table.parse(argc, argv);
  if (o.inputs.empty()) throw UsageError("missing -input (a FASTA or FASTQ file)");
  if (o.fpre.empty()) throw UsageError("missing -fpre (the prefix of the result names)");
  if (o.fsuf.find('/') != std::string::npos)
    throw UsageError("-fsuf: a suffix cannot name a folder (\"" + o.fsuf + "\")");
  Settings s;
  s.inputs = o.inputs;
  s.fpre = o.fpre;
  s.fsuf = o.fsuf;
  s.K = std::to_string(o.K);
  s.h = std::to_string(o.h);
  // Passed on as written, so that the programs read exactly the user's value.
  if (table.given("-e")) s.e = table.value("-e");
  s.max_cov = o.max_cov;
  s.revcomp = o.revcomp;
  s.keep = o.keep;
  s.j = o.j ? o.j : usableCores();
  s.parts = o.parts ? o.parts : s.j;
  s.shards = o.shards ? o.shards : s.j;
  s.merges = o.merges ? o.merges : s.j;
  return s;
}

// The folder of olaprun's own executable, where the other programs are.
std::string ownFolder() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Failure("/proc/self/exe: cannot find olaprun's own folder: " + ec.message());
  return self.parent_path().string();
}

void requirePrograms(const std::string& folder) {
  std::string missing;
  for (const char* name : kPrograms) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
      missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  if (!missing.empty())
    throw Failure("missing program(s) " + missing + " in " + folder +
                  " (olaprun runs the suite's programs from its own folder)");
}

std::string humanBytes(uint64_t n) {
  char buf[32];
  if (n >= (1ULL << 30))
    std::snprintf(buf, sizeof buf, "%.1f GB", n / double(1ULL << 30));
  else if (n >= (1ULL << 20))
    std::snprintf(buf, sizeof buf, "%.1f MB", n / double(1ULL << 20));
  else
    std::snprintf(buf, sizeof buf, "%.1f kB", n / 1024.0);
  return buf;
}

class WorkFolder {
 public:
  WorkFolder(const std::string& prefix, bool keep) : keep_(keep) {
    std::string pattern = prefix + "olaprun-work.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
      throw Failure(pattern + ": cannot create the work folder: " + std::strerror(errno));
    dir_ = name.data();
    try {
      // First, so that a later run can tell this folder from an abandoned one.
      recordOwner(dir_, keep);
      if (::mkdir(file("logs").c_str(), 0777) != 0)
        throw Failure(file("logs") + ": cannot create folder: " + std::strerror(errno));
    } catch (...) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      throw;
    }
  }
  ~WorkFolder() {
    if (keep_) {
      // Kept for the user: no later run may take it for an abandoned one.
      forgetOwner(dir_);
      std::fprintf(stderr, "olaprun: work folder kept: %s\n", dir_.c_str());
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    if (ec)
      std::fprintf(stderr, "olaprun: warning: could not remove the work folder %s: %s\n",
                   dir_.c_str(), ec.message().c_str());
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  // The prefix that puts a program's outputs into the folder.
  std::string prefix() const { return dir_ + "/"; }
  // Deletes an intermediate once it has been used, unless all are kept.
  void drop(const std::string& name) const {
    if (!keep_) ::unlink(file(name).c_str());
  }
  uint64_t bytes() const {
    uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code sizeEc;
      if (it->is_regular_file(sizeEc)) {
        uint64_t size = it->file_size(sizeEc);
        if (!sizeEc) total += size;
      }
    }
    return total;
  }

 private:
  std::string dir_;
  bool keep_;
};

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  double elapsed() const { return seconds(start_); }
  double stageElapsed() const { return seconds(stage_); }
  void begin() { stage_ = Clock::now(); }
  void done(const std::string& stage, size_t k, size_t n) const {
    line(stage + " " + std::to_string(k) + "/" + std::to_string(n) + " done, " + fixed(elapsed()) + " s");
  }
  // The end of a stage, with the work folder's size at that moment (its
  // inputs are still there, so the largest of these is the peak).
  void end(const std::string& stage, uint64_t workBytes) {
    peak_ = std::max(peak_, workBytes);
    line(stage + " finished in " + fixed(seconds(stage_)) + " s, work folder " + humanBytes(workBytes));
  }
  uint64_t peak() const { return peak_; }
  static void line(const std::string& text) { writeToStderr("olaprun: " + text + "\n"); }
  static std::string fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
  }

 private:
  static double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }
  Clock::time_point start_ = Clock::now();
  Clock::time_point stage_ = Clock::now();
  uint64_t peak_ = 0;
};

class Pipeline {
 public:
  Pipeline(const Settings& s, const std::string& bin, const StopSignals& signals)
      : s_(s), bin_(bin), signals_(signals), work_(s.fpre, s.keep), workers_(signals) {}

  void run();

 private:
  std::string program(const char* name) const { return bin_ + "/" + name; }
  Job job(const std::string& stage, size_t i, size_t n, std::vector<std::string> args) const {
    Job j;
    j.step = n > 1 ? stage + " " + std::to_string(i + 1) + "/" + std::to_string(n) : stage;
    j.args = std::move(args);
    j.log = work_.file("logs/" + stage + "-" + std::to_string(i) + ".log");
    return j;
  }
  // How many of a stage's jobs run at once: up to `wanted`, as far as the
  // free memory goes.
  unsigned fit(const std::string& name, unsigned wanted, size_t jobs, uint64_t shared, uint64_t perJob) const {
    wanted = static_cast<unsigned>(std::min<size_t>(wanted, std::max<size_t>(jobs, 1)));
    const uint64_t available = availableMemory();
    const unsigned n = workersThatFit(wanted, available, shared, perJob);
    if (n < wanted)
      Progress::line(name + ": " + std::to_string(n) + " at once, not " + std::to_string(wanted) +
                     ": each needs about " + humanBytes(perJob) + ", " + humanBytes(available) +
                     " of memory is available");
    return n;
  }
  uint64_t fileSize(const std::string& name) const {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(work_.file(name), ec);
    return ec ? 0 : size;
  }
  void stage(const std::string& name, const std::vector<Job>& jobs, unsigned parallel) {
    progress_.begin();
    workers_.run(jobs, parallel, [&](size_t k, size_t) { progress_.done(name, k, jobs.size()); });
    progress_.end(name, work_.bytes());
  }
  uint64_t readpack();
  void buildKmers(uint64_t nRead);
  ShardPlan plan(uint64_t nRead);
  void scan(const ShardPlan& plan);
  std::string unstoredFile(size_t shard) const {
    return work_.file("unstored_scan" + std::to_string(shard) + ".keys");
  }
  void merge(const ShardPlan& plan);
  void join(const ShardPlan& plan, uint64_t nRead);
  void dump(const ShardPlan& plan);
  std::vector<std::string> resultNames() const;
  void checkResultNames() const;
  void publish();

  const Settings& s_;
  const std::string bin_;
  const StopSignals& signals_;
  double meanLength_ = 0;        // of the reads, for memory estimates
  uint32_t coveragePeak_ = 0;    // of the k-mer counts, 0 if none
  Progress progress_;
  WorkFolder work_;
  Workers workers_;
};

uint64_t Pipeline::readpack() {
  std::vector<std::string> args{program("readpack")};
  bool stdinUsed = false;
  for (const std::string& in : s_.inputs) {
    args.insert(args.end(), {"-input", in});
    // Names of standard input too: readpack reads it through them.
    stdinUsed = stdinUsed || in == "-" || in == "/dev/stdin" || in == "/dev/fd/0" || in == "/proc/self/fd/0";
  }
  args.insert(args.end(), {"-fpre", work_.prefix()});
  if (s_.revcomp) args.insert(args.end(), {"-revcomp", "1"});
  Job j = job("readpack", 0, 1, args);
  j.inheritStdin = stdinUsed;
  stage("readpack", {j}, 1);
  const MMAPReads reads(work_.file("reads.bin").c_str());
  const uint64_t nRead = reads.nRead;
  if (nRead == 0) throw Failure(work_.file("reads.bin") + ": readpack wrote no read");
  meanLength_ = reads.meanLength();
  Progress::line(std::to_string(nRead) + " reads" +
                 (s_.revcomp ? " (half of them reverse complements)" : ""));
  return nRead;
}

void Pipeline::buildKmers(uint64_t nRead) {
  const std::vector<IdRange> parts = equalRanges(nRead, s_.parts);
  auto part = [&](size_t i) { return parts.size() == 1 ? std::string("kmers") : "kmers_part" + std::to_string(i); };
  std::vector<Job> jobs;
  for (size_t i = 0; i < parts.size(); ++i)
    jobs.push_back(job("kmerbuild", i, parts.size(),
                       {program("kmerbuild"), "-read", work_.file("reads.bin"), "-K", s_.K, "-st",
                        std::to_string(parts[i].st), "-ed", std::to_string(parts[i].ed), "-fpre",
                        work_.prefix(), "-fsuf", part(i)}));
  // About 16 bytes per k-mer occurrence of a part, with room to spare.
  const uint64_t perPart = static_cast<uint64_t>(20.0 * (double(nRead) / parts.size()) *
                                                 std::max(0.0, meanLength_ - std::stoi(s_.K) + 1));
  stage("kmerbuild", jobs, fit("kmerbuild", s_.j, jobs.size(), fileSize("reads.bin"), perPart));
  // One part is already the whole table.
  if (parts.size() == 1) return;
  std::vector<std::string> args{program("kmerfuse")};
  for (size_t i = 0; i < parts.size(); ++i)
    args.insert(args.end(), {"-input", work_.file(part(i) + ".hash"), "-input", work_.file(part(i) + ".index")});
  args.insert(args.end(), {"-fpre", work_.prefix(), "-fsuf", "kmers"});
  stage("kmerfuse", {job("kmerfuse", 0, 1, args)}, 1);
  for (size_t i = 0; i < parts.size(); ++i) {
    work_.drop(part(i) + ".hash");
    work_.drop(part(i) + ".index");
  }
}

ShardPlan Pipeline::plan(uint64_t nRead) {
  progress_.begin();
  const KmerCounts counts =
      readKmerCounts(work_.file("kmers.hash").c_str(), work_.file("kmers.index").c_str());
  ShardPlan plan = makeRunPlan(work_.file("kmers.hash").c_str(), counts, nRead, s_.max_cov, s_.shards, s_.merges);
  coveragePeak_ = plan.autoCov ? plan.coverage.peak : autoMaxCov(countHistogram(counts)).peak;
  OutputFile out(work_.file("plan.txt"));
  const std::string text = formatPlan(plan);
  out.write(text.data(), text.size());
  out.commit();
  std::string cov = "max_cov " + std::to_string(plan.max_cov);
  if (plan.autoCov && plan.coverage.peak > 0)
    cov += " (automatic: coverage peak at " + std::to_string(plan.coverage.peak) +
           " occurrences; k-mers with " + std::to_string(3ULL * plan.max_cov) +
           " or more occurrences are skipped)";
  else if (plan.autoCov)
    cov += " (automatic: no coverage peak in the k-mer counts; no k-mer is skipped)";
  else if (plan.max_cov == 0)
    cov += " (no k-mer is skipped)";
  Progress::line("plan: " + std::to_string(plan.kmers) + " k-mers, " + cov + ", " +
                 std::to_string(plan.scans.size()) + " scan shards, " +
                 std::to_string(plan.merges.size()) + " merge ranges");
  if (plan.max_cov > 0)
    Progress::line("coverage filter: skips " + std::to_string(plan.skipped.kmers) + " k-mers (" +
                   std::to_string(plan.skipped.occurrences) + " occurrences); " +
                   std::to_string(plan.skipped.reads.value_or(0)) + " of the " + std::to_string(plan.reads) +
                   " reads occur only in skipped k-mers and get no neighbors");
  progress_.end("plan", work_.bytes());
  signals_.poll();
  return plan;
}

void Pipeline::scan(const ShardPlan& plan) {
  std::vector<Job> jobs;
  const size_t n = plan.scans.size();
  for (size_t i = 0; i < n; ++i)
    jobs.push_back(job("scan", i, n,
                       {program("olapscan"), "-input", work_.file("kmers.hash"), "-input",
                        work_.file("kmers.index"), "-read", work_.file("reads.bin"), "-ihash_st",
                        std::to_string(plan.scans[i].st), "-ihash_ed", std::to_string(plan.scans[i].ed),
                        "-K", s_.K, "-h", s_.h, "-e", s_.e, "-max_cov", std::to_string(plan.max_cov),
                        "-fpre", work_.prefix(), "-fsuf", "scan" + std::to_string(i), "-progress",
                        std::to_string(kScanProgressSeconds), "-unstored", unstoredFile(i)}));
  if (jobs.empty()) Progress::line("scan: the k-mer table is empty, nothing to scan");
  const uint64_t shared = fileSize("kmers.hash") + fileSize("kmers.index") + fileSize("reads.bin");
  const uint64_t nRead = plan.reads;
  const unsigned parallel = fit("scan", s_.j, jobs.size(), shared,
                                scanMemory(nRead, meanLength_, coveragePeak_, std::stoi(s_.K), std::stoi(s_.h)));
  // A scan stage can run for minutes: the shards' own progress lines are
  // summed into one line every few seconds.
  std::vector<uint64_t> ranges;
  for (const IdRange& r : plan.scans) ranges.push_back(r.ed - r.st);
  StageProgress walked(ranges, kStageProgressSeconds);
  auto report = [&] {
    if (walked.due(progress_.stageElapsed()))
      Progress::line("scan: " + walked.text() + " walked, " + Progress::fixed(progress_.elapsed()) + " s");
  };
  progress_.begin();
  workers_.run(
      jobs, parallel,
      [&](size_t k, size_t job) {
        walked.finished(job);
        progress_.done("scan", k, jobs.size());
      },
      [&](size_t job, RangeProgress p) {
        walked.update(job, p.done);
        report();
      });
  progress_.end("scan", work_.bytes());
  work_.drop("kmers.hash");
  work_.drop("kmers.index");
  if (jobs.empty()) return;
  std::vector<std::string> unstored;
  for (size_t i = 0; i < n; ++i) unstored.push_back(unstoredFile(i));
  Progress::line("scan: " + std::to_string(countDistinctPairKeys(unstored, nRead)) +
                 " overlapping pairs not stored (their offset or mismatch count does not fit the list format)");
}

void Pipeline::merge(const ShardPlan& plan) {
  std::vector<Job> jobs;
  const size_t n = plan.merges.size();
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::string> args{program("olapfuse"), "-read", work_.file("reads.bin")};
    for (size_t k = 0; k < plan.scans.size(); ++k)
      args.insert(args.end(), {"-input", work_.file("neighbors_scan" + std::to_string(k) + ".list")});
    args.insert(args.end(), {"-st", std::to_string(plan.merges[i].st), "-ed",
                             std::to_string(plan.merges[i].ed), "-fpre", work_.prefix(), "-fsuf",
                             "merge" + std::to_string(i)});
    jobs.push_back(job("merge", i, n, args));
  }
  const double neighbors = neighborsPerRead(meanLength_, coveragePeak_, std::stoi(s_.K), std::stoi(s_.h));
  stage("merge", jobs,
        fit("merge", s_.j, jobs.size(), fileSize("reads.bin"),
            mergeMemory(static_cast<unsigned>(plan.scans.size()), neighbors)));
  for (size_t k = 0; k < plan.scans.size(); ++k)
    work_.drop("neighbors_scan" + std::to_string(k) + ".list");
}

void Pipeline::join(const ShardPlan& plan, uint64_t nRead) {
  progress_.begin();
  std::vector<ListPiece> pieces;
  for (size_t i = 0; i < plan.merges.size(); ++i)
    pieces.push_back({work_.file("neighbors_merge" + std::to_string(i) + ".list"), plan.merges[i]});
  OutputFile out(work_.file("result.list"));
  joinLists(pieces, nRead, out, [this] { signals_.poll(); });
  out.commit();
  progress_.end("join", work_.bytes());
}

// PAF lines are made read by read, so each merge range's list is dumped on
// its own, side by side, and the pieces are joined in range order; the
// summary needs the whole list.
void Pipeline::dump(const ShardPlan& plan) {
  auto args = [&](const std::string& list, const char* format, const std::string& out) {
    std::vector<std::string> a{program("olapdump"), "-input", work_.file(list), "-read",
                               work_.file("reads.bin"), "-names", work_.file("reads.names")};
    if (s_.revcomp) a.insert(a.end(), {"-revcomp", "1"});
    a.insert(a.end(), {"-format", format, "-o", work_.file(out)});
    return a;
  };
  const size_t n = plan.merges.size();
  std::vector<Job> jobs;
  // The summary also says what the list leaves out: the plan's coverage
  // filter figures and the pairs the scans could not store.
  std::vector<std::string> summary = args("result.list", "summary", "result.summary.txt");
  summary.insert(summary.end(), {"-plan", work_.file("plan.txt")});
  for (size_t i = 0; i < plan.scans.size(); ++i) summary.insert(summary.end(), {"-unstored", unstoredFile(i)});
  jobs.push_back(job("dump", 0, n + 1, summary));
  for (size_t i = 0; i < n; ++i)
    jobs.push_back(job("dump", i + 1, n + 1,
                       args("neighbors_merge" + std::to_string(i) + ".list", "paf",
                            "result" + std::to_string(i) + ".paf")));
  // Each holds the read lengths and the line starts of the names file.
  const uint64_t perJob = 16 * plan.reads + (4ULL << 20);
  progress_.begin();
  workers_.run(jobs, fit("dump", s_.j, jobs.size(), fileSize("reads.bin") + fileSize("reads.names"), perJob),
               [&](size_t k, size_t) { progress_.done("dump", k, jobs.size()); });
  OutputFile out(work_.file("result.paf"));
  std::vector<char> buf(4 << 20);
  for (size_t i = 0; i < n; ++i) {
    const std::string piece = work_.file("result" + std::to_string(i) + ".paf");
    std::ifstream in(piece, std::ios::binary);
    if (!in) throw Failure(piece + ": cannot open: " + std::strerror(errno));
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      out.write(buf.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw Failure(piece + ": read failed");
    in.close();
    // Gone once copied, so the pieces and the whole PAF take the room of
    // about one PAF on the disk.
    work_.drop("result" + std::to_string(i) + ".paf");
    signals_.poll();
  }
  out.commit();
  progress_.end("dump", work_.bytes());
  for (size_t i = 0; i < n; ++i) work_.drop("neighbors_merge" + std::to_string(i) + ".list");
  for (size_t i = 0; i < plan.scans.size(); ++i) work_.drop("unstored_scan" + std::to_string(i) + ".keys");
}

std::vector<std::string> Pipeline::resultNames() const {
  return {s_.fpre + "neighbors_" + s_.fsuf + ".list", s_.fpre + s_.fsuf + ".paf",
          s_.fpre + s_.fsuf + ".summary.txt"};
}

// A rename would put a result in the place of a folder, a device or a pipe
// (for root, /dev/null itself): such a name is refused, before the work and
// again before the results move.
void Pipeline::checkResultNames() const {
  for (const std::string& name : resultNames()) {
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw Failure(name + ": cannot move the result into place: it exists and is not a regular file");
  }
}

void Pipeline::publish() {
  signals_.poll();
  const std::string list = s_.fpre + "neighbors_" + s_.fsuf + ".list";
  const std::string paf = s_.fpre + s_.fsuf + ".paf";
  const std::string summary = s_.fpre + s_.fsuf + ".summary.txt";

  const std::pair<std::string, std::string> moves[] = {
      {work_.file("result.summary.txt"), summary}, {work_.file("result.paf"), paf},
      {work_.file("result.list"), list}};
  checkResultNames();
  // The report goes out before the results move into place: a report that
  // cannot be written (a full device, a closed standard output) is a failed
  // step like any other, and leaves no result.
  std::ifstream in(work_.file("result.summary.txt"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("olaprun finished in %s s; results:\n  neighbor list  %s\n  PAF            %s\n"
              "  summary        %s\n\n%s",
              Progress::fixed(progress_.elapsed()).c_str(), list.c_str(), paf.c_str(),
              summary.c_str(), text.c_str());
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw Failure(std::string("standard output: write failed: ") +
                  (errno ? std::strerror(errno) : "unknown error") + "; no result written");
  std::vector<std::string> placed;
  for (const auto& [from, to] : moves) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      const int err = errno;
      // All results or none.
      for (const std::string& p : placed) std::remove(p.c_str());
      throw Failure(to + ": cannot move the result into place: " + std::strerror(err));
    }
    placed.push_back(to);
  }
}

void Pipeline::run() {
  checkResultNames();
  Progress::line("work folder " + work_.file(""));
  const uint64_t nRead = readpack();
  buildKmers(nRead);
  const ShardPlan p = plan(nRead);
  scan(p);
  merge(p);
  join(p, nRead);
  dump(p);
  Progress::line("work folder peaked at " + humanBytes(progress_.peak()));
  publish();
}

// One line for each work folder of the prefix that an earlier run left
// behind: a run killed outright cannot remove its own.
void reportLeftWorkFolders(const std::string& prefix) {
  for (const LeftFolder& f : clearLeftWorkFolders(prefix)) {
    const std::string what = f.path + " (" + humanBytes(f.bytes) + ")";
    const std::string removal = "remove it with: rm -rf " + commandText({f.path});
    const std::string pid = std::to_string(f.pid);
    switch (f.state) {
      case LeftFolder::State::Removed:
        Progress::line("removed the work folder " + what + " of an earlier run: its process " + pid +
                       " has ended without removing it");
        break;
      case LeftFolder::State::NotRemoved:
        Progress::line("warning: the work folder " + what + " of an earlier run (process " + pid +
                       ", ended) could not be removed: " + f.error + "; " + removal);
        break;
      case LeftFolder::State::Kept:
        Progress::line("note: the work folder " + what + " of an earlier run with -keep 1 was left by its process " +
                       pid + ", which ended before finishing; " + removal);
        break;
      case LeftFolder::State::OtherHost:
        Progress::line("note: the work folder " + what + " belongs to a run on host " + f.host +
                       "; once that run is over, " + removal);
        break;
      case LeftFolder::State::Unclaimed:
        Progress::line("note: the work folder " + what +
                       " has no owner record (kept with -keep 1, or left by an older olaprun); "
                       "unless a run is using it, " + removal);
        break;
    }
  }
}

int body(int argc, char** argv) {
  // First, so that a stop request is never lost.
  StopSignals signals;
  try {
    const Settings settings = parseSettings(argc, argv);
    ensureOpenFileLimit({settings.parts, settings.shards, settings.j});
    const std::string bin = ownFolder();
    requirePrograms(bin);
    reportLeftWorkFolders(settings.fpre);
    Pipeline(settings, bin, signals).run();
    return 0;
  } catch (const Stopped& stop) {
    std::fprintf(stderr, "olaprun: %s; workers stopped, no result written\n", stop.what());
    std::fflush(stderr);
    // End the way the signal would have ended us, so a calling shell knows.
    std::signal(stop.sig, SIG_DFL);
    std::raise(stop.sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, stop.sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("olaprun", usage.c_str(), argc, argv, body);
}
