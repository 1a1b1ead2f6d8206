// olapscan's read-range mode (-list_st, -list_ed): the lists of consecutive
// ranges put together are the list of all reads, whatever the split and
// however the k-mer table is cut into pairs; without a capped read they are
// the plain scan's list; with one they are not, and the capped reads are
// counted. Split among threads (-threads), the same bytes. Command-line
// errors of the mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kmers/hash_mmap.h"
#include "lists/unstored_pairs.h"
#include "process_runner.h"
#include "reads/mmap_reads.h"
#include "recorded_progress.h"
#include "scan/read_by_read_scan.h"
#include "scan/scan_engines.h"
#include "scan_data.h"
#include "sequences.h"
#include "test_support.h"

namespace {

namespace ts = testing_support;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A read file and one k-mer table, written whole and cut into consecutive
// pieces, each piece a hash file pair of its own.
class RangeFiles {
 public:
  RangeFiles(const std::vector<std::string>& reads, const std::vector<ts::KmerEntry>& entries,
             int pieces)
      : nReads(static_cast<uint32_t>(reads.size())), nEntries(static_cast<uint32_t>(entries.size())) {
    ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(reads));
    writePair("whole", entries);
    size_t from = 0;
    for (int p = 0; p < pieces; ++p) {
      const size_t to = entries.size() * (p + 1) / pieces;
      writePair("piece" + std::to_string(p), {entries.begin() + from, entries.begin() + to});
      pieceInputs = pieceInputs + std::vector<std::string>{"-input", dir.file("piece" + std::to_string(p) + ".hash"),
                                                           "-input", dir.file("piece" + std::to_string(p) + ".index")};
      from = to;
    }
  }

  // Everything but the inputs and the mode.
  std::vector<std::string> common(const std::string& suffix) const {
    return {"-read", dir.file("reads.bin"), "-h", "30", "-e", "0.1", "-fpre", dir.path() + "/", "-fsuf", suffix};
  }
  // The plain scan of the whole table.
  std::vector<std::string> full(const std::string& suffix) const {
    return std::vector<std::string>{"-input", dir.file("whole.hash"), "-input", dir.file("whole.index"),
                                    "-ihash_st", "0", "-ihash_ed", std::to_string(nEntries)} +
           common(suffix);
  }
  // The read range [st, ed) over the pieces; ed -1: no -list_ed.
  std::vector<std::string> range(const std::string& suffix, uint32_t st, int64_t ed = -1) const {
    std::vector<std::string> mode{"-list_st", std::to_string(st)};
    if (ed >= 0) mode = mode + std::vector<std::string>{"-list_ed", std::to_string(ed)};
    return pieceInputs + mode + common(suffix);
  }
  std::string list(const std::string& suffix) const { return dir.file("neighbors_" + suffix + ".list"); }

  ts::TempDir dir;
  uint32_t nReads, nEntries;
  std::vector<std::string> pieceInputs;

 private:
  void writePair(const std::string& name, const std::vector<ts::KmerEntry>& entries) {
    const ts::HashPairBytes pair = ts::hashPairBytes(entries);
    ts::writeBytes(dir.file(name + ".hash"), pair.hash);
    ts::writeBytes(dir.file(name + ".index"), pair.index);
  }
};

