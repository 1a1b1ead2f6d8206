// olapscan and olaptune: command line, failures, the worked cases of the
// scan, and both programs checked byte for byte against the plain model on
// generated data sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/options.h"
#include "cli/scan_words.h"
#include "lists/unstored_pairs.h"
#include "process_runner.h"
#include "reads/mmap_reads.h"
#include "recorded_progress.h"
#include "scan/scan_engines.h"
#include "scan/scan_report.h"
#include "scan_data.h"
#include "scan_model.h"
#include "test_support.h"

namespace {

namespace ts = testing_support;
using ts::KmerEntry;
using ts::ListEntry;
using ts::ListRecord;

// Both binaries share most of the command line and start their error lines with their own name, so
// tests loop over this list and build the expected text from the loop variable.
const std::vector<std::string> kPrograms = {"olapscan", "olaptune"};

// A data set written into its own folder, with the command lines for it.
class ScanFiles {
 public:
  // The position of an entry in the vector becomes its hash id, which is why error messages in the
  // tests below name ids 0, 1, 2 in the order the entries are written. The k-mer text need not
  // occur in the reads, since the tests pair made-up k-mers with chosen positions.
  ScanFiles(const std::vector<std::string>& reads, const std::vector<KmerEntry>& entries) {
    ts::HashPairBytes pair = ts::hashPairBytes(entries);
    ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(reads));
    ts::writeBytes(dir.file("hash.bin"), pair.hash);
    ts::writeBytes(dir.file("index.bin"), pair.index);
    nEntries = static_cast<uint32_t>(entries.size());
  }
  explicit ScanFiles(const ScanData& data) : ScanFiles(data.reads, data.entries) {}

  // The inputs, the output name and the hash range [st, ed); ed -1: all.
  std::vector<std::string> args(const std::string& suffix, int64_t st = 0, int64_t ed = -1) const {
    // Appended words override these, as later words win. The two inputs are told apart by order,
    // hash file first, and tests that swap one for a missing path rely on it sitting at index 1 or
    // 3. With ed 0 the range really is empty; a negative ed is what stands for the number of
    // entries.
    return {"-input", dir.file("hash.bin"), "-input", dir.file("index.bin"),
            "-read", dir.file("reads.bin"), "-ihash_st", std::to_string(st),
            "-ihash_ed", std::to_string(ed < 0 ? nEntries : ed),
            "-fpre", dir.path() + "/", "-fsuf", suffix};
  }
  // Has to match what the programs build from -fpre (the folder with its slash) and -fsuf. Two
  // runs on one ScanFiles with the same suffix write the same file, so a program and the model it
  // is compared with get different suffixes.
  std::string listPath(const std::string& suffix) const {
    return dir.file("neighbors_" + suffix + ".list");
  }

  // Public, because tests also put their own files here, such as the -unstored output, and check
  // its listing for leftovers.
  ts::TempDir dir;
  uint32_t nEntries = 0;
};

// Joins command lines by appending b to a, so words in b win over the same words in a. A bare
// braced list cannot be an operand of +, hence the spelled-out vectors at the call sites.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The warning a scan prints when pairs overlap at alignments no list entry
// can hold.
std::string unstoredWarning(const std::string& program, uint64_t pairs) {
  // Must equal the programs' wording byte for byte. It serves both as an exact expectation and as
  // the pattern that withoutUnstoredWarning matches against.
  return program + ": warning: " + std::to_string(pairs) +
         " overlapping pairs of reads are left out of the list: their offset or mismatch count does not fit "
         "the list format (reads longer than 127 bases)\n";
}

// err without the scan's warning about unstored pairs (the cases that
// count them check it on their own).
std::string withoutUnstoredWarning(const std::string& program, const std::string& err) {
  const std::string lead = program + ": warning: ";
  // Built with a count of 0, so skipping the lead and one digit leaves the fixed text after the
  // number, whatever number the real warning carries.
  const std::string tail = unstoredWarning(program, 0).substr(lead.size() + 1);
  if (err.rfind(lead, 0) != 0 || err.size() < tail.size() || err.compare(err.size() - tail.size(), tail.size(), tail) != 0)
    return err;
  // What lies between lead and tail must be digits alone. For "olapscan: warning: 12 overlapping
  // pairs ..." it is "12" and the result is empty. If any other line stands before or after the
  // warning, the whole of err comes back, and the caller's comparison with "" fails and shows it.
  const std::string count = err.substr(lead.size(), err.size() - tail.size() - lead.size());
  return !count.empty() && count.find_first_not_of("0123456789") == std::string::npos ? "" : err;
}

// Runs a program that must succeed and returns its list file.
std::string runList(const std::string& program, const ScanFiles& files,
                    const std::vector<std::string>& args, const std::string& suffix) {
  ts::RunResult r = ts::runTool(program, args);
  // These are EXPECTs because the function returns a value, and the ASSERT macros return without
  // one. A failed run therefore still goes on to the list file.
  EXPECT_EQ(r.status, 0) << program << ": " << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutUnstoredWarning(program, r.err), "");
  // An empty list is a valid result, so a file that was never written gets a text of its own and
  // cannot pass for an empty one.
  return ts::fileExists(files.listPath(suffix)) ? ts::readBytes(files.listPath(suffix)) : "<none>";
}

// The model on the same command line, in this process.
std::string runModel(const std::string& program, const ScanFiles& files,
                     std::vector<std::string> args, const std::string& suffix) {
  // Options is given an argv as main would get it, with the program name first. The pointers reach
  // into program and into the by-value copy of args, so both have to outlive opt and the model
  // run.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& a : args) argv.push_back(a.data());
  Options opt(static_cast<int>(argv.size()), argv.data());
  // The model writes its list to the path made from -fpre and -fsuf in args, so suffix here has to
  // be the one args was built with. The first argument switches the model from olapscan's rules to
  // olaptune's.
  runScanModel(program == "olaptune", opt);
  return ts::readBytes(files.listPath(suffix));
}

// Turns a list file into read -> neighbor -> (offset, mismatches). The ordered maps let tests take
// the smallest and largest neighbor from begin() and rbegin(). A neighbor listed twice in a record
// would collapse into one, so sizes count distinct neighbors.
std::map<uint32_t, std::map<uint32_t, std::pair<int, int>>> neighborMaps(const std::string& list) {
  std::map<uint32_t, std::map<uint32_t, std::pair<int, int>>> maps;
  for (const ListRecord& r : ts::parseListFile(list))
    for (const ListEntry& e : r.entries) maps[r.read][e.neighbor] = {e.offset, e.nerr};
  return maps;
}

// The generator is passed by reference, so successive calls go on along one seeded sequence.
// Adding a call in the middle of a test changes every read drawn after it.
std::string randomBases(std::mt19937& rng, size_t n) {
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[std::uniform_int_distribution<int>(0, 3)(rng)];
  return s;
}

// The result differs from b for whatever base it gets, so one call costs exactly one mismatch. A
// second call on the same position can undo the first (A to C to A), so callers pick distinct
// positions.
char otherBase(char b) { return b == 'A' ? 'C' : 'A'; }

KmerEntry entry(const std::string& kmer, std::vector<KmerOccurrence> occ) {
  return KmerEntry{kmer, std::move(occ)};
}

// ---------------------------------------------------------------------------
// Command line and failures

TEST(ScanCommandLine, HelpAndNoArguments) {
  for (const std::string& program : kPrograms) {
    // Asking for help is a success and prints to standard output; running with no words at all,
    // below, is an error that prints the usage to standard error and leaves standard output empty.
    ts::RunResult help = ts::runTool(program, {"--help"});
    EXPECT_EQ(help.status, 0) << program;
    EXPECT_NE(help.out.find("usage: " + program), std::string::npos) << program;
    // The paragraphs both say of the list entries, as a paragraph of their own.
    EXPECT_NE(help.out.find(std::string("\n\n") + kListEntryText + "\n"), std::string::npos) << help.out;
    ts::RunResult none = ts::runTool(program, {});
    EXPECT_EQ(none.status, 1) << program;
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("usage: " + program), std::string::npos) << program;
  }
}

