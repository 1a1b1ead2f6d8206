/*
 * Builds the argument lists of olaprun's programs and the names of the files that pass between
 * them. A stage finds an earlier stage's output by its name alone, so the suffix given to one
 * program and the method that names its file must change together. There are two roads to the
 * neighbor list: kmerbuild's tables feed scan, or packReads, partitionCounts, partitionPlan,
 * partitionPairs and rangeMerges follow one another. The dumps and the graph then read the list's
 * draft, the first entry of resultDrafts.
 */
#include "run/run_stages.h"

#include "lists/neighbor_info.h"

#include <algorithm>
#include <utility>

#include "base/bgzf_out.h"
#include "kmers/hash_partitions.h"
#include "reads/packed_file.h"
#include "views/report_mqc.h"

// Only a reference to the settings is kept: the caller's object must outlive this one, and later
// changes to it show in commands built afterwards.
RunStages::RunStages(const RunSettings& settings, std::string bin, std::string work)
    : s_(settings), bin_(std::move(bin)), work_(std::move(work)) {}

Command RunStages::readpack() const {
  Command args{program("readpack")};
  for (const std::string& in : s_.inputs) args.insert(args.end(), {"-input", in});
  // An empty name gives the work folder's path with a closing slash, so as a prefix it puts the
  // outputs inside that folder.
  args.insert(args.end(), {"-fpre", file("")});
  if (s_.revcomp) args.insert(args.end(), {"-revcomp", "1"});
  if (s_.mates >= 0) args.insert(args.end(), {"-mates", std::to_string(s_.mates)});
  // racon reads the reads beside the PAF: with mates renamed, the inputs'
  // names are not the PAF's.
  if (s_.mates != 0)
    args.insert(args.end(), {"-mates_fastq", matesReadsDraft(), "-threads", std::to_string(std::max(s_.j, 1u))});
  return args;
}

bool RunStages::readsStandardInput() const {
  for (const std::string& in : s_.inputs)
    if (in == "-" || in == "/dev/stdin" || in == "/dev/fd/0" || in == "/proc/self/fd/0") return true;
  return false;
}

namespace {

// The hash ranges of the table's parts: no more than a k-mer of K bases has
// hashes, so that no part is empty for short k-mers.
std::vector<std::pair<uint64_t, uint64_t>> partRanges(unsigned parts, int K) {
  // A base takes two bits: K = 3 gives 1 << 6 = 64 hashes, so 100 parts asked for become 64. Zero
  // parts count as one.
  const uint64_t space = K >= 16 ? kHashSpaceEnd : uint64_t{1} << (2 * std::max(K, 1));
  return hashPartitions(static_cast<unsigned>(std::min<uint64_t>(std::max(parts, 1u), space)), K);
}

}  // namespace

// Counted from the ranges themselves, so it equals the number of kmerbuild commands and can be
// lower than the parts asked for. K must be text that std::stoi can read, or it throws.
size_t RunStages::tableParts() const { return partRanges(s_.parts, std::stoi(s_.K)).size(); }

std::string RunStages::partName(size_t i, size_t n) {
  return n == 1 ? std::string("kmers") : "kmers_part" + std::to_string(i);
}

std::vector<Command> RunStages::kmerbuild() const {
  const std::vector<std::pair<uint64_t, uint64_t>> parts = partRanges(s_.parts, std::stoi(s_.K));
  std::vector<Command> commands;
  for (size_t i = 0; i < parts.size(); ++i)
    commands.push_back({program("kmerbuild"), "-read", file("reads.bin"), "-K", s_.K, "-hash_st",
                        std::to_string(parts[i].first), "-hash_ed", std::to_string(parts[i].second), "-fpre",
                        file(""), "-fsuf", partName(i, parts.size())});
  return commands;
}

// Uses the same count as kmerbuild, since partName drops the number when there is one part; a
// different n would name files that were never built.
std::vector<KmerTableFiles> RunStages::tables() const {
  const size_t n = tableParts();
  std::vector<KmerTableFiles> out;
  for (size_t i = 0; i < n; ++i) out.push_back({file(partName(i, n) + ".hash"), file(partName(i, n) + ".index")});
  return out;
}