// Runs olapscan, which must succeed, and returns its list file and what it
// printed on standard error.
struct ScanOut {
  std::string list, err;
};
ScanOut scan(const RangeFiles& files, const std::vector<std::string>& args, const std::string& suffix) {
  const ts::RunResult r = ts::runTool("olapscan", args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  return {ts::fileExists(files.list(suffix)) ? ts::readBytes(files.list(suffix)) : "<none>", r.err};
}

size_t largestRecord(const std::string& list) {
  size_t n = 0;
  for (const ts::ListRecord& r : ts::parseListFile(list)) n = std::max(n, r.entries.size());
  return n;
}

// The data the scans are compared on: plain reads of a 3000-base sequence;
// messy ones (records of a k-mer out of read order, Ns, a repeat, tandem
// reads); and reads of 150 to 300 bases, with alignments past a one-byte
// offset. Seeds from seed on.
struct TestShapes {
  ScanDataShape plain, messy, longReads;
};
TestShapes testShapes(uint32_t seed, int nReads) {
  TestShapes t;
  t.plain.seed = seed;
  t.plain.nReads = nReads;
  t.plain.genomeLen = 3000;
  t.messy = t.plain;
  t.messy.seed = seed + 1;
  t.messy.shuffle = true;
  t.messy.nRate = 0.01;
  t.messy.repeatLen = 60;
  t.messy.repeatCopies = 3;
  t.messy.tandemReads = 5;
  t.longReads = t.plain;
  t.longReads.seed = seed + 2;
  t.longReads.minLen = 150;
  t.longReads.maxLen = 300;
  return t;
}

TEST(ScanReadRange, RangesPutTogetherAreThePlainScanOverAnyCutOfTheTable) {
  const TestShapes shapes = testShapes(31, 300);
  const struct {
    const char* name;
    ScanDataShape shape;
  } cases[] = {{"plain", shapes.plain}, {"messy", shapes.messy}, {"long reads", shapes.longReads}};
  for (const auto& c : cases) {
    const ScanData data = makeScanData(c.shape);
    for (int pieces = 1; pieces <= 3; ++pieces) {
      SCOPED_TRACE(std::string(c.name) + ", pieces " + std::to_string(pieces));
      RangeFiles files(data.reads, data.entries, pieces);
      const uint32_t n = files.nReads, a = n / 3, b = 2 * n / 3 + 7;
      const std::vector<std::string> unstoredTo = {"-unstored", files.dir.file("unstored.full")};
      const ScanOut full = scan(files, files.full("full") + unstoredTo, "full");
      ASSERT_LE(largestRecord(full.list), 1000u) << "the data must leave every read below the cap";
      ASSERT_GT(full.list.size(), 1000u);
      const ScanOut all = scan(files, files.range("all", 0) + std::vector<std::string>{"-unstored", files.dir.file("unstored.all")}, "all");
      EXPECT_EQ(all.list, full.list);
      EXPECT_EQ(all.err, "");
      EXPECT_EQ(ts::readBytes(files.dir.file("unstored.all")), ts::readBytes(files.dir.file("unstored.full")));
      // Split among threads, the plain scan and the range scan write the
      // same bytes as in one thread.
      for (const std::string threads : {"2", "5"}) {
        const std::vector<std::string> split = {"-threads", threads, "-unstored", files.dir.file("unstored.split")};
        const ScanOut fullSplit = scan(files, files.full("fullsplit") + split, "fullsplit");
        EXPECT_EQ(fullSplit.list, full.list) << threads << " threads";
        EXPECT_EQ(fullSplit.err, "");
        EXPECT_EQ(ts::readBytes(files.dir.file("unstored.split")), ts::readBytes(files.dir.file("unstored.full")));
        const ScanOut allSplit = scan(files, files.range("allsplit", 0) + split, "allsplit");
        EXPECT_EQ(allSplit.list, all.list) << threads << " threads";
        EXPECT_EQ(ts::readBytes(files.dir.file("unstored.split")), ts::readBytes(files.dir.file("unstored.all")));
      }

      std::string joined;
      std::vector<uint64_t> unstored;
      const std::vector<std::pair<uint32_t, int64_t>> parts = {{0, a}, {a, b}, {b, n}};
      for (size_t i = 0; i < parts.size(); ++i) {
        const std::string suffix = "part" + std::to_string(i);
        const std::string keys = files.dir.file("unstored." + suffix);
        const ScanOut part = scan(files, files.range(suffix, parts[i].first, parts[i].second) +
                                             std::vector<std::string>{"-unstored", keys}, suffix);
        EXPECT_EQ(part.err, "");
        // Pairs with a read below the range are taken from the larger side.
        const ScanOut split = scan(files, files.range("split", parts[i].first, parts[i].second) +
                                              std::vector<std::string>{"-threads", "3", "-unstored", keys + "t"},
                                   "split");
        EXPECT_EQ(split.list, part.list) << suffix;
        EXPECT_EQ(ts::readBytes(keys + "t"), ts::readBytes(keys)) << suffix;
        joined += part.list;
        for (uint64_t k : readUnstoredPairs(keys, uint64_t{1} << 32)) unstored.push_back(k);
      }
      EXPECT_EQ(joined, all.list);
      std::sort(unstored.begin(), unstored.end());
      unstored.erase(std::unique(unstored.begin(), unstored.end()), unstored.end());
      const std::vector<uint64_t> fullUnstored = readUnstoredPairs(files.dir.file("unstored.full"), uint64_t{1} << 32);
      EXPECT_EQ(unstored, fullUnstored);
      if (c.shape.maxLen > 127) {
        EXPECT_FALSE(fullUnstored.empty());
      }
    }
  }
}

TEST(ScanReadRange, CappedReadsKeepTheirListsWhateverTheSplit) {
  // Reads of 100 bases from a sequence of 300: each overlaps most others,
  // far more than the cap.
  std::mt19937 rng(41);
  const std::string genome = ts::randomBases(rng, 300);
  std::vector<std::string> reads;
  for (int i = 0; i < 2500; ++i)
    reads.push_back(genome.substr(std::uniform_int_distribution<int>(0, 200)(rng), 100));
  const std::vector<ts::KmerEntry> table = ts::kmerTable(reads, 12);
  for (int pieces : {2}) {
    SCOPED_TRACE("pieces " + std::to_string(pieces));
    RangeFiles files(reads, table, pieces);
    const ScanOut all = scan(files, files.range("all", 0), "all");
    // The capped reads of the list, counted from the list itself.
    size_t capped = 0;
    for (const ts::ListRecord& r : ts::parseListFile(all.list)) capped += r.entries.size() > 1000;
    ASSERT_GT(capped, 0u);
    EXPECT_EQ(all.err, "olapscan: warning: " + std::to_string(capped) +
                           " reads of the range reached the cap of 1000 neighbors; their lists keep the "
                           "neighbors found first (each read capped on its own, so a range's lists do not "
                           "depend on how the reads are split)\n");
    // Threads stop when a read passes the cap, and one thread scans again:
    // the same lists and the same warning.
    const ScanOut split = scan(files, files.range("split", 0) + std::vector<std::string>{"-threads", "4"}, "split");
    EXPECT_EQ(split.list, all.list);
    EXPECT_EQ(split.err, all.err);
    // Under a coverage bound too, where the threads pair read by read until
    // they find a read past the cap.
    const std::vector<std::string> bound = {"-max_cov", "1000"};
    const ScanOut boundOne = scan(files, files.range("bound", 0) + bound, "bound");
    ASSERT_EQ(boundOne.err, all.err);
    const ScanOut boundSplit =
        scan(files, files.range("boundsplit", 0) + bound + std::vector<std::string>{"-threads", "4"}, "boundsplit");
    EXPECT_EQ(boundSplit.list, boundOne.list);
    EXPECT_EQ(boundSplit.err, boundOne.err);
    for (uint32_t a : {700u, 1801u}) {
      const std::string head = scan(files, files.range("head", 0, a), "head").list;
      const std::string tail = scan(files, files.range("tail", a, files.nReads), "tail").list;
      EXPECT_EQ(head + tail, all.list) << "split at " << a;
    }
    // The plain scan drops full reads from both sides of later pairs; the
    // range mode caps each read on its own.
    const ScanOut full = scan(files, files.full("full"), "full");
    EXPECT_NE(full.list, all.list);
    const ScanOut fullSplit = scan(files, files.full("fullsplit") + std::vector<std::string>{"-threads", "3"}, "fullsplit");
    EXPECT_EQ(fullSplit.list, full.list);
    EXPECT_EQ(fullSplit.err, full.err);
  }
}

TEST(ScanReadRange, UnderACoverageBoundThreadsPairReadByReadWithTheOneThreadBytes) {
  // A coverage bound lets the threads take the pairs of all reads read by
  // read (as the next test shows): the same lists and unstored pairs as one
  // thread, with k-mers whose records are out of read order, repeats, reads
  // paired with themselves, offsets tied in mismatch rate, and reads longer
  // than a classic offset (left to the table walk) or in wide lists. Ranges
  // of reads, which the threads take by the table walk, the same.
  TestShapes shapes = testShapes(81, 400);
  shapes.messy.copies = 3;
  // Reads of a sequence with a stretch of one 20-base unit repeated: reads
  // inside it overlap at many offsets, all without a mismatch, and the
  // first met in table order is the one kept.
  std::mt19937 rng(84);
  const std::string unit = ts::randomBases(rng, 20);
  std::string periodic = ts::randomBases(rng, 400);
  for (int i = 0; i < 15; ++i) periodic += unit;
  periodic += ts::randomBases(rng, 400);
  ScanData tandem;
  for (int i = 0; i < 300; ++i)
    tandem.reads.push_back(periodic.substr(std::uniform_int_distribution<int>(0, 1000)(rng), 100));
  tandem.entries = ts::kmerTable(tandem.reads, 12);
  const struct {
    const char* name;
    ScanData data;
    std::vector<std::string> layout;
    std::vector<std::string> bounds;
  } cases[] = {{"plain", makeScanData(shapes.plain), {}, {"2", "6"}},
               {"messy", makeScanData(shapes.messy), {}, {"2", "6"}},
               {"long reads, classic", makeScanData(shapes.longReads), {}, {"6"}},
               {"long reads, wide", makeScanData(shapes.longReads), {"-wide", "1"}, {"2", "6"}},
               {"tandem", tandem, {}, {"1000"}}};
  for (const auto& c : cases) {
    const ScanData& data = c.data;
    for (int pieces : {1, 3}) {
      RangeFiles files(data.reads, data.entries, pieces);
      const uint32_t n = files.nReads;
      for (const std::string& bound : c.bounds) {
        SCOPED_TRACE(std::string(c.name) + ", pieces " + std::to_string(pieces) + ", max_cov " + bound);
        const std::vector<std::string> extra = std::vector<std::string>{"-max_cov", bound} + c.layout;
        const struct {
          std::string name;
          std::vector<std::string> args;
          const char* threads;
        } runs[] = {{"full", files.full("x") + extra, "4"},
                    {"all", files.range("x", 0) + extra, "2"},
                    {"middle", files.range("x", n / 3, 2 * n / 3 + 5) + extra, "3"},
                    {"top", files.range("x", n - 50) + extra, "5"}};
        for (const auto& run : runs) {
          auto with = [&](std::vector<std::string> args, const std::string& suffix) {
            // The run's arguments, with its own suffix and unstored file.
            for (size_t i = 0; i + 1 < args.size(); ++i)
              if (args[i] == "-fsuf") args[i + 1] = suffix;
            return args + std::vector<std::string>{"-unstored", files.dir.file(suffix + ".keys")};
          };
          const ScanOut one = scan(files, with(run.args, "one"), "one");
          const ScanOut split = scan(files, with(run.args, "split") + std::vector<std::string>{"-threads", run.threads}, "split");
          EXPECT_EQ(split.list, one.list) << run.name;
          EXPECT_EQ(split.err, one.err) << run.name;
          EXPECT_EQ(ts::readBytes(files.dir.file("split.keys")), ts::readBytes(files.dir.file("one.keys"))) << run.name;
          EXPECT_GT(one.list.size(), 100u) << run.name;
        }
      }
    }
  }
}

TEST(ScanReadRange, WhatTheReadByReadPairingLeavesToTheTableWalk) {
  // Which way the threads took the pairs, for the data of the test above:
  // read by read under a coverage bound, for all reads; by the table walk
  // without a bound, for a share of the reads, or when an alignment needs
  // more than a classic entry holds.
  // ed 0: no range; UINT32_MAX: to the last read.
  auto takes = [](const ScanDataShape& shape, int maxCov, ListLayout layout, uint32_t st, uint32_t ed) {
    const ScanData data = makeScanData(shape);
    RangeFiles files(data.reads, data.entries, 2);
    MMAPReads reads(files.dir.file("reads.bin").c_str());
    HashMMAP first(files.dir.file("piece0.hash").c_str(), files.dir.file("piece0.index").c_str());
    HashMMAP second(files.dir.file("piece1.hash").c_str(), files.dir.file("piece1.index").c_str());
    ScanParams params;
    params.h = 30;
    params.e = 0.1f;
    params.max_cov = maxCov;
    params.layout = layout;
    params.listRange = ed > 0;
    params.read_st = st;
    params.read_ed = ed == UINT32_MAX ? static_cast<uint32_t>(reads.nRead) : ed;
    auto run = [&](auto& scan) {
      scan.scan(first, first.firstHashId());
      scan.scan(second, second.firstHashId());
      scan.finish();
      return scan.pairedReadByRead();
    };
    if (layout == ListLayout::Wide) {
      ReadByReadScan<ListLayout::Wide> wide(reads, params, nullptr, 3);
      return run(wide);
    }
    ReadByReadScan<ListLayout::Classic> classic(reads, params, nullptr, 3);
    return run(classic);
  };
  const TestShapes shapes = testShapes(81, 400);
  const ScanDataShape& plain = shapes.plain;
  const ScanDataShape& messy = shapes.messy;
  const ScanDataShape& longReads = shapes.longReads;
  EXPECT_TRUE(takes(plain, 6, ListLayout::Classic, 0, 0));
  EXPECT_TRUE(takes(messy, 2, ListLayout::Classic, 0, 0));
  EXPECT_TRUE(takes(messy, 6, ListLayout::Classic, 0, UINT32_MAX));  // a range of every read
  EXPECT_TRUE(takes(longReads, 6, ListLayout::Wide, 0, 0));
  EXPECT_FALSE(takes(longReads, 6, ListLayout::Classic, 0, 0));
  EXPECT_FALSE(takes(plain, 0, ListLayout::Classic, 0, 0));
  // A share of the reads: the copy would hold nearly the whole table.
  EXPECT_FALSE(takes(messy, 6, ListLayout::Classic, 100, 250));
}

TEST(ScanReadRange, ThreadsTakeAKmerOfManyReadsInOrder) {
  // 1100 reads share one 12-mer, more than the cap, so the scans take its
  // pairs in file order; their other bases are random, so few pairs pass
  // and no read comes near the cap.
  std::mt19937 rng(43);
  const std::string shared = ts::randomBases(rng, 12);
  std::vector<std::string> reads;
  for (int i = 0; i < 1100; ++i) {
    const int left = std::uniform_int_distribution<int>(0, 30)(rng);
    reads.push_back(ts::randomBases(rng, left) + shared + ts::randomBases(rng, 40 - left));
  }
  // A few near copies, so that some pairs do pass.
  for (int i = 0; i < 40; ++i) reads[i * 25 + 1] = reads[i * 25];
  const std::vector<ts::KmerEntry> table = ts::kmerTable(reads, 12);
  RangeFiles files(reads, table, 2);
  const ScanOut full = scan(files, files.full("full"), "full");
  ASSERT_LE(largestRecord(full.list), 1000u);
  ASSERT_GT(ts::parseListFile(full.list).size(), 1000u);
  EXPECT_EQ(scan(files, files.full("fullsplit") + std::vector<std::string>{"-threads", "4"}, "fullsplit").list,
            full.list);
  const ScanOut part = scan(files, files.range("part", 300, 900), "part");
  EXPECT_EQ(scan(files, files.range("split", 300, 900) + std::vector<std::string>{"-threads", "3"}, "split").list,
            part.list);
}

TEST(ScanReadRange, ASplitScanThatCannotWriteItsListLeavesNone) {
  // A file size limit makes the list's writes fail part of the way (EFBIG,
  // the signal ignored), while the threads format the records after them.
  ScanDataShape shape;
  shape.seed = 34;
  shape.nReads = 400;
  shape.genomeLen = 3000;
  const ScanData data = makeScanData(shape);
  RangeFiles files(data.reads, data.entries, 2);
  const ScanOut whole = scan(files, files.range("whole", 0), "whole");
  ASSERT_GT(whole.list.size(), 20000u);
  ts::RunOptions limited;
  limited.fileSizeLimit = 8192;
  const ts::RunResult r =
      ts::runTool("olapscan", files.range("split", 0) + std::vector<std::string>{"-threads", "3"}, limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("write failed"), std::string::npos) << r.err;
  EXPECT_FALSE(ts::fileExists(files.list("split")));
  for (const std::string& name : files.dir.list()) EXPECT_EQ(name.find("neighbors_split"), std::string::npos) << name;
}

TEST(ScanReadRange, ReadsOutsideTheRangeNeedNoPackedReadFile) {
  // The same reads with their texts laid out back to front: their lengths
  // cannot come from the offset table.
  ScanDataShape shape;
  shape.seed = 51;
  shape.nReads = 200;
  const ScanData data = makeScanData(shape);
  RangeFiles files(data.reads, data.entries, 2);
  const std::string packed = scan(files, files.range("packed", 50, 120), "packed").list;
  std::string text(1, '\0');
  std::vector<uint64_t> offsets(data.reads.size());
  for (size_t i = data.reads.size(); i-- > 0;) {
    offsets[i] = text.size() - 1;
    text += data.reads[i] + '\0';
  }
  std::string bytes;
  ts::putU64(bytes, data.reads.size());
  for (uint64_t o : offsets) ts::putU64(bytes, o);
  ts::writeBytes(files.dir.file("reads.bin"), bytes + text);
  ASSERT_FALSE(MMAPReads(files.dir.file("reads.bin").c_str()).packedInOrder());
  EXPECT_EQ(scan(files, files.range("reversed", 50, 120), "reversed").list, packed);
  EXPECT_GT(packed.size(), 100u);
}

TEST(ScanReadRange, AReadNotInTheFileIsRefusedByEveryRange) {
  // Hash id 1 holds no read of the range [0, 1): the job passes over its
  // pairs but must still refuse the id that names no read.
  const std::vector<std::string> reads = {std::string(30, 'A'), std::string(30, 'A'), std::string(30, 'A')};
  RangeFiles files(reads, {{"AAAA", {{0, 0}, {1, 0}}}, {"AAAC", {{2, 0}, {9, 4}}}}, 1);
  for (const uint32_t st : {0u, 2u}) {
    const ts::RunResult r = ts::runTool("olapscan", files.range("bad", st, st + 1));
    EXPECT_EQ(r.status, 1) << st;
    EXPECT_NE(r.err.find("hash id 1: read 9 (position 4) is not in the read file"), std::string::npos) << r.err;
    EXPECT_FALSE(ts::fileExists(files.list("bad")));
  }
  // Split among threads, the one that meets the damage first says the same;
  // under a coverage bound too, where the pairing read by read leaves the
  // damage to the walk.
  for (const std::vector<std::string>& bound : {std::vector<std::string>{}, std::vector<std::string>{"-max_cov", "5"}}) {
    const ts::RunResult split =
        ts::runTool("olapscan", files.range("bad", 0) + bound + std::vector<std::string>{"-threads", "3"});
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.err, ts::runTool("olapscan", files.range("bad", 0) + bound).err);
    EXPECT_FALSE(ts::fileExists(files.list("bad")));
  }
}