TEST(ScanCommandLine, NamesWhatIsMissingBeforeOpeningAnything) {
  // The named files do not exist: a probe would report them instead.
  const struct {
    // The expected text is only the start of the message. The case with two inputs and nothing
    // else shows that several missing words are listed together, and "-K 12" shows that a valid
    // option does not stand in for the inputs.
    std::vector<std::string> args;
    std::string missing;
  } cases[] = {
      {{"-read", "r", "-fpre", "p", "-fsuf", "s"}, "missing -input"},
      {{"-input", "h", "-read", "r", "-fpre", "p", "-fsuf", "s"}, "missing a second -input"},
      {{"-input", "h", "-input", "i", "-fpre", "p", "-fsuf", "s"}, "missing -read"},
      {{"-input", "h", "-input", "i", "-read", "r", "-fsuf", "s"}, "missing -fpre"},
      {{"-input", "h", "-input", "i", "-read", "r", "-fpre", "p"}, "missing -fsuf"},
      {{"-input", "h", "-input", "i"}, "missing -read (the read file), -fpre"},
      {{"-K", "12"}, "missing -input"},
  };
  for (const std::string& program : kPrograms) {
    for (const auto& c : cases) {
      ts::RunResult r = ts::runTool(program, c.args);
      EXPECT_EQ(r.status, 1) << program << " " << c.missing;
      // rfind with start 0 can match at position 0 only, so this reads as "err begins with". The
      // same idiom is used throughout the suite.
      EXPECT_EQ(r.err.rfind(program + ": " + c.missing, 0), 0u) << r.err;
      EXPECT_NE(r.err.find("usage: " + program), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Could not open"), std::string::npos) << r.err;
    }
    // An unknown word is compared in full: the first line comes without the program's name, the
    // second with it, and no usage text follows, unlike for missing words.
    ts::RunResult bad = ts::runTool(program, {"-bogus", "1"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Unrecognized option: -bogus\n" + program + ": -bogus is not an option word of " +
                           program + "; see " + program + " --help\n");
  }
}

TEST(ScanFailures, InputsAreProbedInOrderAndNoListIsLeft) {
  // One data set serves all the cases and both programs. A file left behind by one failed run
  // would therefore show up in the listings of the runs after it too.
  ScanFiles files({"ACGTACGTACGTACGTACGTACGT"}, {entry("ACGT", {{0, 0}})});
  const std::string missing = files.dir.file("missing");
  const std::string noFolder = files.dir.file("nofolder") + "/";
  const struct {
    // Most cases break something later in the order as well, so the message that wins proves the
    // order: hash file, index file, hash range, read ranges, read file, output folder. The first
    // case, for example, also names a missing read file and a missing folder, yet must report file
    // 1.
    std::string name;
    bool hashMissing, indexMissing;
    std::vector<std::string> extra;  // appended: later words win
    std::vector<std::string> programs;
    std::string message;
  } cases[] = {
      {"hash file", true, false, {"-read", missing, "-fpre", noFolder}, kPrograms,
       "Could not open file 1. (" + missing + ": No such file or directory)"},
      {"both pair files", true, true, {}, kPrograms, "Could not open file 1."},
      {"index file", false, true, {"-read", missing, "-fpre", noFolder}, kPrograms,
       "Could not open file 2. (" + missing + ": No such file or directory)"},
      {"hash range past the index", false, false, {"-ihash_ed", "5", "-read", missing}, kPrograms,
       files.dir.file("index.bin") + ": hash range 0..5 ends past the end of the index"},
      {"read ranges' starts", false, false, {"-st", "5", "-st2", "0", "-read", missing}, {"olapscan"},
       "read ranges: requirement st1 <= st2 failed (-st 5 is above -st2 0)\n"},
      {"read ranges' ends", false, false, {"-ed", "7", "-ed2", "6", "-read", missing}, {"olapscan"},
       "read ranges: requirement ed1 <= ed2 failed (-ed 7 is above -ed2 6)\n"},
      {"read file", false, false, {"-read", missing, "-fpre", noFolder}, kPrograms,
       "Could not open file for memory map. (" + missing + ": No such file or directory)"},
      {"output folder", false, false, {"-fpre", noFolder}, kPrograms,
       noFolder + "neighbors_out.list: cannot create output file"},
  };
  for (const auto& c : cases) {
    for (const std::string& program : c.programs) {
      std::vector<std::string> args = files.args("out");
      // Replaced in place rather than appended: index 1 holds the hash file's path and index 3 the
      // index file's, as ScanFiles::args lays them out.
      if (c.hashMissing) args[1] = missing;
      if (c.indexMissing) args[3] = missing;
      ts::RunResult r = ts::runTool(program, args + c.extra);
      EXPECT_EQ(r.status, 1) << program << " " << c.name;
      EXPECT_EQ(r.err.rfind(program + ": " + c.message, 0), 0u) << c.name << ": " << r.err;
      // Exactly one newline means the failure is a single line with no usage text after it. The
      // listing below then shows that neither a list nor a partial file is left in the folder.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(files.dir.list(), (std::vector<std::string>{"hash.bin", "index.bin", "reads.bin"}))
          << program << " " << c.name;
    }
  }
}

TEST(ScanFailures, AnOccurrenceOutsideItsReadEndsTheRun) {
  // Read 0 has 24 bases, read 1 has 30; the read file holds two reads.
  const std::vector<std::string> reads = {std::string(24, 'A'), std::string(30, 'A')};
  // Valid positions run from 0 to length - 1. In read 0 with 24 bases, 24 is the first bad one and
  // 23 the last good one. The ids 2 and 4294967295 are both past the two reads, and 4000000000
  // would turn negative in a signed 32-bit number.
  const struct {
    KmerOccurrence bad;
    std::string expect;  // empty: the run succeeds
  } cases[] = {
      {{2, 3}, "hash id 1: read 2 (position 3) is not in the read file"},
      {{0xFFFFFFFFu, 0}, "hash id 1: read 4294967295 (position 0) is not in the read file"},
      {{0, 24}, "hash id 1: read 0: position 24 lies beyond the end of the read (24 bases"},
      {{1, 4000000000u}, "hash id 1: read 1: position 4000000000 lies beyond the end"},
      {{0, 23}, ""},
  };
  for (const auto& c : cases) {
    // The bad occurrence sits second in the middle k-mer, so hash id 0 has been handled in full
    // and the run is under way when it must stop.
    ScanFiles files(reads, {entry("AAAA", {{0, 0}}), entry("AAAC", {{1, 0}, c.bad}),
                            entry("AAAG", {{0, 1}})});
    for (const std::string& program : kPrograms) {
      // olaptune's default read range holds no read, so -ed 1 gives it read 0 to work on. Giving
      // -ed2 the same value keeps olapscan's requirement that -ed is not above -ed2.
      ts::RunResult r = ts::runTool(program, files.args("out") + std::vector<std::string>{"-ed", "1", "-ed2", "1"});
      if (c.expect.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1) << program;
      EXPECT_EQ(r.err.rfind(program + ": " + files.dir.file("hash.bin") + ": " + c.expect, 0), 0u)
          << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(files.dir.list(), (std::vector<std::string>{"hash.bin", "index.bin", "reads.bin"}))
          << program;
    }
  }
}

TEST(ScanFailures, KmersSkippedByTheCoverageFilterAreNotLookedAt) {
  ScanFiles files({std::string(30, 'A')},
                  {entry("AAAA", {{0, 0}, {7, 0}, {0, 99}}), entry("AAAC", {{0, 2}})});
  // The first k-mer has 3 occurrences, two of them bad. With max_cov 1 the filter starts at 3 * 1
  // = 3 occurrences, so the k-mer is skipped and its bad records do no harm. With max_cov 2 it
  // starts at 6, the k-mer is scanned, and the first bad record, read 7, is the one reported.
  ts::RunResult skipped = ts::runTool("olapscan", files.args("out") + std::vector<std::string>{"-max_cov", "1"});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  ts::RunResult scanned = ts::runTool("olapscan", files.args("out") + std::vector<std::string>{"-max_cov", "2"});
  EXPECT_EQ(scanned.status, 1);
  EXPECT_NE(scanned.err.find("hash id 0: read 7"), std::string::npos) << scanned.err;
}

TEST(ScanFailures, AnIndexEntryOfAnotherLengthStopsTheWalkAtTheRangeEnd) {
  // Entry 1 is one base longer than entry 0, so walking it would carry the
  // scan past the end of the range 0-2 and into entry 2.
  ScanFiles files({std::string(30, 'A')},
                  {entry("AAAA", {{0, 0}}), entry("AAAAA", {}), entry("AAAA", {{0, 1}})});
  for (const std::string& program : kPrograms) {
    // The range 0..2 lies within the three-entry index, so the check on the range's end passes and
    // it is the walk that must notice the other length at hash id 1, even though that entry has no
    // occurrences.
    ts::RunResult r = ts::runTool(program, files.args("out", 0, 2) + std::vector<std::string>{"-ed", "1", "-ed2", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, program + ": " + files.dir.file("index.bin") +
                         ": hash id 1: k-mer length differs from the first entry's\n");
    EXPECT_FALSE(ts::fileExists(files.listPath("out")));
  }
}

// ---------------------------------------------------------------------------
// Worked cases

TEST(ScanCases, EmptyHashRangeGivesAnEmptyFile) {
  ScanFiles files({std::string(30, 'A')}, {entry("AAAA", {{0, 0}}), entry("AAAC", {{0, 1}})});
  for (const std::string& program : kPrograms) {
    EXPECT_EQ(runList(program, files, files.args(program, 1, 1) + std::vector<std::string>{"-ed", "1", "-ed2", "1"}, program), "");
  }
  // olaptune's default read range 0 to 0 holds no read.
  EXPECT_EQ(runList("olaptune", files, files.args("d"), "d"), "");
}

TEST(ScanCases, CoverageFilterSkipsKmersWithThreeTimesMaxCovOccurrences) {
  // A k-mer is skipped from 3 * max_cov occurrences on: with max_cov 5, 14 pass and 15 do not.
  // Zero and negative values switch the filter off. For 2147483647 the product is 6442450941, more
  // than 32 bits hold, and the k-mer must still be scanned.
  const struct {
    uint32_t occurrences;
    std::string maxCov;
    bool scanned;
  } cases[] = {{14, "5", true}, {15, "5", false}, {15, "0", true}, {15, "-3", true},
               {15, "2147483647", true}, {3, "1", false}};
  for (const auto& c : cases) {
    // Identical reads with the k-mer at the same position overlap at offset 0 without a mismatch,
    // so a scanned k-mer gives every read an entry for every read, itself included, in ascending
    // order. A skipped one gives an empty list.
    std::vector<std::string> reads(c.occurrences, "ACGTTGCAACGTTGCAACGTTGCA");
    std::vector<KmerOccurrence> occ;
    for (uint32_t r = 0; r < c.occurrences; ++r) occ.push_back({r, 2});
    ScanFiles files(reads, {entry("GTTG", occ)});
    std::vector<ListRecord> expected;
    if (c.scanned)
      for (uint32_t r = 0; r < c.occurrences; ++r) {
        expected.push_back({r, {}});
        for (uint32_t n = 0; n < c.occurrences; ++n) expected.back().entries.push_back({n, 0, 0});
      }
    EXPECT_EQ(runList("olapscan", files, files.args("s") + std::vector<std::string>{"-max_cov", c.maxCov}, "s"),
              ts::listFileBytes(expected))
        << c.occurrences << " occurrences, max_cov " << c.maxCov;
    // olaptune has no coverage filter.
    std::vector<ListRecord> all;
    // The same expectation whatever max_cov says: olaptune accepts the word but must not act on
    // it. Its -ed 100 lies past the last read, which is allowed.
    for (uint32_t r = 0; r < c.occurrences; ++r) {
      all.push_back({r, {}});
      for (uint32_t n = 0; n < c.occurrences; ++n) all.back().entries.push_back({n, 0, 0});
    }
    EXPECT_EQ(runList("olaptune", files,
                      files.args("t") + std::vector<std::string>{"-max_cov", c.maxCov, "-ed", "100"}, "t"),
              ts::listFileBytes(all));
  }
}

TEST(ScanCases, ASingleOccurrencePairsItsReadWithItself) {
  // A read's overlap with itself is its whole length, so -h decides alone: 20 bases reach h 20, 19
  // do not. Below the bound the read gets no record at all, not an empty one. With e 0 the entry
  // still passes, having no mismatches.
  const struct {
    int length;
    std::string h, e;
    bool neighbor;
  } cases[] = {{30, "20", "0.3", true}, {20, "20", "0.3", true}, {19, "20", "0.3", false},
               {30, "20", "0", true}};
  for (const auto& c : cases) {
    // Read 0 is a 2-base filler without an occurrence, so the pairing read has id 1. This shows
    // that ids come from the occurrence records and that reads without k-mers get no record.
    std::vector<std::string> reads = {"AC", std::string(static_cast<size_t>(c.length), 'G')};
    ScanFiles files(reads, {entry("GGG", {{1, 5}})});
    std::vector<ListRecord> expected;
    if (c.neighbor) expected.push_back({1, {{1, 0, 0}}});
    for (const std::string& program : kPrograms)
      EXPECT_EQ(runList(program, files,
                        files.args("o") + std::vector<std::string>{"-h", c.h, "-e", c.e, "-ed", "2", "-ed2", "2"}, "o"),
                ts::listFileBytes(expected))
          << program << " length " << c.length << " h " << c.h << " e " << c.e;
  }
}

// Reads 3 and 8 share a k-mer at positions 10 and 4 and differ once in their
// 34-base overlap; the other reads share nothing.
struct ThreeAndEight {
  std::vector<std::string> reads;
  ThreeAndEight() {
    std::mt19937 rng(38);
    for (int i = 0; i < 10; ++i) reads.push_back(randomBases(rng, 40));
    // Base j of read 8 is base j + 6 of read 3 for the first 34 bases, which matches the k-mer
    // positions: 10 - 4 = 6. The last 6 bases are new and lie outside the overlap.
    reads[8] = reads[3].substr(6) + randomBases(rng, 6);
    // Base 20 of read 8 lies against base 26 of read 3. The shared 10-base k-mer covers bases 4 to
    // 13 of read 8, so the change leaves it intact.
    reads[8][20] = otherBase(reads[8][20]);
  }
};

TEST(ScanCases, ReadsThreeAndEightGetMirroredEntries) {
  ThreeAndEight data;
  const std::string kmer = data.reads[3].substr(10, 10);
  // An offset is the read's own k-mer position minus the neighbor's: 10 - 4 = 6 from read 3 and 4
  // - 10 = -6 from read 8. The mismatch count is the same on both sides.
  const std::vector<ListRecord> both = {{3, {{3, 0, 0}, {8, 6, 1}}}, {8, {{3, -6, 1}, {8, 0, 0}}}};
  // The order of the occurrences within a k-mer must not show in the list, so both orders are run
  // against the same expectations.
  for (auto occ : {std::vector<KmerOccurrence>{{3, 10}, {8, 4}}, std::vector<KmerOccurrence>{{8, 4}, {3, 10}}}) {
    ScanFiles files(data.reads, {entry(kmer, occ)});
    EXPECT_EQ(runList("olapscan", files, files.args("s"), "s"), ts::listFileBytes(both));
    // olaptune writes records for the reads in [st, ed) and looks at a pair from its smaller read.
    // In 0-5, read 3 lists read 8 although 8 is outside the range. In 5-10, read 8 lists only
    // itself, because read 3 is not scanned. Read 9 has no occurrence, so the last range yields
    // nothing.
    const struct {
      std::string st, ed;
      std::vector<ListRecord> expected;
    } ranges[] = {
        {"0", "5", {{3, {{3, 0, 0}, {8, 6, 1}}}}},
        {"0", "10", both},
        {"5", "10", {{8, {{8, 0, 0}}}}},
        {"0", "0", {}},
        {"9", "4294967295", {}},
    };
    for (const auto& r : ranges)
      EXPECT_EQ(runList("olaptune", files, files.args("t") + std::vector<std::string>{"-st", r.st, "-ed", r.ed}, "t"),
                ts::listFileBytes(r.expected))
          << "range " << r.st << "-" << r.ed;
    // Read ranges select nothing in olapscan.
    EXPECT_EQ(runList("olapscan", files,
                      files.args("r") + std::vector<std::string>{"-st", "0", "-ed", "100", "-st2", "0", "-ed2", "100"},
                      "r"),
              ts::listFileBytes(both));
  }
}

TEST(ScanCases, APairMetAgainKeepsItsFirstAlignmentUnlessAStrictlyBetterOnePasses) {
  // A has period 10 and B is A shifted by 5, so B lies against A at offsets
  // +5 and -5 with 35 bases of overlap each. Changing B[0] or B[1] costs only
  // the +5 alignment a mismatch, changing B[39] only the -5 one.
  std::mt19937 rng(5);
  // Four repeats make 40 bases, and b moves the first 5 to the end. Because of the period, b[j]
  // equals both a[j + 5] and a[j - 5] wherever those exist, so each of the two alignments starts
  // out without mismatches.
  std::string unit = randomBases(rng, 10);
  std::string a = unit + unit + unit + unit;
  std::string b = a.substr(5) + a.substr(0, 5);
  auto withChanges = [&](std::vector<int> at) {
    std::string s = b;
    for (int i : at) s[static_cast<size_t>(i)] = otherBase(s[static_cast<size_t>(i)]);
    return s;
  };
  // Positions are chosen for their difference, A's minus B's: 10 - 5 and 20 - 15 both give +5, and
  // 5 - 10 gives -5.
  const KmerOccurrence plus5[] = {{0, 10}, {1, 5}}, minus5[] = {{0, 5}, {1, 10}}, plus5b[] = {{0, 20}, {1, 15}};
  const std::string randomRead = randomBases(rng, 40);
  // With bases 0, 1 and 39 changed, +5 has 2 mismatches and -5 has 1 over the same 35 bases, so -5
  // wins whichever comes first. With 0 and 39 changed both have 1, and the alignment met first
  // stays. Meeting +5 again through another k-mer leaves offset 5 with 2 mismatches.
  const struct {
    std::string name;
    std::string readB;
    std::vector<std::vector<KmerOccurrence>> kmers;  // in index order
    int offset, nerr;                                // of A's entry for B; nerr -1: none
  } cases[] = {
      {"fewer mismatches at another offset replace", withChanges({0, 1, 39}),
       {{plus5[0], plus5[1]}, {minus5[0], minus5[1]}}, -5, 1},
      {"more mismatches at another offset do not", withChanges({0, 1, 39}),
       {{minus5[0], minus5[1]}, {plus5[0], plus5[1]}}, -5, 1},
      {"an equal rate keeps the first", withChanges({0, 39}),
       {{plus5[0], plus5[1]}, {minus5[0], minus5[1]}}, 5, 1},
      {"the same offset again changes nothing", withChanges({0, 1, 39}),
       {{plus5[0], plus5[1]}, {plus5b[0], plus5b[1]}}, 5, 2},
      {"a failing alignment never removes one", randomRead,
       {{{0, 0}, {1, 0}}}, 0, -1},
  };
  for (const auto& c : cases) {
    std::vector<KmerEntry> entries;
    // The last letter follows the index, so the k-mers AACA, AACC, ... are distinct and ascend in
    // the order in which the case wants its alignments met. That allows at most four k-mers in a
    // case.
    for (size_t i = 0; i < c.kmers.size(); ++i) entries.push_back(entry("AAC" + std::string(1, "ACGT"[i]), c.kmers[i]));
    ScanFiles files({a, c.readB}, entries);
    std::vector<ListRecord> expected = {{0, {{0, 0, 0}}}, {1, {{1, 0, 0}}}};
    if (c.nerr >= 0) {
      expected[0].entries.push_back({1, c.offset, c.nerr});
      // Entries ascend by neighbor id, so on read 1's side the entry for read 0 goes before its
      // own. The offset changes sign there; the count does not.
      expected[1].entries.insert(expected[1].entries.begin(), {0, -c.offset, c.nerr});
    }
    EXPECT_EQ(runList("olapscan", files, files.args("s"), "s"), ts::listFileBytes(expected)) << c.name;
    EXPECT_EQ(runList("olaptune", files, files.args("t") + std::vector<std::string>{"-ed", "2"}, "t"),
              ts::listFileBytes(expected))
        << c.name;
  }
}

TEST(ScanCases, AFailingPairGetsNoEntry) {
  std::mt19937 rng(11);
  std::string a = randomBases(rng, 30);
  std::string tooDifferent = a;
  // Changes bases 0, 3, ..., 27, which makes 10 mismatches in 30 bases, a rate of 0.33.
  for (int i = 0; i < 10; ++i) tooDifferent[static_cast<size_t>(3 * i)] = otherBase(a[static_cast<size_t>(3 * i)]);
  // In the first case the offset is 10 - 0 = 10, which leaves 30 - 10 = 20 bases of overlap, fewer
  // than the 25 asked for. In the second the whole 30 bases overlap, so the length passes and the
  // mismatches must reject the pair. Either way the reads keep their own entries.
  const struct {
    std::string name, b;
    KmerOccurrence occA, occB;
  } cases[] = {
      {"overlap of 20 below h 25", a, {0, 10}, {1, 0}},
      {"10 mismatches in 30 above e 0.3", tooDifferent, {0, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    ScanFiles files({a, c.b}, {entry("ACGT", {c.occA, c.occB})});
    const std::string expected = ts::listFileBytes({{0, {{0, 0, 0}}}, {1, {{1, 0, 0}}}});
    EXPECT_EQ(runList("olapscan", files, files.args("s") + std::vector<std::string>{"-h", "25"}, "s"), expected)
        << c.name;
  }
}

TEST(ScanCases, MismatchCountsUpToTheBoundAndTheStorableLimitPass) {
  // Two reads of 200 bases sharing a k-mer at position 0 differ in `changed`
  // evenly spread bases of their 200-base overlap. Counts above 127 cannot
  // be stored; a count equal to overlap * e passes.
  std::mt19937 rng(127);
  const std::string a = randomBases(rng, 200);
  // The bound is 200 * e. With e 1 it is 200, so 128 and 200 mismatches are within it and are
  // dropped because the entry cannot hold them. With e 0.5 it is 100, which passes where 101
  // fails. "-0" has to act as 0 and still let an exact overlap through.
  const struct {
    int changed;
    std::string e;
    bool neighbor;
  } cases[] = {{127, "1", true}, {128, "1", false}, {200, "1", false}, {100, "0.5", true},
               {101, "0.5", false}, {0, "0", true}, {1, "0", false}, {0, "-0", true}};
  for (const auto& c : cases) {
    std::string b = a;
    for (int i = 0; i < c.changed; ++i) {
      // Since changed is at most 200, the positions step by at least one and never repeat, so b
      // ends up with exactly that many mismatches.
      const size_t at = static_cast<size_t>(i * 200 / std::max(c.changed, 1));
      b[at] = otherBase(b[at]);
    }
    ScanFiles files({a, b}, {entry("ACGT", {{0, 0}, {1, 0}})});
    std::vector<ListRecord> expected;
    expected = {{0, {{0, 0, 0}}}, {1, {{1, 0, 0}}}};
    if (c.neighbor) {
      expected[0].entries.push_back({1, 0, c.changed});
      expected[1].entries.insert(expected[1].entries.begin(), {0, 0, c.changed});
    }
    const std::vector<std::string> params = {"-h", "100", "-e", c.e, "-ed", "2", "-ed2", "2"};
    for (const std::string& program : kPrograms) {
      // The 128-mismatch case makes the programs print the warning about unstored pairs, which
      // runList lets pass. The list is then held against both the hand-made expectation and the
      // model, which must agree with each other too.
      const std::string list = runList(program, files, files.args(program) + params, program);
      EXPECT_EQ(list, ts::listFileBytes(expected)) << program << " " << c.changed << " mismatches, e " << c.e;
      EXPECT_EQ(list, runModel(program, files, files.args("m") + params, "m")) << program << " " << c.changed;
    }
  }
}

// Reads 0 to 1001 are one sequence. The first k-mer lies in reads 1 to 1001,
// so read 1 pairs with all of them and is full; the second lies in reads 0
// and 1.
TEST(ScanCases, AFullReadPairsNoFurtherInOlapscanButStillReceivesInOlaptune) {
  std::vector<std::string> reads(1002, "ACGTTGCAACGTTGCAACGTTGCAACGTTG");
  std::vector<KmerOccurrence> many;
  // 1001 occurrences bring read 1 to itself and 1000 others, exactly the cap. Read 0 is left out
  // so that it first meets read 1 in the second k-mer, when read 1 is already full.
  for (uint32_t r = 1; r <= 1001; ++r) many.push_back({r, 0});
  ScanFiles files(reads, {entry("ACGT", many), entry("CGTT", {{0, 1}, {1, 1}})});

  const std::string scan = runList("olapscan", files, files.args("s"), "s");
  EXPECT_EQ(scan, runModel("olapscan", files, files.args("m"), "m"));
  auto maps = neighborMaps(scan);
  // The explicit counts are needed beside the comparison with the model: a wrong cap present in
  // both would go unseen there.
  EXPECT_EQ(maps[1].size(), 1001u);
  EXPECT_EQ(maps[1].begin()->first, 1u);
  EXPECT_EQ(maps[1].rbegin()->first, 1001u);
  EXPECT_EQ(maps[0].size(), 1u);  // only itself: read 1 was full
  for (const auto& [read, neighbors] : maps) EXPECT_LE(neighbors.size(), 1001u) << read;

  const std::string tune = runList("olaptune", files, files.args("t") + std::vector<std::string>{"-ed", "1002"}, "t");
  EXPECT_EQ(tune, runModel("olaptune", files, files.args("m") + std::vector<std::string>{"-ed", "1002"}, "m"));
  auto tuned = neighborMaps(tune);
  // In olaptune read 0, which is not full, pairs from its own side and read 1 still takes the
  // entry, so read 1 ends with 1002 neighbors, one above olapscan's cap.
  EXPECT_EQ(tuned[1].size(), 1002u);
  EXPECT_EQ(tuned[1].count(0), 1u);
  EXPECT_EQ(tuned[0].size(), 2u);
}

TEST(ScanCases, FullReadsAreDroppedFromLaterKmers) {
  // 1100 copies of one read: read 0 pairs with reads 0 to 1000 and is full,
  // so in the second k-mer it does not pair with read 1100.
  std::vector<std::string> reads(1101, "GATTACAGATTACAGATTACAGATTACA");
  std::vector<KmerOccurrence> many;
  // Read 1100 is missing from this k-mer, so the second k-mer is its sole chance to meet read 0.
  // There it must end up with nothing but itself.
  for (uint32_t r = 0; r < 1100; ++r) many.push_back({r, 0});
  ScanFiles files(reads, {entry("AAAA", many), entry("AAAC", {{0, 3}, {1100, 3}})});
  const std::string scan = runList("olapscan", files, files.args("s"), "s");
  EXPECT_EQ(scan, runModel("olapscan", files, files.args("m"), "m"));
  auto maps = neighborMaps(scan);
  // An ASSERT, because the next line reads the last element, which an empty map does not have.
  ASSERT_EQ(maps[0].size(), 1001u);
  EXPECT_EQ(maps[0].rbegin()->first, 1000u);
  EXPECT_EQ(maps[1100].size(), 1u);
  for (const auto& [read, neighbors] : maps) EXPECT_LE(neighbors.size(), 1001u) << read;
}

TEST(ScanCases, ReadsFillUpOverSeveralKmersAsInTheModel) {
  // 1100 reads of one sequence. The first k-mer pairs reads 0 to 599 with
  // each other, so no read can fill up in it; the second brings reads 300 to
  // 1099 together, and reads 300 to 599 pass 1000 neighbors during it. The
  // third, in shuffled order, at another offset, meets full reads and pairs
  // met before.
  const std::vector<std::string> reads(1100, "ACGTTGCAACGTTGCAGGCCATTACGTTGCAACGTTGCA");
  // A read in 300 to 599 has 600 neighbors after the first k-mer, itself included, and the second
  // offers it 500 more. That would make 1100, so it reaches the cap of 1001 partway through the
  // k-mer.
  std::vector<KmerOccurrence> first, second, third;
  for (uint32_t r = 0; r < 600; ++r) first.push_back({r, 0});
  for (uint32_t r = 300; r < 1100; ++r) second.push_back({r, 8});
  // Even reads take position 8 and odd ones position 0, so reads of unlike parity meet at offset 8
  // or -8 and the others at 0. The shuffle has a fixed seed, so the order is mixed but stays the
  // same on one standard library.
  for (uint32_t r = 0; r < 1100; r += 3) third.push_back({r, r % 2 ? 0u : 8u});
  std::shuffle(third.begin(), third.end(), std::mt19937(3));
  ScanFiles files(reads, {entry("ACGT", first), entry("CAAC", second), entry("GTTG", third)});
  const std::vector<std::string> tuneRange = {"-st", "0", "-ed", "700"};
  const struct {
    std::string program;
    std::vector<std::string> extra;
  } runs[] = {{"olapscan", {}}, {"olaptune", tuneRange}};
  for (const auto& run : runs) {
    const std::string list = runList(run.program, files, files.args("p") + run.extra, "p");
    EXPECT_EQ(list, runModel(run.program, files, files.args("m") + run.extra, "m")) << run.program;
    size_t largest = 0;
    for (const auto& [read, neighbors] : neighborMaps(list)) largest = std::max(largest, neighbors.size());
    // At least rather than exactly 1001, because in olaptune a full read can still receive
    // entries. The check makes sure that the data reaches the cap at all.
    EXPECT_GE(largest, 1001u) << run.program;
  }
}

// ---------------------------------------------------------------------------
// Alignments a list entry cannot hold

// Any read id a key can hold.
constexpr uint64_t kAnyReads = uint64_t{1} << 32;

// The keys of a file written by -unstored, read as its readers do (which
// also checks that they ascend, each once).
std::vector<uint64_t> unstoredKeys(const std::string& path) {
  // A file of pairs is a bare run of 8-byte keys, so its size must divide by 8. readUnstoredPairs
  // throws on a bad file, which fails the calling test.
  EXPECT_EQ(ts::readBytes(path).size() % 8, 0u) << path;
  return readUnstoredPairs(path, kAnyReads);
}

// The first read takes the high 32 bits, so keys sort by first read and then by second: pairKey(1,
// 5) is 4294967301 and lies below pairKey(2, 3). The function does not order its arguments; the
// caller passes the smaller id first.
uint64_t pairKey(uint32_t a, uint32_t b) { return static_cast<uint64_t>(a) << 32 | b; }

// Every entry of a list (other than a read's own) has its mirror: the same
// count and the opposite offset on the neighbor's side.
void expectSymmetric(const std::string& list, const std::string& what) {
  // Meant for scans that cover all the reads. An olaptune run over part of them lists a pair on
  // one side only and would fail here.
  const auto maps = neighborMaps(list);
  for (const auto& [read, neighbors] : maps)
    for (const auto& [nb, info] : neighbors) {
      if (nb == read) continue;
      auto other = maps.find(nb);
      // ASSERT rather than EXPECT: the lines after it follow the iterator, which must not be the
      // end of the map. It ends the check at the first lost mirror.
      ASSERT_NE(other, maps.end()) << what << ": read " << nb << " has no record, but read " << read << " lists it";
      auto back = other->second.find(read);
      ASSERT_NE(back, other->second.end()) << what << ": " << read << " lists " << nb << ", not the other way";
      EXPECT_EQ(back->second, std::make_pair(-info.first, info.second)) << what << ": " << read << " and " << nb;
    }
}

TEST(ScanUnstorable, OffsetsAtTheEdgeOfTheByteAreStoredOnBothSidesOrNotAtAll) {
  // Two 250-base reads cut from one random genome `shift` bases apart, with
  // one substitution in their overlap, and the full k-mer table of the
  // reads. Seen from the smaller read id the offset is `offset`; from the
  // other read it is the opposite. -128 fits a signed byte, but its mirror
  // +128 does not: neither is stored, as +128 and -128 are not.
  std::mt19937 rng(128);
  const std::string genome = randomBases(rng, 700);
  for (int offset : {-128, -127, 127, 128}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    const int shift = offset < 0 ? -offset : offset;
    // The reads overlap in 250 - shift bases, 122 for a shift of 128 and 123 for 127, well above
    // the -h 40 used below. The changed base 40 of right lies within that in all four cases, so
    // every alignment has exactly one mismatch.
    std::string left = genome.substr(100, 250), right = genome.substr(static_cast<size_t>(100 + shift), 250);
    right[40] = otherBase(right[40]);  // in the overlap: base shift + 40 of left
    // Read 0 sees read 1 at `offset`: base j of read 1 against base j + offset of read 0.
    const std::vector<std::string> reads = offset > 0 ? std::vector<std::string>{left, right}
                                                      : std::vector<std::string>{right, left};
    const int K = 12;
    ScanFiles files(reads, ts::kmerTable(reads, K));
    // The entry and its mirror must both fit a signed byte. The byte alone would take -128, so the
    // usable range is cut to the symmetric -127..127.
    const bool storable = offset >= -127 && offset <= 127;
    std::vector<ListRecord> expected = {{0, {{0, 0, 0}}}, {1, {{1, 0, 0}}}};
    if (storable) {
      expected[0].entries.push_back({1, offset, 1});
      expected[1].entries.insert(expected[1].entries.begin(), {0, -offset, 1});
    }
    // One mismatch in 122 bases is far below e 0.1. When a pair is missing from the list it is
    // therefore the offset that kept it out, not the bounds.
    const std::vector<std::string> params = {"-h", "40", "-e", "0.1", "-K", std::to_string(K)};
    const std::vector<uint64_t> lost = storable ? std::vector<uint64_t>{} : std::vector<uint64_t>{pairKey(0, 1)};
    for (const std::string& program : kPrograms) {
      const std::vector<std::string> range = program == "olaptune" ? std::vector<std::string>{"-st", "0", "-ed", "2"}
                                                                   : std::vector<std::string>{};
      // Without -unstored: the list and a warning that counts the pair.
      ts::RunResult warned = ts::runTool(program, files.args(program) + params + range);
      EXPECT_EQ(warned.status, 0) << warned.err;
      // The whole of standard error is compared, so the count must be 1 although the reads share
      // many k-mers: a pair is counted once, however often it is met.
      EXPECT_EQ(warned.err, storable ? "" : unstoredWarning(program, 1));
      const std::string list = ts::readBytes(files.listPath(program));
      EXPECT_EQ(list, ts::listFileBytes(expected)) << program;
      expectSymmetric(list, program);
      // With -unstored: the pair in the file instead of the warning.
      const std::string lostPath = files.dir.file(program + ".unstored");
      ts::RunResult quiet = ts::runTool(program, files.args(program + "u") + params + range +
                                                     std::vector<std::string>{"-unstored", lostPath});
      EXPECT_EQ(quiet.status, 0) << quiet.err;
      EXPECT_EQ(quiet.err, "");
      EXPECT_EQ(ts::readBytes(files.listPath(program + "u")), list);
      EXPECT_EQ(unstoredKeys(lostPath), lost) << program;
      // The model finds the same.
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      // The model runs without -unstored and hands its lost pairs back through modelLost. This is
      // why the call is spelled out instead of going through runModel, which does not return them.
      std::vector<std::string> args = files.args("m") + params + range;
      for (std::string& a : args) argv.push_back(a.data());
      Options opt(static_cast<int>(argv.size()), argv.data());
      std::vector<uint64_t> modelLost;
      runScanModel(program == "olaptune", opt, nullptr, &modelLost);
      EXPECT_EQ(ts::readBytes(files.listPath("m")), list) << program;
      EXPECT_EQ(modelLost, lost) << program;
    }
    // olaptune over the smaller read alone lists the pair on its side only.
    std::vector<ListRecord> first = {expected[0]};
    EXPECT_EQ(runList("olaptune", files, files.args("t1") + params + std::vector<std::string>{"-st", "0", "-ed", "1"}, "t1"),
              ts::listFileBytes(first));
  }
}

TEST(ScanUnstorable, MoreThan127MismatchesWithinTheBoundAreCountedNotStored) {
  // 300-base reads at offset 0 with 130 evenly spread differences: within
  // e = 0.5 (bound 150), but no entry holds 130.
  std::mt19937 rng(130);
  const std::string a = randomBases(rng, 300);
  std::string b = a;
  // i * 300 / 130 moves on by at least 2 each time, so the 130 positions are distinct.
  for (int i = 0; i < 130; ++i) b[static_cast<size_t>(i * 300 / 130)] = otherBase(b[static_cast<size_t>(i * 300 / 130)]);
  ScanFiles files({a, b}, {entry("ACGT", {{0, 0}, {1, 0}})});
  for (const std::string& program : kPrograms) {
    const std::string lostPath = files.dir.file(program + ".unstored");
    const std::vector<std::string> params = {"-h", "100", "-e", "0.5", "-ed", "2", "-ed2", "2", "-unstored", lostPath};
    // runList accepts a warning about unstored pairs, so the proof that the pair was noticed is
    // its key in the file, checked two lines down.
    const std::string list = runList(program, files, files.args(program) + params, program);
    EXPECT_EQ(list, ts::listFileBytes({{0, {{0, 0, 0}}}, {1, {{1, 0, 0}}}})) << program;
    EXPECT_EQ(unstoredKeys(lostPath), std::vector<uint64_t>{pairKey(0, 1)}) << program;
  }
}

TEST(ScanUnstorable, ListsAreSymmetricAndPairsCountedAsTheModelHasThemOnLongReads) {
  // Reads of 150 to 320 bases, loose bounds: many pairs overlap at offsets
  // beyond the byte, and at -128 from the smaller read.
  ScanDataShape shape;
  shape.seed = 5;
  shape.genomeLen = 1200;
  shape.nReads = 60;
  shape.minLen = 150;
  shape.maxLen = 320;
  shape.mutation = 0.05;
  shape.K = 8;
  shape.shuffle = true;
  ScanData data = makeScanData(shape);
  ScanFiles files(data);
  const uint32_t n = files.nEntries;
  const std::string nReads = std::to_string(data.reads.size());
  const std::vector<std::string> params = {"-h", "30", "-e", "0.1", "-K", std::to_string(shape.K)};
  const struct {
    std::string program;
    int64_t st, ed;
    std::vector<std::string> extra;
  } runs[] = {
      {"olapscan", 0, n, {}},
      {"olapscan", n / 3, 2 * n / 3, {}},
      {"olaptune", 0, n, {"-st", "0", "-ed", nReads}},
      {"olaptune", 0, n, {"-st", "10", "-ed", "40"}},
  };
  // Keeps the lost pairs of run 0, the full olapscan run, for the comparison with run 2, olaptune
  // over all reads. Both are picked by index, so the order of the runs above matters.
  std::vector<uint64_t> all;
  for (size_t i = 0; i < std::size(runs); ++i) {
    const auto& run = runs[i];
    const std::string suffix = std::to_string(i), lostPath = files.dir.file(suffix + ".unstored");
    const std::vector<std::string> args =
        files.args(suffix, run.st, run.ed) + params + run.extra + std::vector<std::string>{"-unstored", lostPath};
    const std::string list = runList(run.program, files, args, suffix);
    // Left out for the olaptune run over reads 10 to 40, where a neighbor outside the range has no
    // record of its own to mirror the entry.
    if (run.extra.empty() || run.extra[1] == "0") expectSymmetric(list, run.program + " " + suffix);

    std::vector<char*> argv{const_cast<char*>(run.program.c_str())};
    std::vector<std::string> margs = files.args("m" + suffix, run.st, run.ed) + params + run.extra;
    for (std::string& a : margs) argv.push_back(a.data());
    Options opt(static_cast<int>(argv.size()), argv.data());
    std::vector<uint64_t> modelLost;
    runScanModel(run.program == "olaptune", opt, nullptr, &modelLost);
    EXPECT_EQ(list, ts::readBytes(files.listPath("m" + suffix))) << run.program << " " << suffix;
    // Compares the pairs themselves and not just their number, so a pair lost in place of another
    // would be noticed.
    EXPECT_EQ(unstoredKeys(lostPath), modelLost) << run.program << " " << suffix;
    if (i == 0) all = modelLost;
    if (i == 2) {
      EXPECT_EQ(modelLost, all) << "olaptune over all reads examines the pairs olapscan does";
    }
  }
  // Without this check, data with no unstorable pair would let all the comparisons above pass on
  // empty vectors.
  EXPECT_FALSE(all.empty()) << "the data set has no pair beyond the byte";
}

TEST(ScanUnstorable, AReadAgainstItselfIsNoPair) {
  // A tandem repeat lies against itself 150 bases on; the read's own entry
  // at offset 0 is what the list holds of it.
  std::mt19937 rng(150);
  const std::string unit = randomBases(rng, 10);
  std::string read;
  for (int i = 0; i < 30; ++i) read += unit;
  // The two occurrences lie in the same read, 150 bases apart, so their offset does not fit the
  // byte. It still must not count as a lost pair.
  ScanFiles files({read}, {entry(unit, {{0, 0}, {0, 150}})});
  for (const std::string& program : kPrograms) {
    // Called directly and not through runList, which would let a warning about unstored pairs
    // pass. Here standard error has to be empty.
    ts::RunResult r = ts::runTool(program, files.args(program) + std::vector<std::string>{"-ed", "1", "-ed2", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << program;
    EXPECT_EQ(ts::readBytes(files.listPath(program)), ts::listFileBytes({{0, {{0, 0, 0}}}})) << program;
  }
}

TEST(ScanUnstorable, TheFileOfPairsIsReadBackOnlyWhenWhole) {
  ts::TempDir dir;
  // Two keys of 8 bytes each. They ascend because the first reads do, 1 before 2, although the
  // second reads go down from 5 to 3.
  std::string two;
  ts::putU64(two, pairKey(1, 5));
  ts::putU64(two, pairKey(2, 3));
  // An empty file is good and holds no pairs. Of the 12-byte file, the first key is whole and the
  // second starts at byte 8 and breaks off at byte 12. The repeated key fails as well, since each
  // must be strictly above the one before it.
  const struct {
    std::string name, bytes, error;  // error: empty when the file is good
  } cases[] = {
      {"two pairs", two, ""},
      {"empty", "", ""},
      {"cut inside a pair", two.substr(0, 12), "pair at byte 8 is cut off at byte 12"},
      {"not ascending", two.substr(8) + two.substr(0, 8), "pair at byte 8 is not above the one before it"},
      {"a pair twice", two.substr(0, 8) + two.substr(0, 8), "pair at byte 8 is not above the one before it"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("pairs");
    ts::writeBytes(path, c.bytes);
    if (c.error.empty()) {
      EXPECT_EQ(readUnstoredPairs(path, kAnyReads).size(), c.bytes.size() / 8) << c.name;
      continue;
    }
    try {
      readUnstoredPairs(path, kAnyReads);
      // Reached only when the bad file was read without an exception. Anything thrown other than
      // Failure passes the catch below and fails the test too.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Failure& f) {
      EXPECT_NE(std::string(f.what()).find(path + ": "), std::string::npos) << f.what();
      EXPECT_NE(std::string(f.what()).find(c.error), std::string::npos) << f.what();
    }
  }
}

// ---------------------------------------------------------------------------
// Reports while scanning

TEST(ScanReports, ProgressCountsTheKmersWalked) {
  ScanDataShape shape;
  shape.seed = 21;
  shape.nReads = 300;
  ScanData data = makeScanData(shape);
  ScanFiles files(data);
  // The scan runs inside the test process, with its own view of the files, because a listener
  // object cannot be handed to a separate program.
  MMAPReads reads(files.dir.file("reads.bin").c_str());
  HashMMAP kmers(files.dir.file("hash.bin").c_str(), files.dir.file("index.bin").c_str(), 0, files.nEntries);
  ScanParams params;
  params.progressSeconds = 1e-9;  // every time the clock is read
  RecordedProgress heard;
  makeNeighborScan(reads, params, &heard)->scan(kmers, 0);
  ASSERT_FALSE(heard.done.empty());
  // The counts may repeat but never fall. The bounds below say that nothing is reported before the
  // first k-mer is done, and that the last report comes before the walk is complete.
  EXPECT_TRUE(std::is_sorted(heard.done.begin(), heard.done.end()));
  EXPECT_GT(heard.done.front(), 0u);
  EXPECT_LT(heard.done.back(), files.nEntries);

  // Off by default: the listener hears nothing.
  RecordedProgress silent;
  makeNeighborScan(reads, ScanParams{}, &silent)->scan(kmers, 0);
  EXPECT_TRUE(silent.done.empty());
}

TEST(ScanReports, ReporterLines) {
  ts::TempDir dir;
  const std::string path = dir.file("err.txt");
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The reporter writes to the stream it is given, so its exact lines can be read back from a
  // file. The third argument is the advice that ends the line about a huge k-mer.
  ScanReporter report("olapscan", 5000, "-max_cov skips such k-mers", f);
  report.progress(1234);
  report.hugeKmer(7, "ACGTACGT", 20001);
  // Only the first huge k-mer gets a line of its own. This second one just raises the total that
  // finish prints, so a data set with many of them does not flood the output.
  report.hugeKmer(9, "TTTTTTTT", 30000);
  // With false, finish prints the total of huge k-mers and then the warning about the 12 unstored
  // pairs. With true it prints the total alone, which explains why that line comes twice in the
  // expected text.
  report.finish(12, false);
  report.finish(12, true);
  // Has to come before the file is read, since the lines may still sit in the stream's buffer.
  std::fclose(f);
  EXPECT_EQ(ts::readBytes(path),
            "olapscan: progress: 1234 of 5000 k-mers\n"
            "olapscan: warning: k-mer at hash id 7 (ACGTACGT) occurs 20001 times: its pair loop is quadratic; "
            "-max_cov skips such k-mers\n"
            "olapscan: warning: 2 k-mers in all occur 20000 times or more (the first is named above)\n" +
                unstoredWarning("olapscan", 12) +
                "olapscan: warning: 2 k-mers in all occur 20000 times or more (the first is named above)\n");
}

TEST(ScanReports, HugeKmersAreNamedWhenNoCoverageFilterSkipsThem) {
  // Reads 0 to 1001 are one sequence: the first k-mer makes every one of
  // them full, so the huge k-mers after it (all on these reads) are cheap
  // to walk.
  std::mt19937 rng(20000);
  const std::string read = randomBases(rng, 40);
  const std::vector<std::string> reads(1002, read);
  std::vector<KmerOccurrence> all, huge, almost;
  for (uint32_t i = 0; i < 1002; ++i) all.push_back({i, 0});
  for (uint32_t i = 0; i < 20000; ++i) huge.push_back({i % 1002, 5});
  // One occurrence short of 20000, so this k-mer is neither named nor counted. The total of 2
  // comes from hash ids 1 and 3.
  almost.assign(huge.begin(), huge.end() - 1);
  ScanFiles files(reads, {entry("AAAAAAAAAAAA", all), entry("ACGTACGTACGT", huge), entry("CCCCCCCCCCCC", almost),
                          entry("GGGGGGGGGGGG", huge)});
  const std::vector<std::string> range = {"-st", "0", "-ed", "1002"};
  // "-max_cov 0" is no filter, so the warning stays. With 10000 the filter would start at 30000
  // occurrences, so the k-mers of 20000 are still scanned, but no warning is printed.
  const struct {
    std::string program;
    std::vector<std::string> extra;
    std::string err;
  } cases[] = {
      {"olapscan", {},
       "olapscan: warning: k-mer at hash id 1 (ACGTACGTACGT) occurs 20000 times: its pair loop is quadratic; "
       "-max_cov skips such k-mers\n"
       "olapscan: warning: 2 k-mers in all occur 20000 times or more (the first is named above)\n"},
      {"olapscan", {"-max_cov", "0"}, "olapscan: warning: k-mer at hash id 1"},
      {"olapscan", {"-max_cov", "10000"}, ""},  // scanned, but the bound is the user's choice
      {"olaptune", range,
       "olaptune: warning: k-mer at hash id 1 (ACGTACGTACGT) occurs 20000 times: its pair loop is quadratic; "
       "olaptune has no coverage filter; a narrower -st/-ed range pairs fewer reads\n"
       "olaptune: warning: 2 k-mers in all occur 20000 times or more (the first is named above)\n"},
  };
  for (const auto& c : cases) {
    ts::RunResult r = ts::runTool(c.program, files.args("o") + c.extra);
    EXPECT_EQ(r.status, 0) << r.err;
    // An expected text that is empty or ends in a newline is complete and compared in full; one
    // without the newline is just the start of the message.
    if (c.err.empty() || c.err.back() == '\n')
      EXPECT_EQ(r.err, c.err) << c.program;
    else
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

// ---------------------------------------------------------------------------
// Against the model

struct ModelCase {
  std::string name;
  ScanDataShape shape;
  std::string h, e;
};

// Each case starts as a copy of plain and changes a few settings under a seed of its own, so cases
// can be added or altered without disturbing the data of the others.
std::vector<ModelCase> modelCases() {
  std::vector<ModelCase> cases;
  ScanDataShape plain;
  plain.seed = 3;
  cases.push_back({"overlapping reads", plain, "20", "0.1"});

  ScanDataShape messy = plain;
  // Brings together what makes the alignments of a pair compete: repeats and tandem reads give the
  // same two reads several offsets, and mutations give those offsets different mismatch counts.
  // Shuffling takes away any help from ordered records.
  messy.seed = 4;
  messy.mutation = 0.04;
  messy.nRate = 0.01;
  messy.repeatLen = 120;
  messy.repeatCopies = 4;
  messy.tandemReads = 12;
  messy.K = 8;
  messy.shuffle = true;
  cases.push_back({"mutations, repeats, tandem reads, shuffled records", messy, "15", "0.3"});

  ScanDataShape longReads = plain;
  longReads.seed = 5;
  longReads.genomeLen = 1200;
  longReads.nReads = 60;
  longReads.minLen = 150;
  longReads.maxLen = 320;
  // With e 1 no mismatch count is too high for the bound, so the limits of the list entry itself
  // decide which of these long overlaps are kept.
  longReads.mutation = 0.3;
  longReads.tandemReads = 4;
  longReads.K = 6;
  longReads.shuffle = true;
  cases.push_back({"reads longer than 127 bases, loose e", longReads, "10", "1"});

  ScanDataShape copies = plain;
  copies.seed = 6;
  copies.genomeLen = 400;
  copies.nReads = 150;
  copies.minLen = 30;
  copies.maxLen = 50;
  // More copies than the 1000 neighbors a read can have besides itself.
  // CapIsReachedOnTheCopiedReads checks that this data really gets there.
  copies.copies = 1050;
  copies.K = 10;
  copies.shuffle = true;
  cases.push_back({"a read copied past the cap", copies, "20", "0.2"});

  // Short k-mers in tandem repeats: one read occurs many times in a k-mer,
  // and pairs of the same two reads come at many offsets.
  ScanDataShape tandem = plain;
  tandem.seed = 8;
  tandem.genomeLen = 600;
  tandem.nReads = 60;
  tandem.tandemReads = 40;
  tandem.mutation = 0.05;
  tandem.K = 4;
  tandem.shuffle = true;
  cases.push_back({"many occurrences of one read in a k-mer", tandem, "12", "0.4"});
  return cases;
}

TEST(ScanModel, ProgramsEqualTheModelOnGeneratedData) {
  for (const ModelCase& c : modelCases()) {
    SCOPED_TRACE(c.name);
    ScanData data = makeScanData(c.shape);
    ScanFiles files(data);
    const uint32_t n = files.nEntries;
    const uint32_t nReads = static_cast<uint32_t>(data.reads.size());
    const std::vector<std::string> params = {"-h", c.h, "-e", c.e, "-K", std::to_string(c.shape.K)};

    struct Run {
      std::string program;
      int64_t st, ed;
      std::vector<std::string> extra;
    };
    // Covers the full range, three slices of the hash ids that meet without a gap, the coverage
    // filter, and read ranges that start inside the reads or end 10 past the last one.
    std::vector<Run> runs = {
        {"olapscan", 0, n, {}},
        {"olapscan", 0, n / 3, {}},
        {"olapscan", n / 3, 2 * n / 3, {}},
        {"olapscan", 2 * n / 3, n, {}},
        {"olapscan", 0, n, {"-max_cov", "2"}},
        {"olapscan", n / 2, n, {"-max_cov", "4"}},
        {"olaptune", 0, n, {"-st", "0", "-ed", std::to_string(nReads)}},
        {"olaptune", 0, n, {"-st", std::to_string(nReads / 4), "-ed", std::to_string(nReads / 2)}},
        {"olaptune", n / 4, n, {"-st", std::to_string(nReads / 2), "-ed", std::to_string(nReads + 10)}},
    };
    bool sawPairs = false;
    for (size_t i = 0; i < runs.size(); ++i) {
      const Run& run = runs[i];
      const std::string suffix = std::to_string(i);
      std::vector<std::string> args = files.args(suffix, run.st, run.ed) + params + run.extra;
      const std::string program = runList(run.program, files, args, suffix);
      // The same words with another suffix, so the model's list does not overwrite the program's.
      // Everything that affects the result has to go into both command lines.
      args = files.args("m" + suffix, run.st, run.ed) + params + run.extra;
      const std::string model = runModel(run.program, files, args, "m" + suffix);
      EXPECT_EQ(program, model) << run.program << " hash ids " << run.st << "-" << run.ed << " "
                                << (run.extra.empty() ? "" : run.extra[0] + " " + run.extra[1]);
      // A read that lists itself alone does not count as a pair. One real pair in any of the runs
      // is enough, since a narrow slice may rightly have none.
      for (const auto& [read, neighbors] : neighborMaps(model))
        if (neighbors.size() > 1 || (neighbors.size() == 1 && neighbors.begin()->first != read))
          sawPairs = true;
    }
    EXPECT_TRUE(sawPairs) << "the data set yields no pairs of distinct reads";
  }
}

TEST(ScanModel, CapIsReachedOnTheCopiedReads) {
  std::vector<ModelCase> cases = modelCases();
  // The case is found by its name, so a rename in modelCases has to be made here as well.
  const ModelCase c = *std::find_if(cases.begin(), cases.end(),
                                    [](const ModelCase& m) { return m.name == "a read copied past the cap"; });
  ScanData data = makeScanData(c.shape);
  ScanFiles files(data);
  auto maps = neighborMaps(runList("olapscan", files, files.args("s") + std::vector<std::string>{"-h", c.h, "-e", c.e}, "s"));
  size_t largest = 0;
  for (const auto& [read, neighbors] : maps) largest = std::max(largest, neighbors.size());
  // Exactly 1001, the read itself and 1000 others: less would mean that the data never fills a
  // read, more that the cap leaks.
  EXPECT_EQ(largest, 1001u);
}

TEST(ScanConcurrency, RunsOverDifferentHashRangesWorkSideBySide) {
  ScanDataShape shape;
  shape.seed = 9;
  shape.nReads = 600;
  shape.genomeLen = 4000;
  shape.shuffle = true;
  ScanFiles files(makeScanData(shape));
  const uint32_t n = files.nEntries;
  // Slice p runs from p * n / 4 to (p + 1) * n / 4. The end of one is the start of the next and
  // the last ends at n, so every hash id falls into exactly one slice.
  const int parts = 4;
  std::vector<std::string> solo;
  for (int p = 0; p < parts; ++p)
    solo.push_back(runList("olapscan", files, files.args("solo" + std::to_string(p), p * n / parts, (p + 1) * n / parts),
                           "solo" + std::to_string(p)));
  // The solo lists are made first, one run at a time, and serve as the reference. The runs side by
  // side share the input files and the folder and differ in hash range and suffix.
  std::vector<std::future<ts::RunResult>> running;
  for (int p = 0; p < parts; ++p)
    running.push_back(std::async(std::launch::async, [&files, p, n] {
      // p and n are copied, since the loop goes on changing p while the task runs. files is taken
      // by reference and outlives the tasks, because the loop below waits for each of them.
      return ts::runTool("olapscan", files.args("side" + std::to_string(p), p * n / parts, (p + 1) * n / parts));
    }));
  for (int p = 0; p < parts; ++p) {
    ts::RunResult r = running[static_cast<size_t>(p)].get();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ts::readBytes(files.listPath("side" + std::to_string(p))), solo[static_cast<size_t>(p)]) << p;
  }
  size_t nonEmpty = 0;
  for (const std::string& s : solo) nonEmpty += !s.empty();
  // Every slice must yield something, or equal lists could simply be empty ones.
  EXPECT_EQ(nonEmpty, solo.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Wide lists (-wide 1): offsets and mismatch counts of 16 bits

namespace {

const std::vector<std::string> kWide = {"-wide", "1"};

// The model with -wide 1 (its command line has no -wide: the suite's table
// is the scans' without their own words).
std::string runWideModel(const std::string& program, const ScanFiles& files, std::vector<std::string> args,
                         const std::string& suffix, std::vector<uint64_t>* lost = nullptr) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& a : args) argv.push_back(a.data());
  Options opt(static_cast<int>(argv.size()), argv.data());
  // Set on the parsed options, after Options has read a command line without the word, so callers
  // must leave kWide out of args. A null lost means that the caller does not want the lost pairs.
  opt.wide = 1;
  runScanModel(program == "olaptune", opt, nullptr, lost);
  return ts::readBytes(files.listPath(suffix));
}

TEST(ScanWide, ProgramsEqualTheModelOnReadsOf128To2000Bases) {
  struct Case {
    std::string name;
    ScanDataShape shape;
    std::string h, e;
  };
  ScanDataShape spread;
  spread.seed = 21;
  spread.genomeLen = 6000;
  spread.nReads = 40;
  spread.minLen = 128;
  spread.maxLen = 2000;
  spread.mutation = 0.01;
  spread.K = 12;
  spread.shuffle = true;
  // Many mismatches: counts beyond 127 pass a loose bound on long overlaps.
  ScanDataShape noisy = spread;
  // At least 900 bases per read and a loose bound of 0.35 let counts above 127 pass: the bound is
  // 175 at 500 bases of overlap.
  noisy.seed = 22;
  noisy.genomeLen = 3000;
  noisy.minLen = 900;
  noisy.mutation = 0.12;
  noisy.K = 8;
  const Case cases[] = {{"reads of 128 to 2000 bases", spread, "30", "0.1"},
                        {"long overlaps with many mismatches", noisy, "200", "0.35"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanData data = makeScanData(c.shape);
    ScanFiles files(data);
    const uint32_t n = files.nEntries;
    const std::string nReads = std::to_string(data.reads.size());
    const std::vector<std::string> params = {"-h", c.h, "-e", c.e, "-K", std::to_string(c.shape.K)};
    const struct {
      std::string program;
      int64_t st, ed;
      std::vector<std::string> extra;
    } runs[] = {
        {"olapscan", 0, n, {}},
        {"olapscan", n / 3, 2 * n / 3, {}},
        {"olaptune", 0, n, {"-st", "0", "-ed", nReads}},
        {"olaptune", n / 4, n, {"-st", "5", "-ed", "30"}},
    };
    // Gathered over all the runs of a case, to prove below that the data goes beyond what the
    // classic byte fields hold. Without that, the wide layout would not be put to the test.
    int largestOffset = 0, largestNErr = 0;
    for (size_t i = 0; i < std::size(runs); ++i) {
      const auto& run = runs[i];
      const std::string suffix = std::string("w").append(std::to_string(i)), lostPath = files.dir.file(suffix + ".unstored");
      const std::string list =
          runList(run.program, files,
                  files.args(suffix, run.st, run.ed) + params + run.extra + kWide +
                      std::vector<std::string>{"-unstored", lostPath},
                  suffix);
      std::vector<uint64_t> modelLost;
      const std::string model =
          runWideModel(run.program, files, files.args("m" + suffix, run.st, run.ed) + params + run.extra, "m" + suffix,
                       &modelLost);
      EXPECT_EQ(list, model) << run.program << " " << suffix;
      EXPECT_TRUE(ts::isWideList(list)) << suffix;
      // No read reaches the limits of the wide fields: nothing is lost.
      EXPECT_EQ(unstoredKeys(lostPath), std::vector<uint64_t>{}) << suffix;
      EXPECT_EQ(modelLost, std::vector<uint64_t>{}) << suffix;
      // Only the first run is checked for mirrors; it is the full olapscan run, which writes both
      // sides of each pair.
      if (i == 0) expectSymmetric(list, c.name);
      for (const ListRecord& r : ts::parseListFile(list))
        for (const ListEntry& e : r.entries) {
          largestOffset = std::max(largestOffset, std::abs(e.offset));
          largestNErr = std::max(largestNErr, e.nerr);
        }
    }
    EXPECT_GT(largestOffset, 127) << "no offset beyond the classic byte";
    // Only the noisy case is built to exceed 127 mismatches; the other is asked for wide offsets
    // alone.
    if (c.name == cases[1].name) {
      EXPECT_GT(largestNErr, 127) << "no count beyond the classic byte";
    }
    // The read-range mode lists the reads as the full scan does (no read is
    // capped here), in the same layout.
    const std::vector<std::string> whole = {"-input", files.dir.file("hash.bin"), "-input", files.dir.file("index.bin"),
                                            "-read", files.dir.file("reads.bin"), "-fpre", files.dir.path() + "/",
                                            "-fsuf", "r", "-list_st", "0", "-list_ed", nReads};
    EXPECT_EQ(runList("olapscan", files, whole + params + kWide, "r"),
              ts::readBytes(files.listPath("w0")));
  }
}

TEST(ScanWide, WithoutWideTheClassicListAndItsLossesStay) {
  // The same long reads without -wide: the classic list and the pairs it
  // loses, as the model has them; -wide 0 is the same.
  ScanDataShape shape;
  shape.seed = 23;
  shape.genomeLen = 1500;
  shape.nReads = 30;
  shape.minLen = 150;
  shape.maxLen = 400;
  shape.K = 10;
  ScanData data = makeScanData(shape);
  ScanFiles files(data);
  const std::vector<std::string> params = {"-h", "30", "-e", "0.1", "-K", "10"};
  const std::string classic = runList("olapscan", files, files.args("c") + params, "c");
  EXPECT_FALSE(ts::isWideList(classic));
  // runModel leaves the wide setting alone, so this compares the classic layout on reads long
  // enough to lose pairs.
  EXPECT_EQ(classic, runModel("olapscan", files, files.args("m") + params, "m"));
  EXPECT_EQ(runList("olapscan", files, files.args("z") + params + std::vector<std::string>{"-wide", "0"}, "z"), classic);
  // The wide list holds every classic entry, and more.
  const auto wideMaps = neighborMaps(runList("olapscan", files, files.args("w") + params + kWide, "w"));
  size_t classicEntries = 0, wideEntries = 0;
  for (const auto& [read, neighbors] : neighborMaps(classic)) {
    classicEntries += neighbors.size();
    // at() throws when the wide list lacks the read or the neighbor, which fails the test just as
    // a changed offset or count does.
    for (const auto& [nb, info] : neighbors) EXPECT_EQ(wideMaps.at(read).at(nb), info) << read << " " << nb;
  }
  for (const auto& [read, neighbors] : wideMaps) wideEntries += neighbors.size();
  // Strictly more: the difference is made of the pairs the classic entries cannot hold, so equal
  // totals would mean that this data set has none.
  EXPECT_GT(wideEntries, classicEntries);
}

TEST(ScanWide, OffsetsAndCountsAtTheEdgesOfTheWideFields) {
  // Hand-made pairs with one k-mer occurrence each: reads cut `shift` bases
  // apart (40 bases of overlap), and reads of 32800 bases at offset 0 with
  // `m` mismatches under -e 1. Stored on both sides or not at all.
  std::mt19937 rng(32767);
  // Long enough for the largest shift: a read cut at 32768 with 32808 bases ends exactly at the
  // genome's end.
  const std::string genome = randomBases(rng, 32768 + 32808);
  // The largest shift, 32768, still leaves 40 bases of overlap, which just meets -h 40; a shift of
  // 32767 leaves 41.
  const int kLength = 32808;
  // The limits mirror the classic ones with 16 bits: an offset of -32768 would fit the field but
  // its opposite +32768 would not, so neither side is stored. The largest count kept is 32767.
  const struct {
    int offset;  // from read 0; 0 for the mismatch cases
    int mismatches;
    bool storable;
  } cases[] = {
      {32767, 0, true}, {-32767, 0, true}, {32768, 0, false}, {-32768, 0, false},
      {0, 32767, true}, {0, 32768, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + ", mismatches " + std::to_string(c.mismatches));
    const int shift = std::abs(c.offset);
    std::string a = genome.substr(0, kLength), b = genome.substr(static_cast<size_t>(shift), kLength);
    // Runs only in the cases with offset 0, where a and b start out equal, so changing the first
    // bases gives exactly that many mismatches. Even 32768 of them stay below the read length, so
    // with e 1 only the field's limit can reject the pair.
    for (int i = 0; i < c.mismatches; ++i) b[static_cast<size_t>(i)] = otherBase(a[static_cast<size_t>(i)]);
    // Read 0 sees read 1 at `offset`: base j of read 1 against base j + offset of read 0.
    const std::vector<std::string> reads = c.offset >= 0 ? std::vector<std::string>{a, b} : std::vector<std::string>{b, a};
    // Puts the single k-mer where the two reads truly line up: shift - 0 gives the positive offset
    // seen from read 0, and 0 - shift the negative one.
    const std::vector<KmerOccurrence> occ =
        c.offset >= 0 ? std::vector<KmerOccurrence>{{0, static_cast<uint32_t>(shift)}, {1, 0}}
                      : std::vector<KmerOccurrence>{{0, 0}, {1, static_cast<uint32_t>(shift)}};
    ScanFiles files(reads, {entry("ACGT", occ)});
    std::vector<ListRecord> expected = {{0, {{0, 0, 0}}}, {1, {{1, 0, 0}}}};
    if (c.storable) {
      expected[0].entries.push_back({1, c.offset, c.mismatches});
      expected[1].entries.insert(expected[1].entries.begin(), {0, -c.offset, c.mismatches});
    }
    const std::vector<std::string> params = {"-h", "40", "-e", "1", "-st", "0", "-ed", "2", "-ed2", "2"};
    const std::vector<uint64_t> lost = c.storable ? std::vector<uint64_t>{} : std::vector<uint64_t>{pairKey(0, 1)};
    for (const std::string& program : kPrograms) {
      const std::string lostPath = files.dir.file(program + ".unstored");
      const std::string list = runList(program, files,
                                       files.args(program) + params + kWide + std::vector<std::string>{"-unstored", lostPath},
                                       program);
      EXPECT_EQ(list, ts::wideListFileBytes(expected)) << program;
      EXPECT_EQ(unstoredKeys(lostPath), lost) << program;
      std::vector<uint64_t> modelLost;
      // One run gives both the model's list and its lost pairs. modelLost is filled during this
      // call, so the check on it has to come after.
      EXPECT_EQ(runWideModel(program, files, files.args("m") + params, "m", &modelLost), list) << program;
      EXPECT_EQ(modelLost, lost) << program;
    }
  }
}

TEST(ScanWide, AScanWithoutPairsWritesTheHeaderAlone) {
  ScanFiles files({"ACGTACGTAC"}, {entry("ACGT", {{0, 0}})});
  // The hash range 0..0 holds no k-mer. A wide list without records still carries its header, so
  // it can be told from a classic list, which in the same case is an empty file.
  EXPECT_EQ(runList("olapscan", files, files.args("e", 0, 0) + kWide, "e"), ts::wideListFileBytes({}));
  EXPECT_EQ(runList("olapscan", files, files.args("c", 0, 0), "c"), "");
}

}  // namespace