// Has to match what olapscan makes of the -fsuf "scan<i>" that scan passes.
std::string RunStages::scanList(size_t shard) const {
  return file("neighbors_scan" + std::to_string(shard) + ".list");
}

std::string RunStages::unstoredFile(size_t shard) const {
  return file("unstored_scan" + std::to_string(shard) + ".keys");
}

Command RunStages::packReads(unsigned threads) const {
  return {program("packreads"), "-read", file("reads.bin"), "-o", packedReadsFile(), "-threads", std::to_string(threads)};
}

std::string RunStages::packedReadsFile() const { return packedFilePath(file("reads.bin")); }

// Needs the file of packReads. A negative max_cov is passed as the word "auto"; zero and above go
// as numbers.
std::vector<Command> RunStages::partitionCounts(unsigned partitions, unsigned threads) const {
  std::vector<Command> commands;
  for (unsigned p = 0; p < partitions; ++p)
    commands.push_back({program("kmercount"), "-read", file("reads.bin"), "-packed", packedReadsFile(), "-K", s_.K, "-partition", std::to_string(p),
                        "-partitions", std::to_string(partitions), "-max_cov",
                        s_.max_cov < 0 ? std::string("auto") : std::to_string(s_.max_cov), "-threads",
                        std::to_string(threads), "-o", partitionCountsFile(p)});
  return commands;
}

std::string RunStages::partitionCountsFile(size_t partition) const {
  return file("counts_partition" + std::to_string(partition) + ".counts");
}

// Takes the same number of partitions as partitionCounts, since it names one counts file for each:
// 3 partitions read counts_partition0.counts to counts_partition2.counts. Its plan and skipped
// k-mers are inputs of partitionPairs, so it must finish before those jobs start.
Command RunStages::partitionPlan(unsigned partitions, unsigned threads) const {
  Command args{program("countplan"), "-read", file("reads.bin"), "-packed", packedReadsFile()};
  for (unsigned p = 0; p < partitions; ++p) args.insert(args.end(), {"-input", partitionCountsFile(p)});
  // The histogram too: the plan's lines tell the automatic bound from it.
  args.insert(args.end(), {"-plan", file("plan.txt"), "-skipped", skippedKmersFile(), "-histogram", histogramFile(),
                           "-threads", std::to_string(threads)});
  return args;
}

std::vector<Command> RunStages::partitionPairs(unsigned partitions, unsigned ranges, bool wide, unsigned threads) const {
  std::vector<Command> commands;
  for (unsigned p = 0; p < partitions; ++p)
    commands.push_back({program("olappair"), "-read", file("reads.bin"), "-packed", packedReadsFile(), "-plan", file("plan.txt"), "-skipped",
                        skippedKmersFile(), "-partition", std::to_string(p), "-partitions", std::to_string(partitions),
                        "-ranges", std::to_string(ranges), "-K", s_.K, "-h", s_.h, "-e", s_.e, "-wide", wide ? "1" : "0",
                        "-threads", std::to_string(threads), "-fpre", file(""), "-fsuf",
                        "partition" + std::to_string(p)});
  return commands;
}

// The name pairs a job's -fsuf "partition<p>" with a range number, and rangeMerges looks for its
// inputs under it.
std::string RunStages::partitionList(size_t partition, size_t range) const {
  return file("neighbors_partition" + std::to_string(partition) + "_range" + std::to_string(range) + ".list");
}

std::vector<Command> RunStages::rangeMerges(unsigned partitions, const std::vector<uint32_t>& cuts) const {
  std::vector<Command> commands;
  // Neighboring cuts bound one range: cuts 0, 500, 1200 give two commands, for 0 to 500 and 500 to
  // 1200. Writing r + 1 < size keeps empty cuts from wrapping below zero; fewer than two cuts give
  // no command. The ranges must be as many as partitionPairs was told, or the list names do not
  // meet.
  for (size_t r = 0; r + 1 < cuts.size(); ++r) {
    Command args{program("olapmerge"), "-read", file("reads.bin"), "-st", std::to_string(cuts[r]), "-ed",
                 std::to_string(cuts[r + 1])};
    for (unsigned p = 0; p < partitions; ++p) args.insert(args.end(), {"-input", partitionList(p, r)});
    args.insert(args.end(), {"-fpre", file(""), "-fsuf", "range" + std::to_string(r)});
    commands.push_back(std::move(args));
  }
  return commands;
}

