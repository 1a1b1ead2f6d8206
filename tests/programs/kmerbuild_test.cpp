// kmerbuild against the plain k-mer table model, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/le_bytes.h"
#include "kmers/hash_partitions.h"
#include "kmers/kmer.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Reads with the awkward cases in them: breaking bytes (N, lower case, other
// letters, a NUL-free high byte), reads shorter than most k, and pairs of
// different k-mers with equal hashes, which only the text can order.
std::vector<std::string> awkwardReads(uint32_t seed, int k) {
  std::vector<std::string> reads = randomReads(seed, 120, 0, 90);
  std::mt19937 rng(seed);
  const char breakers[] = {'N', 'a', 'c', 'g', 't', 'n', 'Z', 'R', '-', '\xff'};
  for (std::string& r : reads) {
    if (r.empty() || rng() % 3 != 0) continue;
    for (int hits = 1 + static_cast<int>(rng() % 3); hits > 0; --hits)
      r[rng() % r.size()] = breakers[rng() % sizeof breakers];
  }
  // Bases 16 apart share hash bits: C at 0 and C at 16 hash alike.
  if (k > 16) {
    std::string late(16, 'A'), early(1, 'C');
    late.push_back('C');
    late.append(static_cast<size_t>(k - 17), 'A');
    early.append(static_cast<size_t>(k - 1), 'A');
    reads.push_back(late + "G");
    reads.push_back(early + "T");
    reads.push_back(std::string(1, 'G') + late);
  }
  // Repeats, so that k-mers have many occurrences within and across reads.
  reads.push_back(std::string(70, 'A'));
  reads.push_back("ACGT" + reads[5] + reads[5]);
  return reads;
}

struct Outputs {
  RunResult run;
  std::string hash, index;
};

Outputs runKmerbuild(const TempDir& dir, const std::vector<std::string>& args) {
  Outputs o;
  std::vector<std::string> all = {"-read", dir.file("reads.bin"), "-fpre", dir.file("out")};
  all.insert(all.end(), args.begin(), args.end());
  o.run = runTool("kmerbuild", all);
  if (fileExists(dir.file("out.hash"))) o.hash = readBytes(dir.file("out.hash"));
  if (fileExists(dir.file("out.index"))) o.index = readBytes(dir.file("out.index"));
  return o;
}

// The index's k-mers in file order, read independently of the code under test.
std::vector<std::string> indexKmers(const std::string& index) {
  std::vector<std::string> kmers;
  size_t p = 4;
  while (p < index.size()) {
    size_t nul = index.find('\0', p);
    if (nul == std::string::npos || nul + 5 > index.size()) {
      ADD_FAILURE() << "index entry cut at byte " << p;
      break;
    }
    kmers.push_back(index.substr(p, nul - p));
    p = nul + 5;
  }
  return kmers;
}

TEST(Kmerbuild, MatchesTheModelForShortAndLongK) {
  // 1 to 16 are exact hashes, 17 to 32 sum two halves, above 32 is the
  // general path.
  for (int k : {1, 2, 5, 10, 15, 16, 17, 20, 31, 32, 33, 40}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    TempDir dir;
    std::vector<std::string> reads = awkwardReads(1000 + static_cast<uint32_t>(k), k);
    writeBytes(dir.file("reads.bin"), readFileBytes(reads));
    Outputs o = runKmerbuild(dir, {"-K", std::to_string(k)});
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_EQ(o.run.err, "");
    EXPECT_EQ(o.run.out, "");
    HashPairBytes want = hashPairBytes(kmerTable(reads, k));
    EXPECT_TRUE(o.hash == want.hash) << "hash file differs from the model";
    EXPECT_TRUE(o.index == want.index) << "index file differs from the model";

    // The order on its own terms: strictly ascending by Kmer_less.
    std::vector<std::string> kmers = indexKmers(o.index);
    for (size_t i = 1; i < kmers.size(); ++i)
      ASSERT_TRUE(Kmer_less()(Kmer(kmers[i - 1]), Kmer(kmers[i])))
          << kmers[i - 1] << " before " << kmers[i];
  }
}