TEST(ScanReadRange, ProgressCountsOnAcrossTables) {
  ScanDataShape shape;
  shape.seed = 61;
  shape.nReads = 300;
  const ScanData data = makeScanData(shape);
  RangeFiles files(data.reads, data.entries, 2);
  MMAPReads reads(files.dir.file("reads.bin").c_str());
  HashMMAP first(files.dir.file("piece0.hash").c_str(), files.dir.file("piece0.index").c_str());
  HashMMAP second(files.dir.file("piece1.hash").c_str(), files.dir.file("piece1.index").c_str());
  ASSERT_EQ(first.entriesInRange() + second.entriesInRange(), files.nEntries);
  ScanParams params;
  params.listRange = true;
  params.read_st = 10;
  params.read_ed = 20;
  params.progressSeconds = 1e-9;  // every time the clock is read
  RecordedProgress heard;
  const std::unique_ptr<NeighborScan> scan = makeNeighborScan(reads, params, &heard);
  scan->scan(first, first.firstHashId());
  scan->scan(second, second.firstHashId());
  ASSERT_FALSE(heard.done.empty());
  EXPECT_TRUE(std::is_sorted(heard.done.begin(), heard.done.end()));
  EXPECT_GT(heard.done.back(), first.entriesInRange());
  EXPECT_LT(heard.done.back(), files.nEntries);
}

