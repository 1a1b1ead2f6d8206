// olapdump: shows a neighbor list file as text: a table, PAF or a summary.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "mmap_reads.h"
#include "neighbor_list_reader.h"
#include "options.h"
#include "pair_key_union.h"
#include "program_main.h"
#include "names_file.h"
#include "shard_plan.h"
#include "text_out.h"

namespace {

const char kUsageHead[] =
    "usage: olapdump -input LIST -read READS [-names NAMES] [-revcomp 1]\n"
    "                [-format tsv|paf|summary] [-o OUT]\n"
    "                [-plan PLAN] [-unstored FILE ...]   (with -format summary)\n"
    "\n"
    "Shows a neighbor list file as text, on standard output or in OUT (which\n"
    "appears only when complete).\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "For read x with neighbor y at offset o, base j of y lies against base j + o\n"
    "of x; the overlap starts at st1 = max(o, 0) in x and st2 = max(-o, 0) in y and\n"
    "is min(len(x) - st1, len(y) - st2) bases long.\n"
    "\n"
    "tsv: one line per list entry, in file order, no header, five columns:\n"
    "  read id, neighbor id, offset, mismatches, overlap length\n"
    "  Every entry is shown, a read's entry for itself too; -revcomp changes\n"
    "  nothing here (ids are the read file's).\n"
    "\n"
    "paf: one line per overlap, query = the read, target = the neighbor:\n"
    "  query name, query length, query start, query end, strand, target name,\n"
    "  target length, target start, target end, matches (overlap - mismatches),\n"
    "  overlap length, mapping quality 255, then the tag NM:i:<mismatches>.\n"
    "  Coordinates are 0-based, ends excluded. A read's entry for itself is left\n"
    "  out; an overlap listed on both reads' sides shows once from each side.\n"
    "  With -revcomp only reads x < N are queries (the complements' entries\n"
    "  mirror theirs); a neighbor N + i is read i on strand '-', its coordinates\n"
    "  given on read i's forward strand. An empty name line gives the read id.\n"
    "\n"
    "summary: the number of reads, the reads with a neighbor other than\n"
    "  themselves, neighbors per such read (min, median, max; the entry for the\n"
    "  read itself not counted), the number of entries, and how the mismatch\n"
    "  rate (mismatches / overlap) of the entries other than self entries is\n"
    "  spread over 0, (0,1%], (1%,2%], (2%,5%], (5%,10%] and above 10%. With\n"
    "  -revcomp the reads counted are the N forward reads, with their neighbors\n"
    "  on both strands. With -plan, what the coverage filter skipped: k-mers,\n"
    "  their occurrences, and the reads (of the read file, complements too) that\n"
    "  occur only in skipped k-mers and so have no neighbor. With -unstored, the\n"
    "  distinct pairs of reads (read file ids) over all the files that overlap\n"
    "  but are not in the list: their offset or mismatch count does not fit the\n"
    "  list format (reads longer than 127 bases).\n"
    "\n"
    "The whole list file is read and checked in every format: a record cut off,\n"
    "records not in ascending read id, a read or neighbor id that is no read of\n"
    "the read file, an offset that leaves no overlap, or a mismatch count below\n"
    "0 or above the overlap stops the run with a message naming the file and the\n"
    "record, and exit status 1. So does a names file whose line count is not the\n"
    "number of reads, and with -revcomp a read file with an odd number of reads\n"
    "or a read N + i not as long as read i. Output already sent to standard\n"
    "output stays there; OUT is not left behind.\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

enum class Format { Tsv, Paf, Summary };

struct DumpOptions {
  const char* list = nullptr;
  const char* reads = nullptr;
  const char* names = nullptr;
  bool revcomp = false;
  Format format = Format::Tsv;
  const char* out = nullptr;
  const char* plan = nullptr;
  std::vector<std::string> unstored;
  bool unstoredGiven = false;
};

struct DumpCommandLine {
  Options suite;
  bool revcomp = false;
  const char* format = "tsv";
  char* out = nullptr;
  char* names = nullptr;
  char* plan = nullptr;
  std::vector<std::string> unstored;
};

OptionTable optionTable(DumpCommandLine& c) {
  OptionTable t = suiteOptionTable(c.suite);
  t.text("-names", &c.names);
  t.flag("-revcomp", &c.revcomp);
  t.choice("-format", &c.format, {"tsv", "paf", "summary"});
  t.text("-o", &c.out);
  t.text("-plan", &c.plan);
  t.texts("-unstored", &c.unstored);
  t["-input"].shows("LIST", "the neighbor list file");
  t["-read"].shows("READS", "the read file the list was made from (read lengths)");
  t["-names"].shows("NAMES",
                    "the names file (one read name a line, line i + 1 naming read i), for the "
                    "names in PAF; without it, PAF names each read by its id");
  t["-revcomp"].shows("0|1",
                      "1: the read file holds N reads and then their reverse complements (read "
                      "N + i is read i reversed and complemented), as packed with -revcomp 1; 1, "
                      "true, yes or on turn it on, 0, false, no or off leave it off");
  t["-format"].shows("FORMAT", "tsv, paf or summary");
  t["-o"].shows("OUT", "write to OUT instead of standard output; - is standard output");
  t["-plan"].shows("PLAN",
                   "with -format summary: the plan of the run (olapplan's output); the summary "
                   "then says what the coverage filter skipped");
  t["-unstored"].shows("FILE",
                       "with -format summary: a file of pairs a scan could not store (olapscan "
                       "-unstored); repeat it for every scan: the summary then counts the pairs");
  return t;
}

DumpOptions parseCommandLine(int argc, char** argv) {
  DumpCommandLine c;
  optionTable(c).parse(argc, argv);
  const Options& opt = c.suite;
  if (opt.inputFNames.empty()) throw UsageError("missing -input (the neighbor list file)");
  if (opt.inputFNames.size() > 1) throw UsageError("give one -input (the neighbor list file)");
  if (!opt.readFName) throw UsageError("missing -read (the read file)");
  DumpOptions d;
  d.list = opt.inputFNames[0];
  d.reads = opt.readFName;
  d.names = c.names;
  d.revcomp = c.revcomp;
  d.format = std::strcmp(c.format, "paf") == 0       ? Format::Paf
             : std::strcmp(c.format, "summary") == 0 ? Format::Summary
                                                    : Format::Tsv;
  // "-" is the usual name for standard output, never a file of that name.
  d.out = c.out && std::strcmp(c.out, "-") == 0 ? nullptr : c.out;
  d.plan = c.plan;
  d.unstored = c.unstored;
  d.unstoredGiven = !c.unstored.empty();
  if ((d.plan || d.unstoredGiven) && d.format != Format::Summary)
    throw UsageError("-plan and -unstored add to the summary: give them with -format summary");
  return d;
}

// One list entry with its overlap, checked against the read lengths.
using Overlap = EntryOverlap;

// Read lengths, measured once: every entry needs two of them. With -revcomp
// the second half must mirror the first.
std::vector<int> readLengths(const MMAPReads& reads, bool revcomp) {
  if (revcomp && reads.nRead % 2 != 0)
    throw Failure(reads.path() + ": " + std::to_string(reads.nRead) +
                  " reads, an odd number, so it holds no reverse complement of every read "
                  "(-revcomp 1)");
  std::vector<int> len = reads.lengths();
  if (revcomp) {
    const uint64_t n = reads.nRead / 2;
    for (uint64_t i = 0; i < n; ++i)
      if (len[i] != len[n + i])
        throw Failure(reads.path() + ": read " + std::to_string(n + i) + " (" +
                      std::to_string(len[n + i]) + " bases) is not as long as read " +
                      std::to_string(i) + " (" + std::to_string(len[i]) +
                      " bases), so it is not its reverse complement (-revcomp 1)");
  }
  return len;
}

using Entries = std::vector<NeighborListReader::Entry>;

void writeTsv(TextOut& out, uint32_t readid, const Entries& neighbors,
              const std::vector<Overlap>& overlaps) {
  char lead[kNumberRoom + 1];  // the read id and a tab, the same on every line
  char* leadEnd = putNumber(lead, readid);
  *leadEnd++ = '\t';
  const std::string_view leadText(lead, static_cast<size_t>(leadEnd - lead));
  for (size_t i = 0; i < neighbors.size(); ++i) {
    char* p = out.reserve(5 * kNumberRoom + 5);
    p = putText(p, leadText);
    p = putNumber(p, neighbors[i].neighbor);
    *p++ = '\t';
    p = putNumber(p, neighbors[i].info.get_offset());
    *p++ = '\t';
    p = putNumber(p, overlaps[i].nerr);
    *p++ = '\t';
    p = putNumber(p, overlaps[i].len);
    *p++ = '\n';
    out.commit(p);
  }
}

class PafWriter {
 public:
  PafWriter(TextOut& out, const std::vector<int>& lengths, const ReadNames* names,
            uint64_t forward)
      : out(out), lengths(lengths), names(names), forward(forward) {}