TEST(Kmerbuild, HeavyRepeatMatchesTheModel) {
  // Over a million occurrences of one k-mer fill one bucket beyond the
  // sorting scratch area; k-mers of nearby hashes share that bucket, among
  // them two different k-mers of hash 1.
  std::vector<std::string> reads(13000, std::string(130, 'A'));
  std::vector<std::string> more = randomReads(3, 50, 20, 120);
  reads.insert(reads.begin() + 100, more.begin(), more.end());
  reads.push_back(std::string(16, 'A') + "CAAAG");
  reads.push_back("TCAAAAAAAAAAAAAAAAAAA");
  reads.push_back("AAAAAAAAAAAAAAAAAAAT");
  TempDir dir;
  writeBytes(dir.file("reads.bin"), readFileBytes(reads));
  Outputs o = runKmerbuild(dir, {"-K", "20"});
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  HashPairBytes want = hashPairBytes(kmerTable(reads, 20));
  EXPECT_TRUE(o.hash == want.hash) << "hash file differs from the model";
  EXPECT_TRUE(o.index == want.index) << "index file differs from the model";
}

TEST(Kmerbuild, TakesTheReadRange) {
  std::vector<std::string> reads = awkwardReads(7, 12);
  TempDir dir;
  writeBytes(dir.file("reads.bin"), readFileBytes(reads));
  const uint32_t n = static_cast<uint32_t>(reads.size());
  const struct {
    std::vector<std::string> args;
    uint32_t st, ed;
  } cases[] = {
      {{"-st", "10", "-ed", "40"}, 10, 40},
      {{"-st", "50"}, 50, n},  // no -ed: up to the end
      {{"-st", "3", "-ed", "0"}, 3, n},
      {{"-st", "0", "-ed", std::to_string(n)}, 0, n},
      {{"-st", "20", "-ed", "20"}, 20, 20},  // empty range
      {{"-st", std::to_string(n - 1)}, n - 1, n},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("range " + std::to_string(c.st) + " to " + std::to_string(c.ed));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-K", "12"});
    Outputs o = runKmerbuild(dir, args);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    // Reads outside the range count as empty, so ids stay those of the file.
    std::vector<std::string> inRange(reads.size());
    for (uint32_t id = c.st; id < c.ed; ++id) inRange[id] = reads[id];
    HashPairBytes want = hashPairBytes(kmerTable(inRange, 12));
    EXPECT_TRUE(o.hash == want.hash);
    EXPECT_TRUE(o.index == want.index);
    if (c.st == c.ed) {
      EXPECT_EQ(o.index, std::string(4, '\0'));
      EXPECT_EQ(o.hash, "");
    }
  }
}

// The partitions of hashPartitions, built one by one and walked in order,
// are the table of the same reads built whole: hash files concatenated,
// index entries concatenated, entry counts summed. Also for a read range.
TEST(Kmerbuild, HashPartitionsInOrderAreTheWholeTable) {
  for (int k : {5, 12, 20, 33}) {
    TempDir dir;
    std::vector<std::string> reads = awkwardReads(500 + static_cast<uint32_t>(k), k);
    writeBytes(dir.file("reads.bin"), readFileBytes(reads));
    for (const std::vector<std::string>& range :
         {std::vector<std::string>{}, std::vector<std::string>{"-st", "17", "-ed", "81"}}) {
      std::vector<std::string> args = range;
      args.insert(args.end(), {"-K", std::to_string(k)});
      const Outputs whole = runKmerbuild(dir, args);
      ASSERT_EQ(whole.run.status, 0) << whole.run.err;
      ASSERT_GT(whole.hash.size(), 0u);
      for (unsigned n : {1u, 3u, 8u}) {
        SCOPED_TRACE("k = " + std::to_string(k) + ", " + std::to_string(n) + " partitions" +
                     (range.empty() ? "" : ", reads 17 to 81"));
        std::string hash, entries;
        uint64_t count = 0;
        unsigned nonEmpty = 0;
        for (const auto& [st, ed] : hashPartitions(n, k)) {
          std::vector<std::string> part = args;
          part.insert(part.end(), {"-hash_st", std::to_string(st), "-hash_ed", std::to_string(ed)});
          const Outputs o = runKmerbuild(dir, part);
          ASSERT_EQ(o.run.status, 0) << o.run.err;
          ASSERT_GE(o.index.size(), 4u);
          hash += o.hash;
          entries += o.index.substr(4);
          count += load_u32(o.index.data());
          nonEmpty += o.hash.empty() ? 0 : 1;
        }
        EXPECT_TRUE(hash == whole.hash) << "hash files differ from the whole table's";
        EXPECT_TRUE(entries == whole.index.substr(4)) << "index entries differ from the whole table's";
        EXPECT_EQ(count, load_u32(whole.index.data()));
        if (n > 1) {
          EXPECT_GT(nonEmpty, 1u) << "one partition took everything";
        }
      }
    }
  }
}

