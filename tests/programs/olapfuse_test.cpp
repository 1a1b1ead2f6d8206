// olapfuse end to end: command line, the merge rule, windows, faulty inputs,
// and the whole road from k-mer table to merged list checked against models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// ---------------------------------------------------------------------------
// A plain model of the merge: whole files in memory, one read at a time.

struct Info {
  // Info's sign convention: an offset of zero or more means the neighbor begins that many bases
  // into the read, and a negative one means the read begins that many bases into the neighbor.
  // mismatchRate depends on this.
  int offset;
  int nerr;
};

// The overlap is what is left of the shorter tail once the leading side has been skipped. With
// lengths 100 and 40, offset 10 leaves min(90, 40) = 40 bases and offset -20 leaves min(100, 20) =
// 20. The arguments are not symmetric: len1 belongs to the read the offset is measured in. Callers
// must pass an alignment with a positive overlap, since nothing here guards the division.
double mismatchRate(Info a, int len1, int len2) {
  int st1 = a.offset >= 0 ? a.offset : 0;
  int st2 = a.offset < 0 ? -a.offset : 0;
  return static_cast<double>(a.nerr) / std::min(len1 - st1, len2 - st2);
}

// Counters that let a test prove its random data reached the rule. modelFuse only adds to them and
// does not reset them, so one object can collect several runs. compared minus replaced is the
// number of alignments kept against another offset.
struct FuseStats {
  int compared = 0;  // neighbors met again at another offset
  int replaced = 0;  // of those, taken from the later file
};