  void read(uint32_t readid, const Entries& neighbors, const std::vector<Overlap>& overlaps) {
    startRead(readid);
    for (size_t i = 0; i < neighbors.size(); ++i) entry(readid, neighbors[i].neighbor, overlaps[i]);
  }

 private:
  // The read's name and length lead each of its lines.
  void startRead(uint32_t read) {
    char* p = query;
    queryName = nameOf(read);
    if (queryName.empty()) p = putNumber(p, read);
    *p++ = '\t';
    p = putNumber(p, lengths[read]);
    *p++ = '\t';
    queryLen = static_cast<size_t>(p - query);
  }

  void entry(uint32_t read, uint32_t neighbor, const Overlap& o) {
    if (neighbor == read) return;  // aligners leave self hits out too
    const bool minus = neighbor >= forward;
    const uint32_t target = minus ? static_cast<uint32_t>(neighbor - forward) : neighbor;
    const int tlen = lengths[neighbor];
    int tst = o.st2, ted = o.st2 + o.len;
    if (minus) {
      // The neighbor is the target read reversed: map the interval back.
      tst = tlen - (o.st2 + o.len);
      ted = tlen - o.st2;
    }
    const std::string_view targetName = nameOf(target);
    char* p = out.reserve(queryName.size() + queryLen + targetName.size() + 16 * kNumberRoom);
    p = putText(p, queryName);
    p = putText(p, {query, queryLen});
    p = putNumber(p, o.st1);
    *p++ = '\t';
    p = putNumber(p, o.st1 + o.len);
    *p++ = '\t';
    *p++ = minus ? '-' : '+';
    *p++ = '\t';
    p = targetName.empty() ? putNumber(p, target) : putText(p, targetName);
    *p++ = '\t';
    p = putNumber(p, tlen);
    *p++ = '\t';
    p = putNumber(p, tst);
    *p++ = '\t';
    p = putNumber(p, ted);
    *p++ = '\t';
    p = putNumber(p, o.len - o.nerr);
    *p++ = '\t';
    p = putNumber(p, o.len);
    p = putText(p, "\t255\tNM:i:");
    p = putNumber(p, o.nerr);
    *p++ = '\n';
    out.commit(p);
  }