TEST(Kmerbuild, KLongerThanEveryReadGivesAnEmptyPair) {
  TempDir dir;
  writeBytes(dir.file("reads.bin"), readFileBytes({"ACGTACGT", "", "GGGGGGGGGG"}));
  for (const char* k : {"11", "64", "100000", "2000000000"}) {
    Outputs o = runKmerbuild(dir, {"-K", k});
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_EQ(o.index, std::string(4, '\0')) << k;
    EXPECT_EQ(o.hash, "") << k;
  }
}

TEST(Kmerbuild, SmallExampleByHand) {
  // Hashes: CAA 1, CCA 5, AAC 16, ACG 36, CGT 57. The N of read 0 leaves
  // only its ACG; read 1 holds CCA, CAA, AAC, ACG, CGT at 0 to 4.
  TempDir dir;
  writeBytes(dir.file("reads.bin"), readFileBytes({"ACGNT", "CCAACGT"}));
  Outputs o = runKmerbuild(dir, {"-K", "3"});
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  std::vector<std::string> kmers = indexKmers(o.index);
  EXPECT_EQ(kmers, (std::vector<std::string>{"CAA", "CCA", "AAC", "ACG", "CGT"}));
  EXPECT_EQ(load_u32(o.index.data()), 5u);
  // ACG occurs in read 0 at 0, then in read 1 at 3: records 3 and 4.
  ASSERT_EQ(o.hash.size(), 6u * 8);
  EXPECT_EQ(load_u32(o.hash.data() + 24), 0u);
  EXPECT_EQ(load_u32(o.hash.data() + 28), 0u);
  EXPECT_EQ(load_u32(o.hash.data() + 32), 1u);
  EXPECT_EQ(load_u32(o.hash.data() + 36), 3u);
}

TEST(Kmerbuild, NamesOutputsFromPrefixAndSuffix) {
  TempDir dir;
  writeBytes(dir.file("reads.bin"), readFileBytes({"ACGTAC"}));
  RunResult r = runTool("kmerbuild", {"-read", dir.file("reads.bin"), "-K", "4", "-fpre",
                                      dir.file("all"), "-fsuf", "_m"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"all_m.hash", "all_m.index", "reads.bin"}));
}