TEST(ScanReadRange, CommandLineErrors) {
  ScanDataShape shape;
  shape.seed = 71;
  shape.nReads = 50;
  const ScanData data = makeScanData(shape);
  RangeFiles files(data.reads, data.entries, 1);
  const std::string reads = files.dir.file("reads.bin");
  const std::vector<std::string> odd = {"-input", files.dir.file("whole.hash"), "-input",
                                        files.dir.file("whole.index"), "-input", files.dir.file("whole.hash")};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    bool usage;  // the usage text follows
  } cases[] = {
      {"odd number of inputs", odd + std::vector<std::string>{"-list_st", "0"} + files.common("out"),
       "read-range scans take -input in pairs (a hash file, then its index file); 3 -input files given", true},
      {"hash range", files.range("out", 0) + std::vector<std::string>{"-ihash_ed", "3"},
       "-ihash_st and -ihash_ed do not go with -list_st or -list_ed: read-range scans walk whole tables", true},
      {"hash start", files.range("out", 0) + std::vector<std::string>{"-ihash_st", "0"},
       "-ihash_st and -ihash_ed do not go with -list_st or -list_ed: read-range scans walk whole tables", true},
      {"range ends before it starts", files.range("out", 5, 3),
       "-list_st 5 -list_ed 3: the range ends before it starts (-list_st may not exceed -list_ed)", false},
      {"end past the read file", files.range("out", 0, 51),
       reads + ": -list_ed 51 lies past the end of the read file (50 reads)", false},
      {"start past the read file", files.range("out", 52),
       reads + ": -list_st 52 lies past the end of the read file (50 reads)", false},
  };
  for (const auto& c : cases) {
    const ts::RunResult r = ts::runTool("olapscan", c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind("olapscan: " + c.message + "\n", 0), 0u) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("usage: olapscan") != std::string::npos, c.usage) << c.name << ": " << r.err;
    EXPECT_FALSE(ts::fileExists(files.list("out"))) << c.name;
  }
  // The whole read file, as -list_ed 0 says.
  const ScanOut whole = scan(files, files.range("ed0", 0, 0), "ed0");
  EXPECT_EQ(whole.list, scan(files, files.range("noed", 0), "noed").list);
  EXPECT_GT(whole.list.size(), 0u);
}

}  // namespace