  // The read's name; empty (the id stands for it) without a names file or
  // for an empty line.
  std::string_view nameOf(uint32_t id) const { return names ? names->name(id) : std::string_view(); }

  TextOut& out;
  const std::vector<int>& lengths;
  const ReadNames* names;
  uint64_t forward;  // reads below this id are forward reads
  std::string_view queryName;
  char query[2 * kNumberRoom + 2];  // the query's id when it has no name, and its length
  size_t queryLen = 0;
};

class Summary {
 public:
  void read(uint32_t readid, const Entries& neighbors, const std::vector<Overlap>& overlaps) {
    entries += neighbors.size();
    uint64_t others = 0;
    for (size_t i = 0; i < neighbors.size(); ++i) {
      const Overlap& o = overlaps[i];
      if (neighbors[i].neighbor == readid) {
        ++selfEntries;
        continue;
      }
      ++others;
      ++rateBins[bin(o.nerr, o.len)];
    }
    if (others > 0) perRead.push_back(others);
  }

  void write(TextOut& out, uint64_t reads, bool revcomp) {
    char line[256];
    auto put = [&](int n) { out.put({line, static_cast<size_t>(std::clamp<int>(n, 0, sizeof line - 1))}); };
    put(std::snprintf(line, sizeof line, "reads:                %llu%s\n",
                      static_cast<unsigned long long>(reads),
                      revcomp ? " forward reads (-revcomp 1: their neighbors on both strands "
                                "are counted)"
                              : ""));
    put(std::snprintf(line, sizeof line, "reads with neighbors: %zu (%s of the reads)\n",
                      perRead.size(), percent(perRead.size(), reads).c_str()));
    if (perRead.empty()) {
      put(std::snprintf(line, sizeof line, "neighbors per read:   none\n"));
    } else {
      std::sort(perRead.begin(), perRead.end());
      const size_t n = perRead.size();
      const uint64_t twiceMedian = perRead[(n - 1) / 2] + perRead[n / 2];
      put(std::snprintf(line, sizeof line,
                        "neighbors per read:   min %llu, median %llu%s, max %llu "
                        "(over reads with neighbors; self entries not counted)\n",
                        static_cast<unsigned long long>(perRead.front()),
                        static_cast<unsigned long long>(twiceMedian / 2),
                        twiceMedian % 2 ? ".5" : "",
                        static_cast<unsigned long long>(perRead.back())));
    }
    put(std::snprintf(line, sizeof line, "entries:              %llu (%llu of them self entries)\n",
                      static_cast<unsigned long long>(entries),
                      static_cast<unsigned long long>(selfEntries)));
    const uint64_t others = entries - selfEntries;
    put(std::snprintf(line, sizeof line,
                      "mismatch rate (mismatches / overlap) of the %llu other entries:\n",
                      static_cast<unsigned long long>(others)));
    static const char* const kBinNames[] = {"0", "(0,1%]", "(1%,2%]", "(2%,5%]", "(5%,10%]", ">10%"};
    for (size_t b = 0; b < rateBins.size(); ++b)
      put(std::snprintf(line, sizeof line, "  %-9s %12llu  %7s\n", kBinNames[b],
                        static_cast<unsigned long long>(rateBins[b]),
                        percent(rateBins[b], others).c_str()));
  }