// Merges in input order and returns records ascending by read, with neighbors ascending inside a
// record. The range is half open, st included and ed excluded. lengths is indexed by read id and
// is consulted only when two different offsets meet, so an unopposed alignment is copied without a
// check of its overlap.
std::vector<ListRecord> modelFuse(const std::vector<std::vector<ListRecord>>& inputs,
                                  const std::vector<int>& lengths, uint32_t st, uint32_t ed,
                                  FuseStats* stats = nullptr) {
  std::vector<std::map<uint32_t, std::map<uint32_t, Info>>> files;
  for (const auto& records : inputs) {
    auto& f = files.emplace_back();
    // emplace keeps the first alignment when a record lists the same neighbor twice, so later
    // repeats within one input are ignored rather than compared. The map also puts neighbors
    // listed out of order into ascending order.
    for (const ListRecord& r : records)
      for (const ListEntry& e : r.entries) f[r.read].emplace(e.neighbor, Info{e.offset, e.nerr});
  }
  std::vector<ListRecord> out;
  for (uint32_t read = st; read < ed; ++read) {
    std::map<uint32_t, Info> merged;
    for (const auto& f : files) {
      auto it = f.find(read);
      if (it == f.end()) continue;
      for (const auto& [nb, cand] : it->second) {
        // A failed emplace leaves the stored alignment in place and returns its position, which is
        // what the candidate must beat. That may already have come from the second or third file,
        // so the outcome depends on the order of the inputs and not on the best rate alone.
        auto [pos, added] = merged.emplace(nb, cand);
        if (added || pos->second.offset == cand.offset) continue;
        if (stats) ++stats->compared;
        // The comparison is strict, so an equal rate leaves the earlier file's alignment in place:
        // 2 mismatches in 100 bases are not displaced by 1 in 50. The test for equal offsets comes
        // first, so a lower count at the same offset changes nothing either.
        if (mismatchRate(cand, lengths[read], lengths[nb]) <
            mismatchRate(pos->second, lengths[read], lengths[nb])) {
          pos->second = cand;
          if (stats) ++stats->replaced;
        }
      }
    }
    // A read without neighbors gets no record at all, not a record with a zero count. A range that
    // hits nothing therefore gives an empty list, which the tests expect as an empty file.
    if (merged.empty()) continue;
    ListRecord r{read, {}};
    for (const auto& [nb, info] : merged) r.entries.push_back({nb, info.offset, info.nerr});
    out.push_back(r);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Running the program.

struct Workspace {
  // Must stay declared before reads: members are initialized in declaration order, and the path of
  // the read file is built from this directory.
  TempDir dir;
  std::string reads = dir.file("reads.bin");

  explicit Workspace(const std::vector<std::string>& texts) { writeBytes(reads, readFileBytes(texts)); }
  std::string list(const std::string& name, const std::vector<ListRecord>& records) const {
    std::string path = dir.file(name);
    writeBytes(path, listFileBytes(records));
    return path;
  }
  // Output prefix and suffix: <dir>/out_neighbors_m.list.
  std::string out() const { return dir.file("out_neighbors_m.list"); }
  // Negative st or ed leaves the option off the command line, which is how the tests reach the
  // program's defaults. Inputs are passed in the order given, because that order decides ties.
  // Every call on one workspace uses the same output name, so a test has to read the result before
  // it runs the tool again.
  RunResult fuse(const std::vector<std::string>& inputs, long long st, long long ed,
                 std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"-read", reads, "-fpre", dir.file("out_"), "-fsuf", "m"};
    for (const std::string& in : inputs) args.insert(args.end(), {"-input", in});
    if (st >= 0) args.insert(args.end(), {"-st", std::to_string(st)});
    if (ed >= 0) args.insert(args.end(), {"-ed", std::to_string(ed)});
    args.insert(args.end(), extra.begin(), extra.end());
    return runTool("olapfuse", args);
  }
};

// Text form of a list, one line per record, as in "1: 0(0,0) 3(2,1)" for read 1 with two
// neighbors. It makes byte mismatches readable in failure messages, and the merge cases also
// compare it directly, so it has to show each field of an entry.
std::string describe(const std::vector<ListRecord>& records) {
  std::ostringstream s;
  for (const ListRecord& r : records) {
    s << r.read << ":";
    for (const ListEntry& e : r.entries) s << " " << e.neighbor << "(" << e.offset << "," << e.nerr << ")";
    s << "\n";
  }
  return s.str();
}

// Runs olapfuse and expects success with the model's bytes.
void expectFused(const Workspace& ws, const std::vector<std::string>& paths,
                 const std::vector<std::vector<ListRecord>>& inputs, const std::vector<int>& lengths,
                 uint32_t st, uint32_t ed) {
  // ASSERT_EQ leaves only this helper on failure, not the calling test, so a loop over ranges goes
  // on with the next one. Both output streams must stay empty: a successful run that prints a
  // warning counts as a failure here.
  RunResult r = ws.fuse(paths, st, ed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  std::vector<ListRecord> expected = modelFuse(inputs, lengths, st, ed);
  std::string got = readBytes(ws.out());
  EXPECT_EQ(got, listFileBytes(expected)) << "got\n"
                                          << describe(parseListFile(got)) << "expected\n"
                                          << describe(expected);
}

// The merge model looks at lengths and not at bases, so identical reads are enough wherever a test
// cares only about how many reads there are and how long they are.
std::vector<std::string> uniformReads(size_t count, size_t length) {
  return std::vector<std::string>(count, std::string(length, 'A'));
}

// ---------------------------------------------------------------------------

TEST(Olapfuse, RefusesIncompleteCommandLinesBeforeTouchingFiles) {
  Workspace ws(uniformReads(3, 30));
  std::string in = ws.list("in.list", {{0, {{1, 0, 0}}}});
  // Each case leaves out exactly one of the three required options and supplies the rest, so the
  // message can only be about the missing one.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-fpre", ws.dir.file("o_"), "-fsuf", "x", "-input", in, "-ed", "3"}, "olapfuse: missing -read"},
      {{"-read", ws.reads, "-fsuf", "x", "-input", in, "-ed", "3"}, "olapfuse: missing -fpre"},
      {{"-read", ws.reads, "-fpre", ws.dir.file("o_"), "-input", in, "-ed", "3"}, "olapfuse: missing -fsuf"},
  };
  const auto before = ws.dir.list();
  for (const auto& c : cases) {
    RunResult r = runTool("olapfuse", c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    // rfind with position 0 tests for a prefix: it returns 0 only when the text begins with the
    // message. The usage text may then follow, and its presence is checked separately.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: olapfuse"), std::string::npos) << r.err;
    EXPECT_EQ(ws.dir.list(), before) << c.message;
  }
}

TEST(Olapfuse, StopsBeforeProcessingWhenTheReadFileDoesNotFit) {
  Workspace ws(uniformReads(5, 30));
  std::string in = ws.list("in.list", {{0, {{1, 0, 0}}}});
  const auto before = ws.dir.list();

  // Since the end is exclusive, -ed 5 would be the largest value that fits five reads. 6 is the
  // first one that reaches past them.
  RunResult past = ws.fuse({in}, 2, 6);
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, "olapfuse: " + ws.reads + ": read range -st 2 -ed 6 reaches past the 5 reads of the read file\n");
  EXPECT_EQ(ws.dir.list(), before);

  RunResult noFolder = runTool("olapfuse", {"-read", ws.reads, "-input", in, "-fpre",
                                            ws.dir.file("no-such-folder/out_"), "-fsuf", "m", "-ed", "5"});
  // Only the start of the message is compared, which leaves the reason after it free. The
  // unchanged listing shows that no folder was created on the way.
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_EQ(noFolder.err.rfind("olapfuse: " + ws.dir.file("no-such-folder/out_neighbors_m.list") +
                                   ": cannot create output file",
                               0),
            0u)
      << noFolder.err;
  EXPECT_EQ(ws.dir.list(), before);

  Workspace missing(uniformReads(1, 30));
  std::string absent = missing.dir.file("no-such-reads.bin");
  // No input list is given, so the unopenable read file is the one thing that can make this run
  // fail. With a readable file, no input at all is a success, as the next test shows.
  RunResult noReads = runTool("olapfuse", {"-read", absent, "-fpre", missing.dir.file("out_"), "-fsuf",
                                           "m", "-ed", "1"});
  EXPECT_EQ(noReads.status, 1);
  EXPECT_EQ(noReads.err.rfind("olapfuse: Could not open file for memory map.", 0), 0u) << noReads.err;
  EXPECT_FALSE(fileExists(missing.out()));
}

TEST(Olapfuse, WritesAnEmptyFileWhenNothingIsMerged) {
  Workspace ws(uniformReads(5, 30));
  std::string in = ws.list("in.list", {{1, {{2, 0, 0}}}, {3, {{4, 1, 1}}}});
  // Four different ways to merge nothing, all expected to succeed with a file of zero bytes. The
  // -1 values make fuse omit both options. In the last case read 4 occurs only as a neighbor of
  // read 3, which does not give it a record of its own.
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    long long st, ed;
  } cases[] = {
      {"no -ed", {in}, -1, -1},
      {"-ed not above -st", {in}, 3, 3},
      {"no input", {}, 0, 5},
      {"no record in the range", {in}, 4, 5},
  };
  for (const auto& c : cases) {
    RunResult r = ws.fuse(c.inputs, c.st, c.ed);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    ASSERT_TRUE(fileExists(ws.out())) << c.name;
    EXPECT_EQ(readBytes(ws.out()), "") << c.name;
  }
}

// One hand-worked merge. The order of inputs is part of the case, and expected must be ascending
// by read and by neighbor, because it is compared byte for byte with the output.
struct MergeCase {
  const char* name;
  std::vector<int> lengths;  // read lengths, one per read of the read file
  std::vector<std::vector<ListRecord>> inputs;
  uint32_t st, ed;
  std::vector<ListRecord> expected;
};