TEST(Kmerbuild, RefusesBadRunsWithoutLeavingOutputs) {
  TempDir dir;
  writeBytes(dir.file("reads.bin"), readFileBytes({"ACGTACGT", "TTTT"}));
  // Read 1's offset points past the text area.
  std::string broken = readFileBytes({"ACGTACGT", "TTTT"});
  store_u64(broken.data() + 16, 1000);
  writeBytes(dir.file("broken.bin"), broken);
  writeBytes(dir.file("short.bin"), std::string(5, '\0'));
  const std::string reads = dir.file("reads.bin"), out = dir.file("out");
  const struct {
    std::vector<std::string> args;
    std::string message;  // a part of the one line on standard error
  } cases[] = {
      {{"-K", "4", "-fpre", out}, "missing -read"},
      {{"-read", reads, "-K", "4"}, "missing -fpre"},
      {{"-read", reads, "-K", "0", "-fpre", out}, "-K: expected a whole number from 1 to"},
      {{"-read", reads, "-K", "-3", "-fpre", out}, "-K: expected a whole number from 1 to"},
      {{"-read", reads, "-K", "4", "-ed", "3", "-fpre", out}, "-ed 3 lies beyond"},
      {{"-read", reads, "-K", "4", "-st", "2", "-ed", "1", "-fpre", out}, "-st 2 -ed 1: the range ends before it starts"},
      {{"-read", reads, "-K", "4", "-st", "3", "-fpre", out}, "-st 3 lies after"},
      {{"-read", dir.file("missing.bin"), "-K", "4", "-fpre", out},
       "Could not open file for memory map."},
      {{"-read", dir.file("broken.bin"), "-K", "4", "-fpre", out}, "read 1"},
      {{"-read", dir.file("short.bin"), "-K", "4", "-fpre", out}, "too short"},
      {{"-read", reads, "-K", "4", "-fpre", dir.file("no/such/folder/out")},
       "cannot create output file"},
      {{"-read", reads, "-K", "4", "-fpre", out, "-bogus", "1"}, "Unrecognized option: -bogus"},
      {{"-read", reads, "-K", "4", "-hash_st", "9", "-hash_ed", "8", "-fpre", out},
       "-hash_st 9 -hash_ed 8: the range ends before it starts (-hash_st may not exceed -hash_ed)"},
      {{"-read", reads, "-K", "4", "-hash_ed", "4294967297", "-fpre", out},
       "-hash_ed: expected a whole number from 0 to 4294967296, got \"4294967297\""},
      {{"-read", reads, "-K", "4", "-hash_st", "12x", "-fpre", out},
       "-hash_st: expected a whole number from 0 to 4294967296, got \"12x\""},
      {{"-read", reads, "-K", "4", "-hash_st", "-1", "-fpre", out},
       "-hash_st: expected a whole number from 0 to 4294967296, got \"-1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = runTool("kmerbuild", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"broken.bin", "reads.bin", "short.bin"}));
  }
}

// The index through a link to standard output: its header, filled in last,
// goes back to where the index began there. Standard output appended to
// cannot take that, and is refused before any work.
TEST(Kmerbuild, IndexThroughALinkToStandardOutput) {
  namespace fs = std::filesystem;
  TempDir dir, out;
  writeBytes(dir.file("reads.bin"), readFileBytes(awkwardReads(5, 12)));
  const Outputs plain = runKmerbuild(dir, {"-K", "12"});
  ASSERT_EQ(plain.run.status, 0) << plain.run.err;
  const std::string index = out.file("x.index"), captured = out.file("stdout");
  fs::create_symlink("/proc/self/fd/1", index);
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? "appended to" : "written at its end");
    writeBytes(captured, "earlier\n");
    const int fd = ::open(captured.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0));
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_END);
    RunOptions o;
    o.stdoutFd = fd;
    const RunResult r = runTool("kmerbuild", {"-read", dir.file("reads.bin"), "-K", "12", "-fpre", out.file("x")}, o);
    ::close(fd);
    EXPECT_TRUE(fs::is_symlink(index)) << index << " was replaced";
    if (append) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "kmerbuild: " + index +
                           ": cannot create output file: a stream appended to cannot take it (bytes written first are "
                           "filled in at the end)\n");
      EXPECT_EQ(readBytes(captured), "earlier\n");
      EXPECT_EQ(out.list(), (std::vector<std::string>{"stdout", "x.index"}));
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(readBytes(captured) == "earlier\n" + plain.index);
      EXPECT_TRUE(readBytes(out.file("x.hash")) == plain.hash);
      ::unlink(out.file("x.hash").c_str());
    }
  }
}

TEST(Kmerbuild, HelpDescribesTheOptions) {
  RunResult r = runTool("kmerbuild", {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word :
       {"-read", "-K", "-st", "-ed", "-fpre", "-fsuf", "-hash_st", "-hash_ed", ".hash", ".index"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  RunResult none = runTool("kmerbuild", {});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, r.out);
}

}  // namespace