  // What the run left out of the list: the coverage filter's share, from
  // the plan (reads counted over the whole read file).
  static void writeSkipped(TextOut& out, const ShardPlan& plan) {
    const auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    char line[512];
    auto put = [&](int len) { out.put({line, static_cast<size_t>(std::clamp<int>(len, 0, sizeof line - 1))}); };
    if (plan.max_cov == 0) {
      put(std::snprintf(line, sizeof line, "coverage filter:      off (max_cov 0): no k-mer skipped\n"));
      return;
    }
    put(std::snprintf(line, sizeof line,
                      "coverage filter:      max_cov %d skipped %llu k-mers of %llu or more occurrences "
                      "(%llu occurrences)\n",
                      plan.max_cov, n(plan.skipped.kmers), n(3ULL * plan.max_cov), n(plan.skipped.occurrences)));
    const uint64_t reads = plan.skipped.reads.value_or(0);
    put(std::snprintf(line, sizeof line,
                      "skipped reads:        %llu of the %llu reads of the read file (%s) occur only in "
                      "skipped k-mers and have no neighbors\n",
                      n(reads), n(plan.reads), percent(reads, plan.reads).c_str()));
  }

  // Overlapping pairs the scans found but the list format cannot hold.
  static void writeUnstored(TextOut& out, uint64_t pairs) {
    char line[256];
    const int len = std::snprintf(line, sizeof line,
                                  "not stored:           %llu overlapping pairs not stored: their offset or "
                                  "mismatch count does not fit the list format\n",
                                  static_cast<unsigned long long>(pairs));
    out.put({line, static_cast<size_t>(std::clamp<int>(len, 0, sizeof line - 1))});
  }