std::string RunStages::rangeList(size_t range) const { return file("neighbors_range" + std::to_string(range) + ".list"); }

bool listsAreWide(const RunSettings& settings, uint64_t longestRead) {
  if (settings.wide >= 0) return settings.wide == 1;
  // The comparison is strict: a longest read of exactly MaxOffset bases still gets the classic
  // layout.
  return longestRead > static_cast<uint64_t>(NeighborInfo::MaxOffset);
}

std::vector<Command> RunStages::scan(const ShardPlan& plan, bool wide, unsigned threads) const {
  // Built once and copied into each scan: a part's hash file, then its index file, with the parts
  // in the order of tables().
  Command inputs;
  for (const KmerTableFiles& t : tables()) inputs.insert(inputs.end(), {"-input", t.hash, "-input", t.index});
  std::vector<Command> commands;
  for (size_t i = 0; i < plan.lists.size(); ++i) {
    Command args{program("olapscan")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-read", file("reads.bin"), "-list_st", std::to_string(plan.lists[i].st), "-list_ed",
                             std::to_string(plan.lists[i].ed), "-K", s_.K, "-h", s_.h, "-e", s_.e, "-max_cov",
                             std::to_string(plan.max_cov), "-fpre", file(""), "-fsuf", "scan" + std::to_string(i),
                             "-progress", std::to_string(kScanProgressSeconds), "-unstored", unstoredFile(i)});
    if (wide) args.insert(args.end(), {"-wide", "1"});
    if (threads > 1) args.insert(args.end(), {"-threads", std::to_string(threads)});
    commands.push_back(std::move(args));
  }
  return commands;
}

// The words common to the olapdump jobs; callers append their own options after these.
Command RunStages::dumpOf(const std::string& list, const char* format, const std::string& out) const {
  Command a{program("olapdump"), "-input", list, "-read", file("reads.bin"), "-names", file("reads.names")};
  if (s_.revcomp) a.insert(a.end(), {"-revcomp", "1"});
  a.insert(a.end(), {"-format", format, "-o", out});
  return a;
}

Command RunStages::summaryDump(const ShardPlan& plan, const char* format, const std::string& out) const {
  // The summary also says what the list leaves out: the plan's coverage
  // filter figures and the pairs the scans could not store.
  Command summary = dumpOf(resultDrafts()[0], format, out);
  summary.insert(summary.end(), {"-plan", file("plan.txt")});
  // One file per scan, so the plan must be the one the scans were made from.
  for (size_t i = 0; i < plan.lists.size(); ++i) summary.insert(summary.end(), {"-unstored", unstoredFile(i)});
  return summary;
}

std::vector<Command> RunStages::dumpJoined(const ShardPlan& plan, unsigned threads) const {
  // One olapdump's threads split the PAF's lines and write them in list
  // order: no pieces to join, and no second copy of the PAF on the disk.
  const std::vector<std::string> drafts = resultDrafts();
  // The indexes follow the order of resultDrafts: 0 the list, 1 the PAF, 2 the summary.
  Command paf = dumpOf(drafts[0], "paf", drafts[1]);
  if (s_.pairsOnce) paf.insert(paf.end(), {"-pairs", "once"});
  if (threads > 1) paf.insert(paf.end(), {"-threads", std::to_string(threads)});
  // The draft's name ends in the work folder's tag, not in .gz: say it.
  if (endsWithGz(s_.paf.c_str())) paf.insert(paf.end(), {"-gzip", "1"});
  std::vector<Command> dumps{summaryDump(plan, "summary", drafts[2]), paf};
  if (!s_.report.empty()) {
    // The page shows what the summary shows, and the spectrum.
    const std::vector<std::string> report = reportDrafts();
    Command page = summaryDump(plan, "report", report[0]);
    page.insert(page.end(), {"-histogram", histogramFile(), "-mqc", report[1], "-sample",
                             sampleOfPage(s_.report)});
    dumps.push_back(std::move(page));
  }
  return dumps;
}

