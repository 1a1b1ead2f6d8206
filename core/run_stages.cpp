/*
 * Builds the command lines of a run's stages as lists of arguments and starts none of them. File
 * names tie the stages together: what one command writes under its -fpre and -fsuf must be what a
 * later one is given as input, so the naming methods serve both sides. Where a stage is split,
 * there is one command per range, and dump() puts the summary in front of those.
 */
#include "run_stages.h"

#include <utility>

RunStages::RunStages(const RunSettings& settings, std::string bin, std::string work)
    : s_(settings), bin_(std::move(bin)), work_(std::move(work)) {}

Command RunStages::readpack() const {
  Command args{program("readpack")};
  for (const std::string& in : s_.inputs) args.insert(args.end(), {"-input", in});
  args.insert(args.end(), {"-fpre", file("")});
  if (s_.revcomp) args.insert(args.end(), {"-revcomp", "1"});
  return args;
}

bool RunStages::readsStandardInput() const {
  // Compared as text: one input with any of these four spellings is enough.
  for (const std::string& in : s_.inputs)
    if (in == "-" || in == "/dev/stdin" || in == "/dev/fd/0" || in == "/proc/self/fd/0") return true;
  return false;
}

std::vector<IdRange> RunStages::kmerParts(uint64_t nRead) const { return equalRanges(nRead, s_.parts); }

std::string RunStages::partName(size_t i, size_t n) {
  // A single part takes the plain name, the same suffix kmerfuse is given for its output, so the
  // scans can ask for kmers.hash and kmers.index either way. Three parts are kmers_part0 to
  // kmers_part2.
  return n == 1 ? std::string("kmers") : "kmers_part" + std::to_string(i);
}

std::vector<Command> RunStages::kmerbuild(uint64_t nRead) const {
  const std::vector<IdRange> parts = kmerParts(nRead);
  std::vector<Command> commands;
  for (size_t i = 0; i < parts.size(); ++i)
    commands.push_back({program("kmerbuild"), "-read", file("reads.bin"), "-K", s_.K, "-st",
                        std::to_string(parts[i].st), "-ed", std::to_string(parts[i].ed), "-fpre", file(""),
                        "-fsuf", partName(i, parts.size())});
  return commands;
}

Command RunStages::kmerfuse(size_t parts) const {
  // One part needs no joining; the empty command stands for "no such step" and must not be run.
  if (parts <= 1) return {};
  Command args{program("kmerfuse")};
  for (size_t i = 0; i < parts; ++i)
    args.insert(args.end(), {"-input", file(partName(i, parts) + ".hash"), "-input",
                             file(partName(i, parts) + ".index")});
  args.insert(args.end(), {"-fpre", file(""), "-fsuf", "kmers"});
  return args;
}

std::string RunStages::scanList(size_t shard) const {
  return file("neighbors_scan" + std::to_string(shard) + ".list");
}

std::string RunStages::unstoredFile(size_t shard) const {
  return file("unstored_scan" + std::to_string(shard) + ".keys");
}

std::vector<Command> RunStages::scan(const ShardPlan& plan) const {
  std::vector<Command> commands;
  // The suffix of shard 0, scan0, has to agree with scanList(0), neighbors_scan0.list, which
  // merge() reads; change both together.
  for (size_t i = 0; i < plan.scans.size(); ++i)
    commands.push_back({program("olapscan"), "-input", file("kmers.hash"), "-input", file("kmers.index"),
                        "-read", file("reads.bin"), "-ihash_st", std::to_string(plan.scans[i].st),
                        "-ihash_ed", std::to_string(plan.scans[i].ed), "-K", s_.K, "-h", s_.h, "-e", s_.e,
                        "-max_cov", std::to_string(plan.max_cov), "-fpre", file(""), "-fsuf",
                        "scan" + std::to_string(i), "-progress", std::to_string(kScanProgressSeconds),
                        "-unstored", unstoredFile(i)});
  return commands;
}

std::string RunStages::mergeList(size_t range) const {
  return file("neighbors_merge" + std::to_string(range) + ".list");
}

std::vector<Command> RunStages::merge(const ShardPlan& plan) const {
  std::vector<Command> commands;
  for (size_t i = 0; i < plan.merges.size(); ++i) {
    Command args{program("olapfuse"), "-read", file("reads.bin")};
    // Every merge range takes the lists of all scans, since the scans are split by hash and not by
    // read: 4 scans and 3 ranges give 3 commands with 4 lists each.
    for (size_t k = 0; k < plan.scans.size(); ++k) args.insert(args.end(), {"-input", scanList(k)});
    args.insert(args.end(), {"-st", std::to_string(plan.merges[i].st), "-ed", std::to_string(plan.merges[i].ed),
                             "-fpre", file(""), "-fsuf", "merge" + std::to_string(i)});
    commands.push_back(std::move(args));
  }
  return commands;
}

std::string RunStages::pafPiece(size_t range) const { return file("result" + std::to_string(range) + ".paf"); }

Command RunStages::dumpOf(const std::string& list, const char* format, const std::string& out) const {
  Command a{program("olapdump"), "-input", list, "-read", file("reads.bin"), "-names", file("reads.names")};
  if (s_.revcomp) a.insert(a.end(), {"-revcomp", "1"});
  a.insert(a.end(), {"-format", format, "-o", out});
  return a;
}

// The summary command comes first, then one PAF command per merge range, in range order. No
// command built here names result.list or plan.txt as its output, so both must be in place before
// the summary runs.
std::vector<Command> RunStages::dump(const ShardPlan& plan) const {
  // The summary also says what the list leaves out: the plan's coverage
  // filter figures and the pairs the scans could not store.
  Command summary = dumpOf(file("result.list"), "summary", file("result.summary.txt"));
  summary.insert(summary.end(), {"-plan", file("plan.txt")});
  for (size_t i = 0; i < plan.scans.size(); ++i) summary.insert(summary.end(), {"-unstored", unstoredFile(i)});
  std::vector<Command> commands{summary};
  // PAF lines are made read by read, so each merge range's list is dumped on
  // its own, side by side; the summary needs the whole list.
  for (size_t i = 0; i < plan.merges.size(); ++i) commands.push_back(dumpOf(mergeList(i), "paf", pafPiece(i)));
  return commands;
}

std::vector<std::string> RunStages::resultNames() const {
  return {s_.fpre + "neighbors_" + s_.fsuf + ".list", s_.fpre + s_.fsuf + ".paf", s_.fpre + s_.fsuf + ".summary.txt"};
}