 private:
  // Bins of nerr / len by exact integer comparison: 0, up to 1%, 2%, 5%, 10%,
  // above.
  static size_t bin(int nerr, int len) {
    if (nerr == 0) return 0;
    const long long scaled = 100LL * nerr;
    static const int kUpper[] = {1, 2, 5, 10};
    for (size_t i = 0; i < 4; ++i)
      if (scaled <= static_cast<long long>(kUpper[i]) * len) return i + 1;
    return 5;
  }

  static std::string percent(uint64_t part, uint64_t whole) {
    if (whole == 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * static_cast<double>(part) / whole);
    return buf;
  }

  uint64_t entries = 0;
  uint64_t selfEntries = 0;
  std::array<uint64_t, 6> rateBins{};
  std::vector<uint64_t> perRead;  // neighbors other than itself, per read that has one
};

int olapdump(int argc, char** argv) {
  const DumpOptions d = parseCommandLine(argc, argv);

  MMAPReads readfile(d.reads);
  // Read ids are 32-bit in every file of the suite.
  if (readfile.nRead > (1ULL << 32))
    throw Failure(readfile.path() + ": " + std::to_string(readfile.nRead) +
                  " reads, more than 32-bit read ids can name");
  NeighborListReader list(d.list, readfile.nRead);
  if (!list.isOpen())
    throw Failure(std::string(d.list) + ": cannot open the neighbor list file: " +
                  std::strerror(list.openError()));
  TextOut out(d.out);

  const std::vector<int> lengths = readLengths(readfile, d.revcomp);
  std::optional<ReadNames> names;
  if (d.names) names.emplace(d.names, readfile.nRead, readfile.path());
  // Read and checked before the list, so a wrong plan costs no work.
  std::optional<ShardPlan> plan;
  if (d.plan) {
    plan = readPlanFile(d.plan);
    if (plan->reads != readfile.nRead)
      throw Failure(std::string(d.plan) + ": a plan of " + std::to_string(plan->reads) + " reads, but " +
                    readfile.path() + " holds " + std::to_string(readfile.nRead));
    if (plan->max_cov > 0 && !plan->skipped.reads)
      throw Failure(std::string(d.plan) + ": no skipped_reads line (a plan of an older olapplan)");
  }
  const uint64_t unstored = d.unstoredGiven ? countDistinctPairKeys(d.unstored, readfile.nRead) : 0;

  const ListEntryChecks geometry(list.path(), lengths);
  // With -revcomp the complements' entries mirror the forward reads' ones, so
  // PAF and the summary take the forward reads only.
  const uint64_t forward = d.revcomp ? readfile.nRead / 2 : readfile.nRead;
  PafWriter paf(out, lengths, names ? &*names : nullptr, forward);
  Summary summary;
  std::vector<NeighborListReader::Entry> neighbors;
  std::vector<Overlap> overlaps;

  // The whole file is read and checked, whatever part of it the format shows.
  uint32_t readid;
  while (list.next(readid, neighbors)) {
    overlaps.clear();
    for (const auto& e : neighbors) overlaps.push_back(geometry.overlap(readid, e.neighbor, e.info));
    switch (d.format) {
      case Format::Tsv:
        writeTsv(out, readid, neighbors, overlaps);
        break;
      case Format::Paf:
        if (readid < forward) paf.read(readid, neighbors, overlaps);
        break;
      case Format::Summary:
        if (readid < forward) summary.read(readid, neighbors, overlaps);
        break;
    }
  }

  if (d.format == Format::Summary) {
    summary.write(out, forward, d.revcomp);
    if (plan) Summary::writeSkipped(out, *plan);
    if (d.unstoredGiven) Summary::writeUnstored(out, unstored);
  }
  out.finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DumpCommandLine defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("olapdump", usage.c_str(), argc, argv, olapdump);
}