// Page first, MultiQC file second: dumpJoined picks the drafts by these positions.
std::vector<std::string> RunStages::reportNames() const {
  if (s_.report.empty()) return {};
  return {s_.report, mqcNameBeside(s_.report)};
}

std::vector<std::string> RunStages::reportDrafts() const {
  std::vector<std::string> drafts;
  // Cutting the suffix off the front leaves the tag alone: with suffix "overlaps" and work folder
  // "tmp/run7", "overlaps.run7" becomes ".run7".
  const std::string tag = listDraftSuffix().substr(s_.fsuf.size());
  for (const std::string& name : reportNames()) {
    // Before the extension, so that the draft is not taken for the result.
    const size_t dot = name.rfind('.'), slash = name.rfind('/');
    // A dot in a folder's name, or right after the last slash, starts no extension. In
    // "out.d/page" the dot is at 3 and the slash at 5, so the tag goes at the end, while
    // "out/page.html" becomes "out/page.run7.html".
    const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    drafts.push_back(ext ? name.substr(0, dot) + tag + name.substr(dot) : name + tag);
  }
  return drafts;
}

// Reads the list under its draft name, so it has to run before the list is renamed into place.
Command RunStages::graph(unsigned threads) const {
  Command c{program("olapgraph"), "-input", resultDrafts()[0], "-read", file("reads.bin"), "-names",
            file("reads.names"), "-o", gfaDraft()};
  if (threads > 1) c.insert(c.end(), {"-threads", std::to_string(threads)});
  // The draft's name ends in the work folder's tag, not in .gz: say it.
  if (endsWithGz(s_.gfa.c_str())) c.insert(c.end(), {"-gzip", "1"});
  return c;
}

std::string RunStages::gfaDraft() const {
  // Standard output, a pipe or device, and an empty name come back unchanged, as there is nothing
  // to rename later.
  if (!gfaPlaced()) return s_.gfa;
  return s_.gfa + listDraftSuffix().substr(s_.fsuf.size());
}

// Callers pick results by position, so the order list, PAF, summary must stay. Prefix "out/s1_"
// and suffix "overlaps" give "out/s1_neighbors_overlaps.list" and "out/s1_overlaps.paf".
std::vector<std::string> RunStages::resultNames() const {
  return {s_.fpre + "neighbors_" + s_.fsuf + ".list", s_.paf.empty() ? s_.fpre + s_.fsuf + ".paf" : s_.paf,
          s_.fpre + s_.fsuf + ".summary.txt"};
}

std::string RunStages::matesReads() const { return s_.fpre + s_.fsuf + ".reads.fq.gz"; }

std::string RunStages::matesReadsDraft() const {
  return draftPrefix() + listDraftSuffix() + ".reads.fq.gz";
}

// The work folder's path must not end in a slash: its last part would be empty and the tag a lone
// dot. The result must begin with the suffix, because callers cut that many characters off to get
// the tag.
std::string RunStages::listDraftSuffix() const {
  const size_t slash = work_.find_last_of('/');
  return s_.fsuf + "." + (slash == std::string::npos ? work_ : work_.substr(slash + 1));
}

// Keeps the folder and drops the rest: "out/s1_" gives "out/", and "s1_" gives an empty string.
// Drafts thus lie in the folder of their results, where a rename need not cross file systems.
std::string RunStages::draftPrefix() const {
  const size_t slash = s_.fpre.find_last_of('/');
  return slash == std::string::npos ? std::string() : s_.fpre.substr(0, slash + 1);
}

std::vector<std::string> RunStages::resultDrafts() const {
  const std::string tag = listDraftSuffix().substr(s_.fsuf.size());
  const std::string at = draftPrefix();
  // A PAF name the user gave keeps its own folder and takes the tag at its very end: "x/a.paf.gz"
  // becomes "x/a.paf.gz.run7".
  std::string paf = s_.paf.empty() ? at + s_.fsuf + tag + ".paf" : s_.paf + tag;
  if (pafToStandardOutput() || pafInPlace()) paf = s_.paf;
  return {at + "neighbors_" + s_.fsuf + tag + ".list", paf, at + s_.fsuf + tag + ".summary.txt"};
}