TEST(Olapfuse, MergesByTheRule) {
  const std::vector<int> hundreds(4, 100);
  // Most cases pit two alignments of the same pair against each other. In the case with the middle
  // input missing the read, 3/100 is stored first, the second input has nothing for read 0, and
  // the third replaces it with 1/93. For neighbor 3 of the three-input case, 1/100 survives 1/90
  // and then loses to 0/80.
  const MergeCase cases[] = {
      {"union of neighbors, ranges respected",
       hundreds,
       {{{0, {{1, 0, 0}}}, {1, {{0, 0, 0}, {3, 2, 1}}}, {3, {{1, -2, 1}}}},
        {{1, {{2, 5, 3}}}, {2, {{1, -5, 3}}}}},
       1, 3,
       {{1, {{0, 0, 0}, {2, 5, 3}, {3, 2, 1}}}, {2, {{1, -5, 3}}}}},
      {"same offset keeps the first, whatever the counts",
       hundreds,
       {{{0, {{1, 4, 9}}}}, {{0, {{1, 4, 0}}}}},
       0, 4,
       {{0, {{1, 4, 9}}}}},
      {"another offset with an equal rate keeps the first",
       hundreds,
       {{{0, {{1, 0, 2}}}}, {{0, {{1, 50, 1}}}}},  // 2/100 against 1/50
       0, 4,
       {{0, {{1, 0, 2}}}}},
      {"another offset with a strictly lower rate wins",
       hundreds,
       {{{0, {{1, 0, 2}}}}, {{0, {{1, 50, 0}}}}},
       0, 4,
       {{0, {{1, 50, 0}}}}},
      {"a higher rate never displaces",
       hundreds,
       {{{0, {{1, 0, 1}}}}, {{0, {{1, -30, 5}}}}},
       0, 4,
       {{0, {{1, 0, 1}}}}},
      // Read 0 has 100 bases, read 1 has 40: offset 10 overlaps 40 bases
      // (2/40), offset -20 overlaps 20 (1/20): equal rates. Lengths taken the
      // other way round would make -20 the better one.
      {"lengths of the read and of its neighbor, in that order",
       {100, 40},
       {{{0, {{1, 10, 2}}}}, {{0, {{1, -20, 1}}}}},
       0, 2,
       {{0, {{1, 10, 2}}}}},
      // Each candidate meets what is stored at that moment: C's offset 0
      // differs from B's 10, and 2/100 < 2/90 wins, though A at offset 0
      // was displaced before.
      {"three inputs, each against the current alignment",
       hundreds,
       {{{0, {{1, 0, 3}, {2, 0, 1}, {3, 0, 1}}}},
        {{0, {{1, 10, 2}, {2, 10, 0}, {3, 10, 1}}}},
        {{0, {{1, 0, 2}, {2, 10, 5}, {3, 20, 0}}}}},
       0, 1,
       {{0, {{1, 0, 2}, {2, 10, 0}, {3, 20, 0}}}}},
      {"three inputs, the middle one missing the read",
       hundreds,
       {{{0, {{1, 0, 3}}}}, {{1, {{0, 0, 0}}}}, {{0, {{1, 7, 1}, {2, -1, 0}}}}},
       0, 2,
       {{0, {{1, 7, 1}, {2, -1, 0}}}, {1, {{0, 0, 0}}}}},
      // An alignment that is never compared is taken as it is, at the edges
      // of what its reads allow: 97 mismatches in 97 bases, 1 in 1.
      {"uncompared entries copied as they are",
       hundreds,
       {{{0, {{1, 3, 97}}}}, {{0, {{1, 3, 2}, {2, -99, 1}}}}},
       0, 1,
       {{0, {{1, 3, 97}, {2, -99, 1}}}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (int len : c.lengths) texts.push_back(std::string(static_cast<size_t>(len), 'C'));
    Workspace ws(texts);
    std::vector<std::string> paths;
    // Files are named after their index and passed in the same order, so the program meets the
    // inputs in the order of the table.
    for (size_t i = 0; i < c.inputs.size(); ++i)
      paths.push_back(ws.list("in" + std::to_string(i) + ".list", c.inputs[i]));
    RunResult r = ws.fuse(paths, c.st, c.ed);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string got = readBytes(ws.out());
    EXPECT_EQ(got, listFileBytes(c.expected)) << describe(parseListFile(got));
    // The model agrees with the hand-made expectation.
    EXPECT_EQ(describe(modelFuse(c.inputs, c.lengths, c.st, c.ed)), describe(c.expected));
  }
}

TEST(Olapfuse, MergesClassicAndWideInputsIntoAWideList) {
  // Reads of 1000 to 2000 bases; the wide inputs hold offsets and counts
  // no byte holds, the classic ones entries that compete with them.
  std::mt19937 rng(17);
  // The raw generator output is reduced with % instead of a distribution. The standard fixes the
  // sequence of mt19937 but not what distributions make of it, so these lists are the same with
  // any standard library.
  std::vector<int> lengths;
  for (int i = 0; i < 12; ++i) lengths.push_back(1000 + static_cast<int>(rng() % 1001));
  // Builds one list over all reads, each pair present with a chance of about one in three. Reads
  // that drew no neighbor are left out, as list files here carry no empty records. A read may list
  // itself.
  auto randomList = [&](bool wide) {
    std::vector<ListRecord> records;
    for (uint32_t read = 0; read < lengths.size(); ++read) {
      ListRecord r{read, {}};
      for (uint32_t nb = 0; nb < lengths.size(); ++nb) {
        if (rng() % 3 != 0) continue;
        // A few offsets, so that inputs meet at the same one and at others.
        const int span = wide ? 900 : 120;
        // Gives one of three offsets: -450, 0 or 450 for a wide list, -60, 0 or 60 for a classic
        // one. Two wide lists can agree on any of them, while a wide and a classic list agree only
        // at 0 and otherwise have to compare rates.
        const int offset = static_cast<int>(rng() % 3) * span / 2 - span / 2;
        const int st1 = std::max(offset, 0), st2 = std::max(-offset, 0);
        // With reads of at least 1000 bases and offsets of at most 450 either way, the overlap is
        // at least 550. The count drawn below therefore fits inside it: up to 119 for classic
        // lists, and under a third of the overlap for wide ones.
        const int overlap = std::min(lengths[read] - st1, lengths[nb] - st2);
        const int nerr = static_cast<int>(rng() % static_cast<unsigned>(wide ? overlap / 3 : 120));
        r.entries.push_back({nb, offset, nerr});
      }
      if (!r.entries.empty()) records.push_back(r);
    }
    return records;
  };
  std::vector<std::string> texts;
  for (int len : lengths) texts.push_back(std::string(static_cast<size_t>(len), 'G'));
  Workspace ws(texts);
  const std::vector<ListRecord> classic = randomList(false), wide = randomList(true), wide2 = randomList(true);
  const std::string c = ws.list("c.list", classic);
  const std::string w = ws.dir.file("w.list"), w2 = ws.dir.file("w2.list");
  writeBytes(w, wideListFileBytes(wide));
  writeBytes(w2, wideListFileBytes(wide2));
  // One wide input is enough to make the output wide, whether it comes first or last. The final
  // run has classic input only and must stay classic, which shows that the width follows the
  // inputs.
  const struct {
    std::vector<std::string> paths;
    std::vector<std::vector<ListRecord>> inputs;
    bool wide;
  } runs[] = {
      {{c, w}, {classic, wide}, true},
      {{w, c}, {wide, classic}, true},
      {{w, w2, c}, {wide, wide2, classic}, true},
      {{c}, {classic}, false},
  };
  // Shared by all the runs, so the two checks at the end speak for the whole set. The run with a
  // single input adds nothing to it, because there is no second alignment to compare.
  FuseStats stats;
  for (const auto& run : runs) {
    SCOPED_TRACE(std::to_string(run.paths.size()) + " inputs, " + (run.wide ? "wide" : "classic"));
    RunResult r = ws.fuse(run.paths, 0, static_cast<long long>(lengths.size()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<ListRecord> expected = modelFuse(run.inputs, lengths, 0, static_cast<uint32_t>(lengths.size()), &stats);
    EXPECT_EQ(readBytes(ws.out()), run.wide ? wideListFileBytes(expected) : listFileBytes(expected))
        << describe(parseListFile(readBytes(ws.out())));
  }
  EXPECT_GT(stats.replaced, 0) << "no alignment was replaced by a later input";
  EXPECT_GT(stats.compared, stats.replaced) << "no alignment was kept against a later input";
}

TEST(Olapfuse, SkipsAListFileThatCannotBeOpenedWithAWarning) {
  Workspace ws(uniformReads(4, 50));
  // The two readable lists meet at read 0, neighbor 1: 2 mismatches in 50 bases are displaced by 0
  // in 40. A program that gave up at the missing file in between would leave the old alignment and
  // lose neighbor 2 of read 0.
  std::vector<ListRecord> a{{0, {{1, 0, 2}}}, {2, {{3, 1, 1}}}};
  std::vector<ListRecord> b{{0, {{1, 10, 0}, {2, 3, 3}}}};
  std::string pa = ws.list("a.list", a), pb = ws.list("b.list", b);
  std::string gone = ws.dir.file("gone.list");
  RunResult r = ws.fuse({pa, gone, pb}, 0, 4);
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole of the error output is compared, so there must be exactly one warning and it must
  // name the skipped path. The status stays 0.
  EXPECT_EQ(r.err, "olapfuse: warning: cannot open list file " + gone +
                       ": No such file or directory; skipped\n");
  EXPECT_EQ(readBytes(ws.out()), listFileBytes(modelFuse({a, b}, std::vector<int>(4, 50), 0, 4)));
}

TEST(Olapfuse, SameFileTwiceAndOutputOverAnInput) {
  Workspace ws(uniformReads(10, 40));
  std::vector<ListRecord> records;
  for (uint32_t id = 0; id < 10; ++id)
    records.push_back({id, {{(id + 1) % 10, static_cast<int>(id) - 4, static_cast<int>(id % 3)},
                            {(id + 3) % 10, 2, 1}}});
  // Wrapping modulo 10 puts the neighbors of reads 7 and 8 in descending order: read 7 gets 8 and
  // then 0. Sorting restores the ascending order in which merged records are written.
  for (ListRecord& r : records)
    std::sort(r.entries.begin(), r.entries.end(),
              [](const ListEntry& x, const ListEntry& y) { return x.neighbor < y.neighbor; });
  std::string in = ws.list("in.list", records);
  // Reads 2 to 6, the same half-open range as -st 2 -ed 7 below. Merging a file with itself meets
  // each neighbor again at the same offset, so the result has to equal this plain slice.
  std::vector<ListRecord> slice(records.begin() + 2, records.begin() + 7);

  RunResult twice = ws.fuse({in, in}, 2, 7);
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(readBytes(ws.out()), listFileBytes(slice));

  // The output takes the place of its own input only once it is complete:
  // the slice it holds now must still be read.
  std::vector<ListRecord> others;
  for (uint32_t id = 0; id < 10; ++id) others.push_back({id, {{(id + 5) % 10, 1, 1}}});
  std::string other = ws.list("other.list", others);
  // The previous result is now both the first input and the output path. The neighbors in the
  // other list lie five ids away, against one and three in the slice, so the two never compete and
  // the expected result is a pure union. Losing the input early would show as missing neighbors
  // for reads 2 to 6.
  RunResult inPlace = ws.fuse({ws.out(), other}, 0, 10);
  ASSERT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(readBytes(ws.out()), listFileBytes(modelFuse({slice, others}, std::vector<int>(10, 40), 0, 10)));
  // Comparing the complete listing also proves that no temporary file stays behind once the output
  // has taken its final name.
  EXPECT_EQ(ws.dir.list(),
            (std::vector<std::string>{"in.list", "other.list", "out_neighbors_m.list", "reads.bin"}));
}

TEST(Olapfuse, WindowsAreInvisibleInTheOutput) {
  const uint32_t nReads = 200003;
  Workspace ws(uniformReads(nReads, 1));
  // Ids on and beside multiples of 50000, with a few inside the stretches between and one near
  // each end of the read file. A record lost, doubled or put in the wrong place at such a border
  // shows up in the byte comparison.
  const std::vector<uint32_t> ids{0,      5,      49999,  50000,  50001,  99999,  100000, 100001,
                                  120000, 120001, 149999, 150000, 150001, 199999, 200000, 200002};
  std::vector<ListRecord> a, b;
  for (uint32_t id : ids) {
    // Reads of one base overlap only at offset 0, so that is the only offset used. The second list
    // adds a neighbor that falls between these two for odd ids: read 50001 has 2 and 2001 here and
    // 501 there, and must come out as 2, 501, 2001.
    a.push_back({id, {{id % 1000 + 1, 0, 0}, {id % 1000 + 2000, 0, 0}}});
    if (id % 2 == 1) b.push_back({id, {{id % 1000 + 500, 0, 0}}});
  }
  std::string pa = ws.list("a.list", a), pb = ws.list("b.list", b);
  const std::vector<int> lengths(nReads, 1);
  // Ranges that start on a border, end on one, cross one or several, or hold a single read. The
  // same two files serve them all, so only the range can change the result.
  const std::pair<uint32_t, uint32_t> ranges[] = {
      {0, nReads},         {49990, 50010},  {50000, 50001},  {50001, 50002},  {100000, 100002},
      {120000, 120010},    {100001, 150001}, {150000, 150002}, {149999, 200001}, {199999, nReads},
  };
  for (auto [st, ed] : ranges) {
    SCOPED_TRACE("-st " + std::to_string(st) + " -ed " + std::to_string(ed));
    expectFused(ws, {pa, pb}, {a, b}, lengths, st, ed);
  }
}

// Inputs shaped like scans of different hash ranges: mostly the same
// neighbors with the same alignments, differing here and there by a missing
// or extra neighbor, another offset or another count. Some records list
// their neighbors out of order or one neighbor twice.
std::vector<std::vector<ListRecord>> similarInputs(std::mt19937& rng, uint32_t nReads) {
  // Both bounds are inclusive, so pick(0, 9) == 0 is a chance of one in ten. All draws share the
  // caller's generator, which means adding or removing one call shifts everything drawn after it.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::vector<ListEntry>> base(nReads);
  for (auto& entries : base) {
    // One read in five has no neighbors at all; the others get 1 to 40 distinct ones. The loop
    // below draws until the set is full, so nReads has to be at least 40 or it would not end.
    const int n = pick(0, 4) == 0 ? 0 : pick(1, 40);
    std::set<uint32_t> ids;
    while (static_cast<int>(ids.size()) < n) ids.insert(static_cast<uint32_t>(pick(0, static_cast<int>(nReads) - 1)));
    for (uint32_t id : ids) entries.push_back({id, pick(-30, 30), pick(0, 6)});
  }
  std::vector<std::vector<ListRecord>> inputs(static_cast<size_t>(pick(1, 6)));
  for (auto& records : inputs) {
    const int drift = pick(0, 30);  // percent of entries changed in this input
    for (uint32_t read = 0; read < nReads; ++read) {
      if (base[read].empty() || pick(0, 9) == 0) continue;
      ListRecord r{read, {}};
      // The entry is taken by value, so changes made for this input do not leak into the base that
      // the next inputs start from.
      for (ListEntry e : base[read]) {
        if (pick(0, 99) < drift) {
          // The continue in case 0 belongs to the loop over entries, so the push after the switch
          // is skipped and the neighbor goes missing. The other branches all reach that push; the
          // default one has by then added its extra neighbor as well.
          switch (pick(0, 3)) {
            case 0: continue;                                       // missing here
            case 1: e.offset = pick(-30, 30); e.nerr = pick(0, 6); break;  // another alignment
            case 2: e.nerr = pick(0, 6); break;                      // another count only
            default: r.entries.push_back({e.neighbor + 1, pick(-30, 30), pick(0, 6)});  // an extra one
          }
        }
        r.entries.push_back(e);
      }
      // Sorting brings equal neighbors together for the filter below, and stability decides which
      // one survives it. If the extra made from neighbor 7 is an 8 and the base lists 8 too, the
      // extra was pushed first and is the one kept.
      std::stable_sort(r.entries.begin(), r.entries.end(),
                       [](const ListEntry& a, const ListEntry& b) { return a.neighbor < b.neighbor; });
      // Drop extras that ran past the last read or onto a listed neighbor.
      std::vector<ListEntry> kept;
      for (const ListEntry& e : r.entries)
        if (e.neighbor < nReads && (kept.empty() || kept.back().neighbor != e.neighbor)) kept.push_back(e);
      r.entries = kept;
      // Must come before the draws below: with no entries, the upper bound for picking one would
      // be -1.
      if (r.entries.empty()) continue;
      // The repeat is added after the filter so that it survives. It is an identical copy at the
      // end of the record, out of order unless it copies the last entry. The shuffle that follows
      // may mix the whole record.
      if (pick(0, 29) == 0) r.entries.push_back(r.entries[static_cast<size_t>(pick(0, static_cast<int>(r.entries.size()) - 1))]);
      if (pick(0, 29) == 0) std::shuffle(r.entries.begin(), r.entries.end(), rng);
      records.push_back(r);
    }
  }
  return inputs;
}

TEST(Olapfuse, MatchesTheModelOnInputsThatMostlyAgree) {
  std::mt19937 rng(20240612);
  const uint32_t nReads = 400;
  std::vector<std::string> texts;
  std::vector<int> lengths;
  for (uint32_t i = 0; i < nReads; ++i) {
    // At 60 bases or more, the generated offsets of up to 30 leave an overlap of at least 30, well
    // above the largest count of 6. All generated alignments are thus valid, and a failure here
    // points at the merge itself.
    lengths.push_back(std::uniform_int_distribution<int>(60, 100)(rng));
    texts.push_back(std::string(static_cast<size_t>(lengths.back()), 'T'));
  }
  Workspace ws(texts);
  FuseStats stats;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto inputs = similarInputs(rng, nReads);
    std::vector<std::string> paths;
    // File names repeat from round to round and are overwritten. A round with fewer inputs leaves
    // older files in the directory, but only the paths collected here are passed on.
    for (size_t i = 0; i < inputs.size(); ++i)
      paths.push_back(ws.list("in" + std::to_string(i) + ".list", inputs[i]));
    // Run only for its counters: the merged list is dropped, since expectFused works out its own
    // expectation without reporting statistics.
    modelFuse(inputs, lengths, 0, nReads, &stats);
    expectFused(ws, paths, inputs, lengths, 0, nReads);
    expectFused(ws, paths, inputs, lengths, 17, 123);
  }
  EXPECT_GT(stats.replaced, 0);
  EXPECT_GT(stats.compared, stats.replaced);
}

// One faulty input set with the complaint it must cause. The files are raw bytes, because some
// cases break off in the middle of a record, which a list of records cannot express.
struct BadCase {
  const char* name;
  std::vector<int> lengths;
  std::vector<std::string> files;  // raw bytes of each input
  uint32_t st, ed;
  size_t culprit;       // which input the message names
  std::string message;  // after "olapfuse: <path>: "
};

std::string u32(uint32_t v) {
  std::string s;
  putU32(s, v);
  return s;
}

TEST(Olapfuse, RejectsMalformedListFilesWithoutOutput) {
  const std::vector<int> hundreds(6, 100);
  const std::string good = listFileBytes({{0, {{1, 0, 1}}}, {1, {{0, 0, 1}}}});  // 28 bytes
  // A record with one entry takes 14 bytes, so whatever follows the good list starts at byte 28,
  // and 17 more bytes end at 45. The culprit is the file that supplied the bad alignment, even if
  // the fault only matters once a later input is compared with it. In the mismatch case, offset
  // -90 leaves 10 of 100 bases, so 11 is the first count too many.
  const BadCase cases[] = {
      {"cut inside a read id", hundreds, {good + std::string("\x02\x00", 2)}, 0, 6, 0,
       "record at byte 28 is cut off at byte 30"},
      {"cut inside a count", hundreds, {good, good + u32(2) + std::string("\x01\x00", 2)}, 0, 6, 1,
       "record for read 2 at byte 28 is cut off at byte 34"},
      {"cut inside the entries", hundreds, {good + listFileBytes({{3, {{1, 0, 0}, {2, 0, 0}}}}).substr(0, 17)},
       0, 6, 0, "record for read 3 at byte 28 is cut off at byte 45"},
      {"records not ascending", hundreds, {listFileBytes({{4, {{1, 0, 0}}}, {2, {{1, 0, 0}}}})}, 0, 6, 0,
       "record for read 2 at byte 14 is out of order: it follows read 4"},
      {"record read id not a read", hundreds, {good + listFileBytes({{6, {{1, 0, 0}}}})}, 0, 6, 0,
       "record for read 6 at byte 28: read 6 is not a read of the read file (6 reads)"},
      {"neighbor id not a read", hundreds, {good, listFileBytes({{1, {{0, 0, 0}, {9, 0, 0}}}})}, 0, 2, 1,
       "record for read 1 at byte 0 lists neighbor 9, which is not a read of the read file (6 reads)"},
      {"read id beyond the window arithmetic", hundreds, {listFileBytes({{4294950001u, {{1, 0, 0}}}})}, 0, 6, 0,
       "record for read 4294950001 at byte 0: read id is above 4294950000"},
      {"compared candidate without a count", hundreds,
       {good, listFileBytes({{0, {{1, 5, -1}}}})}, 0, 6, 1,
       "record for read 0: neighbor 1 has no mismatch count (nerr -1)"},
      {"compared stored alignment without a count", hundreds,
       {listFileBytes({{0, {{1, 5, -1}}}}), good}, 0, 6, 0,
       "record for read 0: neighbor 1 has no mismatch count (nerr -1)"},
      // Read 2 has 30 bases: offset -40 starts past its end, offset 30 from
      // its side starts past its own end.
      {"compared candidate without an overlap", {100, 100, 30},
       {listFileBytes({{1, {{2, 0, 1}}}}), listFileBytes({{1, {{2, -40, 0}}}})}, 0, 3, 1,
       "record for read 1: neighbor 2 at offset -40 leaves no overlap between read 1 (100 bases) and read 2 (30 bases)"},
      {"compared stored alignment without an overlap", {100, 100, 30},
       {listFileBytes({{2, {{1, 30, 1}}}}), listFileBytes({{2, {{1, 0, 0}}}})}, 0, 3, 0,
       "record for read 2: neighbor 1 at offset 30 leaves no overlap between read 2 (30 bases) and read 1 (100 bases)"},
      // Entries met alone are checked as olapdump checks them. The first: a
      // pair 128 bases apart whose offset wrapped to -128 (read 1 would
      // start 128 bases before read 0, past its own end).
      {"an alignment met alone whose offset leaves no overlap", {200, 101, 100},
       {good, listFileBytes({{0, {{1, -128, 5}}}})}, 0, 3, 1,
       "record for read 0: neighbor 1 at offset -128 leaves no overlap between read 0 (200 bases) and read 1 (101 bases)"},
      {"an alignment met alone past the read's own end", {100, 100, 100},
       {listFileBytes({{1, {{0, 0, 0}, {2, 100, 0}}}})}, 0, 3, 0,
       "record for read 1: neighbor 2 at offset 100 leaves no overlap between read 1 (100 bases) and read 2 (100 bases)"},
      {"an alignment met alone without a count", hundreds,
       {listFileBytes({{0, {{1, 0, 0}, {2, 5, -1}}}})}, 0, 6, 0,
       "record for read 0: neighbor 2 has no mismatch count (nerr -1)"},
      {"an alignment met alone with more mismatches than its overlap", hundreds,
       {listFileBytes({{0, {{1, 0, 0}}}, {3, {{4, -90, 11}}}})}, 0, 6, 0,
       "record for read 3: neighbor 4 has 11 mismatches in an overlap of 10 bases"},
      {"a negative mismatch count", hundreds,
       {listFileBytes({{0, {{1, 0, -2}}}})}, 0, 6, 0,
       "record for read 0: neighbor 1 has -2 mismatches in an overlap of 100 bases"},
      // Faults are met read by read, and within a read input by input.
      {"the fault of the smallest read first", {100, 100, 30},
       {listFileBytes({{1, {{2, -40, 0}}}}), listFileBytes({{0, {{1, 5, -1}}}})}, 0, 3, 1,
       "record for read 0: neighbor 1 has no mismatch count (nerr -1)"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (int len : c.lengths) texts.push_back(std::string(static_cast<size_t>(len), 'G'));
    Workspace ws(texts);
    std::vector<std::string> paths;
    for (size_t i = 0; i < c.files.size(); ++i) {
      paths.push_back(ws.dir.file("in" + std::to_string(i) + ".list"));
      writeBytes(paths.back(), c.files[i]);
    }
    // Taken after the inputs are written, so that the comparison at the end is about what the run
    // itself left behind.
    const auto before = ws.dir.list();
    RunResult r = ws.fuse(paths, c.st, c.ed);
    EXPECT_EQ(r.status, 1);
    std::string expected = "olapfuse: " + paths[c.culprit] + ": " + c.message;
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    // A single newline means a single line of error: the program is expected to stop at the first
    // fault and not list the later ones.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(ws.dir.list(), before);  // nothing under the final name, no temporary left
  }
}

// ---------------------------------------------------------------------------
// The whole road: a k-mer table split into hash ranges, one scan per range,
// then olapfuse over the scans' list files.

// The scan of one hash range, step by step as the neighbor finder does it.
struct ScanModel {
  static constexpr size_t MaxNNeighbors = 1000;
  const std::vector<std::string>& reads;
  int h;
  float e;
  std::map<uint32_t, std::map<uint32_t, Info>> Data;

  // The test is "more than", so a read can collect 1001 neighbors before it counts as full. With
  // the 80 reads used in this suite the cap is out of reach.
  bool full(uint32_t id) const {
    auto it = Data.find(id);
    return it != Data.end() && it->second.size() > MaxNNeighbors;
  }

  // Returns the mismatch count when the reads overlap enough and well enough.
  bool isNeighbor(int offset, uint32_t id1, uint32_t id2, int& nerr) const {
    const std::string& r1 = reads[id1];
    const std::string& r2 = reads[id2];
    int st1 = offset >= 0 ? offset : 0, st2 = offset < 0 ? -offset : 0;
    int overlap = std::min(static_cast<int>(r1.size()) - st1, static_cast<int>(r2.size()) - st2);
    // Besides applying the minimum, this returns before any base is read, so with a positive h a
    // negative overlap cannot index outside a read. The caller's nerr stays untouched in this
    // case.
    if (overlap < h) return false;
    nerr = 0;
    for (int i = 0; i < overlap; ++i) nerr += r1[static_cast<size_t>(st1 + i)] != r2[static_cast<size_t>(st2 + i)];
    // The limit is worked out in float to match the type of e; in double, a count right at the
    // limit could fall on the other side.
    return static_cast<float>(nerr) <= static_cast<float>(overlap) * e;
  }

  void scan(const std::vector<KmerEntry>& table, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      // Reads that are full when a k-mer begins are dropped up front. The checks are repeated
      // inside the pair loops because a read can fill up while this k-mer is still being worked
      // through.
      std::vector<KmerOccurrence> occ;
      for (const KmerOccurrence& o : table[k].occurrences)
        if (!full(o.readID)) occ.push_back(o);
      for (const KmerOccurrence& a : occ) {
        for (const KmerOccurrence& b : occ) {
          // Takes a pair of reads only from the side of the smaller id; the mirrored entry is
          // stored along with it. Equal ids pass, so a read meets itself first at offset 0 with no
          // mismatches, which no later alignment can beat.
          if (b.readID < a.readID) continue;
          // A full first read ends its whole inner loop, whereas a full second read below only
          // skips that one partner.
          if (full(a.readID)) break;
          if (full(b.readID)) continue;
          // Lines up the shared k-mer: at position 12 in the first read and 4 in the second, the
          // second read starts 8 bases into the first. The casts come before the subtraction so
          // that the result can be negative.
          int offset = static_cast<int>(a.pos) - static_cast<int>(b.pos);
          // This creates an entry for the read even if no alignment is accepted afterwards, which
          // is why records() has to skip empty ones.
          auto& mine = Data[a.readID];
          auto old = mine.find(b.readID);
          bool seen = old != mine.end();
          if (seen && old->second.offset == offset) continue;
          int nerr = -1;
          if (!isNeighbor(offset, a.readID, b.readID, nerr)) continue;
          if (seen) {
            int len1 = static_cast<int>(reads[a.readID].size());
            int len2 = static_cast<int>(reads[b.readID].size());
            if (!(mismatchRate({offset, nerr}, len1, len2) < mismatchRate(old->second, len1, len2))) continue;
          }
          Data[a.readID][b.readID] = Info{offset, nerr};
          // The same alignment seen from the other read, with the sign of the offset turned. Both
          // sides have to be written together: swapping the lengths and negating the offset gives
          // the same overlap, so the two records keep equal rates.
          Data[b.readID][a.readID] = Info{-offset, nerr};
        }
      }
    }
  }

  std::vector<ListRecord> records() const {
    std::vector<ListRecord> out;
    for (const auto& [id, nbs] : Data) {
      if (nbs.empty()) continue;
      ListRecord r{id, {}};
      for (const auto& [nb, info] : nbs) r.entries.push_back({nb, info.offset, info.nerr});
      out.push_back(r);
    }
    return out;
  }
};

// Reads from a genome made of short repeated motifs, so that pairs of reads
// share k-mers at several offsets and the runs over different hash ranges
// find different alignments for the same pair.
std::vector<std::string> repetitiveReads(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string genome;
  while (genome.size() < 500) {
    std::string motif;
    for (int i = pick(5, 9); i > 0; --i) motif.push_back("ACGT"[pick(0, 3)]);
    // Repeats the motif 3 to 8 times and redraws about one base in ten. The copies stay close
    // enough for alignments shifted by a motif length to pass, yet differ enough for their
    // mismatch rates to differ.
    for (int rep = pick(3, 8); rep > 0; --rep)
      for (char c : motif) genome.push_back(pick(0, 99) < 10 ? "ACGT"[pick(0, 3)] : c);
  }
  std::vector<std::string> reads;
  for (int i = 0; i < count; ++i) {
    // The shortest read has 25 bases, above the minimum overlap of 15 used with these reads, and
    // the start is drawn so that the read ends inside the genome.
    int len = pick(25, 60);
    std::string r = genome.substr(static_cast<size_t>(pick(0, static_cast<int>(genome.size()) - len)),
                                  static_cast<size_t>(len));
    for (char& c : r)
      if (pick(0, 99) < 3) c = "ACGT"[pick(0, 3)];
    reads.push_back(r);
  }
  return reads;
}

// Shared data for the two tests below. Member order matters: table is built from reads, and the
// constructor body then cuts the table into ranges and scans each one. K, h and e appear again as
// text in the olapscan command line, so a change here has to be made there too.
struct Road {
  static constexpr int K = 5, h = 15;
  static constexpr float e = 0.3f;
  std::vector<std::string> reads = repetitiveReads(20240611, 80);
  std::vector<KmerEntry> table = kmerTable(reads, K);
  std::vector<std::pair<size_t, size_t>> ranges;  // hash ranges, one scan each
  std::vector<std::vector<ListRecord>> scans;
  std::vector<int> lengths;

  Road() {
    size_t n = table.size();
    // Each range starts where the last one ended, so together they cover the table without gap or
    // overlap. For 400 k-mers they are 0-100, 100-200, 200-280 and 280-400, uneven on purpose of
    // the cuts.
    for (size_t cut : {n / 4, n / 2, n / 2 + n / 5, n}) {
      ranges.push_back({ranges.empty() ? 0 : ranges.back().second, cut});
    }
    for (auto [from, to] : ranges) {
      ScanModel model{reads, h, e, {}};
      model.scan(table, from, to);
      scans.push_back(model.records());
    }
    for (const std::string& r : reads) lengths.push_back(static_cast<int>(r.size()));
  }
};

TEST(OlapfuseRoad, MergesScansOfSplitHashRangesLikeTheModels) {
  Road road;
  Workspace ws(road.reads);
  std::vector<std::string> paths;
  for (size_t i = 0; i < road.scans.size(); ++i) {
    ASSERT_FALSE(road.scans[i].empty()) << "hash range " << i << " found no neighbors";
    paths.push_back(ws.list("scan" + std::to_string(i) + ".list", road.scans[i]));
  }
  const uint32_t n = static_cast<uint32_t>(road.reads.size());
  FuseStats stats;
  // Only the counters are wanted here. The checks that follow guard against a change of seed or
  // generator that would leave nothing but unions to merge.
  modelFuse(road.scans, road.lengths, 0, n, &stats);
  // The data must exercise the rule, not only the union.
  ASSERT_GT(stats.compared, stats.replaced) << "no alignment kept against another offset";
  ASSERT_GT(stats.replaced, 0) << "no alignment replaced by a later file";

  // The full range, a slice from the middle, and the last read alone. The first pair spells out
  // its type so that the element type of the braced list can be deduced.
  for (auto [st, ed] : {std::pair<uint32_t, uint32_t>{0, n}, {7, 31}, {n - 1, n}}) {
    SCOPED_TRACE("-st " + std::to_string(st) + " -ed " + std::to_string(ed));
    expectFused(ws, paths, road.scans, road.lengths, st, ed);
  }
  // Input order decides ties: reversed inputs merge differently.
  std::vector<std::string> reversedPaths(paths.rbegin(), paths.rend());
  // Files and model inputs have to be reversed together, or the expectation would describe another
  // order than the one the program sees.
  std::vector<std::vector<ListRecord>> reversedScans(road.scans.rbegin(), road.scans.rend());
  expectFused(ws, reversedPaths, reversedScans, road.lengths, 0, n);
  // Shows that this data really depends on the order. If both orders gave the same bytes, the
  // reversed run above would prove nothing about it.
  EXPECT_NE(listFileBytes(modelFuse(road.scans, road.lengths, 0, n)),
            listFileBytes(modelFuse(reversedScans, road.lengths, 0, n)));
}

TEST(OlapfuseRoad, OlapscanAgreesWithTheScanModel) {
  // The tool is optional in a build, so its absence skips the test and does not fail it. The
  // earlier test still covers the merge with lists written from the model.
  if (!fileExists(toolPath("olapscan")))
    GTEST_SKIP() << "olapscan is not built in this tree; the scan model alone fed olapfuse";
  Road road;
  Workspace ws(road.reads);
  HashPairBytes pair = hashPairBytes(road.table);
  std::string hash = ws.dir.file("k.hash"), index = ws.dir.file("k.index");
  writeBytes(hash, pair.hash);
  writeBytes(index, pair.index);
  std::vector<std::string> paths;
  for (size_t i = 0; i < road.ranges.size(); ++i) {
    std::string suffix = std::to_string(i);
    // One run per hash range, with the bounds taken from the same cuts the model used and the
    // index as suffix, so the runs do not overwrite one another's lists.
    RunResult r = runTool("olapscan", {"-input", hash, "-input", index, "-read", ws.reads, "-ihash_st",
                                       std::to_string(road.ranges[i].first), "-ihash_ed",
                                       std::to_string(road.ranges[i].second), "-K", "5", "-h", "15", "-e",
                                       "0.3", "-fpre", ws.dir.file("scan_"), "-fsuf", suffix});
    ASSERT_EQ(r.status, 0) << r.err;
    paths.push_back(ws.dir.file("scan_neighbors_" + suffix + ".list"));
    std::string got = readBytes(paths.back());
    // Equality in bytes is what allows the model's scans to stand for these files in the final
    // step, where olapfuse reads what olapscan wrote while the expectation is computed from the
    // model.
    EXPECT_EQ(got, listFileBytes(road.scans[i])) << "hash range " << i << "\ngot\n"
                                                 << describe(parseListFile(got)) << "model\n"
                                                 << describe(road.scans[i]);
  }
  const uint32_t n = static_cast<uint32_t>(road.reads.size());
  expectFused(ws, paths, road.scans, road.lengths, 0, n);
}

}  // namespace
