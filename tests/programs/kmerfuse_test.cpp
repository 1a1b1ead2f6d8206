// kmerfuse: the merge rules on small hand-made pairs, the program against a
// plain model of the step-by-step merge on random pairs, and failures that
// must leave the inputs as they were and no output behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/le_bytes.h"
#include "kmers/kmer.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using testing_support::HashPairBytes;
using testing_support::hashPairBytes;
using testing_support::KmerEntry;
using testing_support::putU32;
using testing_support::readBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTool;
using testing_support::TempDir;
using testing_support::writeBytes;

// The merge as a linear scan over all inputs in every step: the minimum head
// by Kmer_less (the first found stays among equal ones), then one entry from
// every input whose head equals it by Kmer_cmp, records input by input.
HashPairBytes modelMerge(const std::vector<HashPairBytes>& inputs) {
  // Checks the range before loading, so an input whose header or counts promise more than its
  // bytes hold throws here instead of comparing the program against stray memory.
  auto u32at = [](const std::string& s, uint64_t pos) {
    if (pos + 4 > s.size()) throw std::out_of_range("model read past the end");
    return load_u32(s.data() + pos);
  };
  const size_t nFiles = inputs.size();
  // Index offsets start at 4, behind the entry count that heads the index file. The hash file has
  // no header, so its offsets start at 0.
  std::vector<uint64_t> fpos(nFiles, 4), fpos2(nFiles, 0);
  std::vector<uint32_t> num_kmers_read(nFiles, 0), nKmer(nFiles);
  for (size_t i = 0; i < nFiles; ++i) nKmer[i] = u32at(inputs[i].index, 0);
  // Reads the text at the input's offset up to its zero byte without moving the offset, so a head
  // can be looked at several times within one step.
  auto head = [&](size_t i) {
    if (fpos[i] >= inputs[i].index.size()) throw std::out_of_range("model head past the end");
    return Kmer(std::string(inputs[i].index.c_str() + fpos[i]));
  };

  HashPairBytes out;
  uint32_t num_tot_kmers = 0;
  // Holds the place of the entry count, which is known only after the last step and is then stored
  // over these four bytes.
  putU32(out.index, 0);
  for (;;) {
    std::vector<size_t> good_hashes;
    // An input is finished when the header's count of entries has been taken, not at the end of
    // its bytes. This is why entries beyond the header are ignored and a header of 0 drops the
    // input from the start.
    for (size_t i = 0; i < nFiles; ++i)
      if (num_kmers_read[i] < nKmer[i]) good_hashes.push_back(i);
    if (good_hashes.empty()) break;
    Kmer min_kmer = head(good_hashes[0]);
    for (size_t i : good_hashes)
      if (Kmer_less()(head(i), min_kmer)) min_kmer = head(i);
    // Counts output entries, one per step. A text that comes up in two different steps is counted
    // twice, as it is written twice.
    ++num_tot_kmers;
    std::vector<size_t> min_hashes;
    std::vector<uint32_t> nreads(nFiles, 0);
    uint32_t tot_noccur = 0;
    for (size_t i : good_hashes) {
      // Each input gives at most one entry per step, even when its next one is equal. With CCA,
      // CCA against CCA, the first step merges one from each input and the second writes the
      // remaining CCA alone.
      if (!Kmer_cmp()(head(i), min_kmer)) continue;
      min_hashes.push_back(i);
      // Steps over the text and its zero byte to the count. For CCA at byte 4 the count is at 4 +
      // 3 + 1 = 8, and after the 4 added below the next entry starts at 12.
      fpos[i] += min_kmer.text().size() + 1;
      nreads[i] = u32at(inputs[i].index, fpos[i]);
      tot_noccur += nreads[i];
      fpos[i] += 4;
      ++num_kmers_read[i];
    }
    out.index += min_kmer.text();
    out.index.push_back('\0');
    putU32(out.index, tot_noccur);
    // The counts went into the index as one sum, so the records are copied in a second pass.
    // min_hashes is in ascending input order, which puts the records in command-line order
    // whatever their read ids are.
    for (size_t i : min_hashes) {
      for (uint32_t occ_count = 0; occ_count < nreads[i]; ++occ_count) {
        uint32_t read_id = u32at(inputs[i].hash, fpos2[i]);
        // The hash offset moves only as records are copied. The records of an entry are therefore
        // found by the sum of the counts before it, and one wrong count would shift all that
        // follow in that input.
        fpos2[i] += 4;
        uint32_t pos = u32at(inputs[i].hash, fpos2[i]);
        fpos2[i] += 4;
        putU32(out.hash, read_id);
        putU32(out.hash, pos);
      }
    }
  }
  store_u32(out.index.data(), num_tot_kmers);
  return out;
}

// The result of one run. The output bytes stay empty when the program fails, so a test has to look
// at the status before it compares them.
struct Merged {
  RunResult run;
  HashPairBytes out;
};

// Writes in<i>.hash / in<i>.index, runs kmerfuse on them in order and reads
// back <dir>/out_m.hash and .index.
Merged runMerge(const TempDir& dir, const std::vector<HashPairBytes>& inputs,
                std::vector<std::string> extraArgs = {}) {
  // Extra options go in front of the inputs. The order of the -input values after them matters,
  // since it decides the order of records of a shared k-mer.
  std::vector<std::string> args = std::move(extraArgs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string base = dir.file("in" + std::to_string(i));
    writeBytes(base + ".hash", inputs[i].hash);
    writeBytes(base + ".index", inputs[i].index);
    args.insert(args.end(), {"-input", base + ".hash", "-input", base + ".index"});
  }
  // The output name is prefix, suffix and extension joined, here out + _m + .hash and .index,
  // which cannot clash with the in<i> names of the inputs.
  args.insert(args.end(), {"-fpre", dir.file("out"), "-fsuf", "_m"});
  Merged m;
  m.run = runTool("kmerfuse", args);
  if (m.run.status == 0) {
    m.out.hash = readBytes(dir.file("out_m.hash"));
    m.out.index = readBytes(dir.file("out_m.index"));
  }
  return m;
}

KmerOccurrence occ(uint32_t read, uint32_t pos) { return KmerOccurrence(read, pos); }

// One input pair of a case. A header that differs from the number of entries changes the count
// written to the index but leaves the entries themselves in the file.
struct InputSpec {
  std::vector<KmerEntry> entries;
  int64_t header = -1;      // -1: the number of entries
  // With a header of 0 this shows that the hash file is not needed: a program that tried to read
  // records from it would find none.
  bool emptyHash = false;   // replace the hash file by an empty one
};

// The hashes listed below are base-4 numbers with the first base as the lowest digit, A, C, G, T
// being 0 to 3 and N and Z counting as A. CCA is 1 + 1*4 + 0*16 = 5, and ACG is 0 + 1*4 + 2*16 =
// 36. Equal hashes are ordered by text, so AC, NC and ZC, all 4, come in that order.
TEST(Kmerfuse, MergesByTheStepRules) {
  // Hashes: CA 1, AC 4, NC 4, CCA 5, ACG 36, ACT 52.
  const struct {
    const char* name;
    std::vector<InputSpec> inputs;
    // The merged entries in output order. For ACT, CCA against CCA, ACT the first step takes CCA
    // (5 is below 52), the second finds ACT at both heads and merges them, and the third writes
    // the CCA that was behind the first ACT. CCA thus appears twice.
    std::vector<KmerEntry> expected;
  } cases[] = {
      {"shared k-mers sum their counts, records input by input",
       {{{{"CCA", {occ(1, 1), occ(1, 2), occ(1, 3)}}, {"ACG", {occ(1, 4)}}}},
        {{{"CCA", {occ(2, 1), occ(2, 2)}}, {"ACT", {occ(2, 3)}}}}},
       {{"CCA", {occ(1, 1), occ(1, 2), occ(1, 3), occ(2, 1), occ(2, 2)}},
        {"ACG", {occ(1, 4)}},
        {"ACT", {occ(2, 3)}}}},
      {"records follow command-line order, not input content",
       {{{{"ACG", {occ(9, 9)}}}}, {{{"ACG", {occ(1, 1)}}}}, {{{"ACG", {occ(5, 5)}}}}},
       {{"ACG", {occ(9, 9), occ(1, 1), occ(5, 5)}}}},
      {"a header of 0 contributes nothing and its hash file is not read",
       {{{{"CCA", {occ(1, 1)}}, {"ACG", {occ(1, 2)}}}, 0, true},
        {{{"CCA", {occ(2, 1)}}}}},
       {{"CCA", {occ(2, 1)}}}},
      {"entries beyond the header's count are ignored",
       {{{{"CCA", {occ(1, 1)}}, {"ACG", {occ(1, 2)}}}, 1}, {{{"ACG", {occ(2, 1)}}}}},
       {{"CCA", {occ(1, 1)}}, {"ACG", {occ(2, 1)}}}},
      {"two equal consecutive entries of one input stay two entries",
       {{{{"CCA", {occ(1, 1)}}, {"CCA", {occ(1, 2)}}}}, {{{"CCA", {occ(2, 1)}}}}},
       {{"CCA", {occ(1, 1), occ(2, 1)}}, {"CCA", {occ(1, 2)}}}},
      {"unsorted inputs: each step merges only the equal heads it meets",
       {{{{"ACT", {occ(1, 1)}}, {"CCA", {occ(1, 2)}}}},
        {{{"CCA", {occ(2, 1)}}, {"ACT", {occ(2, 2)}}}}},
       {{"CCA", {occ(2, 1)}}, {"ACT", {occ(1, 1), occ(2, 2)}}, {"CCA", {occ(1, 2)}}}},
      {"equal hashes, different texts: ordered by text, not merged",
       {{{{"NC", {occ(1, 1)}}}}, {{{"AC", {occ(2, 1)}}}}, {{{"NC", {occ(3, 1)}}}}},
       {{"AC", {occ(2, 1)}}, {"NC", {occ(1, 1), occ(3, 1)}}}},
      {"different k-mer lengths merge by hash order",
       {{{{"CA", {occ(1, 1)}}, {"ACG", {occ(1, 2)}}}}, {{{"CCA", {occ(2, 1)}}}}},
       {{"CA", {occ(1, 1)}}, {"CCA", {occ(2, 1)}}, {"ACG", {occ(1, 2)}}}},
      {"entries without records",
       {{{{"CCA", {}}, {"ACT", {}}}}, {{{"CCA", {occ(2, 1)}}}}},
       {{"CCA", {occ(2, 1)}}, {"ACT", {}}}},
      {"inputs without entries", {{{}}, {{}, 0}}, {}},
      {"no input at all", {}, {}},
      // Entries that one input holds alone are copied a stretch at a time;
      // these cases end such stretches in every way a step can.
      {"a stretch of lone entries ends at a head another input shares",
       {{{{"CCA", {occ(1, 1)}}}}, {{{"CA", {occ(2, 1)}}, {"AC", {occ(2, 2)}}, {"CCA", {occ(2, 3)}}}}},
       {{"CA", {occ(2, 1)}}, {"AC", {occ(2, 2)}}, {"CCA", {occ(1, 1), occ(2, 3)}}}},
      {"stretches of two inputs take turns",
       {{{{"CA", {occ(1, 1)}}, {"ACG", {occ(1, 2), occ(1, 3)}}, {"AC", {occ(1, 4)}}}},
        {{{"CCA", {occ(2, 1)}}}}},
       {{"CA", {occ(1, 1)}}, {"CCA", {occ(2, 1)}}, {"ACG", {occ(1, 2), occ(1, 3)}}, {"AC", {occ(1, 4)}}}},
      {"an entry below the one before continues the stretch",
       {{{{"CA", {occ(1, 1)}}, {"CCA", {occ(1, 2)}}, {"AC", {occ(1, 3)}}, {"ACT", {occ(1, 4)}}}},
        {{{"ACT", {occ(2, 1)}}}}},
       {{"CA", {occ(1, 1)}}, {"CCA", {occ(1, 2)}}, {"AC", {occ(1, 3)}}, {"ACT", {occ(1, 4), occ(2, 1)}}}},
      {"a repeated entry after a shared one starts a new stretch",
       {{{{"CA", {occ(1, 1)}}, {"CCA", {occ(1, 2)}}, {"CCA", {occ(1, 3)}}, {"ACG", {}}}},
        {{{"CCA", {occ(2, 1)}}}}},
       {{"CA", {occ(1, 1)}}, {"CCA", {occ(1, 2), occ(2, 1)}}, {"CCA", {occ(1, 3)}}, {"ACG", {}}}},
      {"the header ends a stretch",
       {{{{"CA", {occ(1, 1)}}, {"AC", {occ(1, 2)}}, {"CCA", {occ(1, 3)}}}, 2},
        {{{"ACT", {occ(2, 1)}}}}},
       {{"CA", {occ(1, 1)}}, {"AC", {occ(1, 2)}}, {"ACT", {occ(2, 1)}}}},
      {"a lone entry between equal hashes of other texts",
       {{{{"AC", {occ(1, 1)}}, {"NC", {occ(1, 2)}}}}, {{{"NC", {occ(2, 1)}}, {"ZC", {occ(2, 2)}}}}},
       {{"AC", {occ(1, 1)}}, {"NC", {occ(1, 2), occ(2, 1)}}, {"ZC", {occ(2, 2)}}}},
  };
  // Up to 16 inputs the heads are scanned, beyond that they sit in a heap:
  // every case runs both ways, the second behind inputs without entries.
  for (const auto& c : cases) {
    for (int padding : {0, 17}) {
      SCOPED_TRACE(std::string(c.name) + (padding ? ", behind empty inputs" : ""));
      TempDir dir;
      // Pairs with a header of 0 add neither entries nor records, so the same expected result
      // holds with and without the padding. 17 of them exceed the limit of 16 even for the case
      // with no inputs of its own.
      std::vector<HashPairBytes> inputs(static_cast<size_t>(padding), hashPairBytes({}));
      for (const InputSpec& in : c.inputs) {
        inputs.push_back(hashPairBytes(in.entries, in.header));
        // Cleared after the pair is built, so the index keeps its entries and their counts while
        // the records are gone.
        if (in.emptyHash) inputs.back().hash.clear();
      }
      Merged m = runMerge(dir, inputs);
      ASSERT_EQ(m.run.status, 0) << m.run.err;
      EXPECT_EQ(m.run.out, "");
      EXPECT_EQ(m.run.err, "");
      // The expected table goes through the same encoder as the inputs, so the comparison covers
      // the header, the zero bytes and the summed counts as well as the order.
      HashPairBytes expected = hashPairBytes(c.expected);
      EXPECT_EQ(m.out.index, expected.index);
      EXPECT_EQ(m.out.hash, expected.hash);
      // Holds the model to the hand-made results too. The random test has nothing but the model to
      // compare with, so an error in the model should show here first.
      EXPECT_EQ(m.out.index, modelMerge(inputs).index);
    }
  }
}

TEST(Kmerfuse, NoInputGivesAnEmptyPair) {
  TempDir dir;
  Merged m = runMerge(dir, {});
  ASSERT_EQ(m.run.status, 0) << m.run.err;
  // The index still has its header, four bytes of count 0, while the hash file is empty.
  EXPECT_EQ(m.out.index, std::string(4, '\0'));
  EXPECT_EQ(m.out.hash, "");
}

TEST(Kmerfuse, OneWellFormedInputIsCopiedByteForByte) {
  for (int k : {10, 20}) {
    SCOPED_TRACE(k);
    TempDir dir;
    // A single input has no other head to share with, so each step passes one entry through. The
    // copy is exact because the header equals the number of entries and no surplus records follow.
    HashPairBytes in = hashPairBytes(testing_support::kmerTable(
        testing_support::randomReads(static_cast<uint32_t>(k), 60, 30, 90), k));
    // Other options are parsed and ignored.
    Merged m = runMerge(dir, {in}, {"-K", "5", "-ihash_st", "3"});
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_EQ(m.out.index, in.index);
    EXPECT_EQ(m.out.hash, in.hash);
  }
}

TEST(Kmerfuse, SplitTablesMergeBackIntoTheWholeTable) {
  // Each part's table is sorted; the merged table is the table of all reads,
  // the parts' records appended in part order.
  std::vector<std::string> reads = testing_support::randomReads(7, 90, 20, 60);
  const int k = 6;
  std::vector<std::string> parts[3];
  // Deals the reads out in turn: read i becomes read i / 3 of part i % 3, counted from 0.
  for (size_t i = 0; i < reads.size(); ++i) parts[i % 3].push_back(reads[i]);
  std::vector<HashPairBytes> inputs;
  for (int p = 0; p < 3; ++p) {
    std::vector<KmerEntry> table = testing_support::kmerTable(parts[p], k);
    // Turns a part's own read numbers back into those of the whole set. Read 7 went to part 1 as
    // its read 2, and 2 * 3 + 1 = 7. Without this the parts' records could not equal those of the
    // whole table.
    for (KmerEntry& e : table)
      for (KmerOccurrence& o : e.occurrences) o.readID = o.readID * 3 + static_cast<uint32_t>(p);
    inputs.push_back(hashPairBytes(table));
  }
  // Expected: the whole table, each k-mer's records grouped by part.
  std::vector<KmerEntry> whole = testing_support::kmerTable(reads, k);
  // The merge appends all records of part 0, then part 1, then part 2. Sorting by readID % 3 gives
  // that order, and the sort must be stable to keep the order inside a part: reads 0, 1, 3, 4
  // become 0, 3, 1, 4.
  for (KmerEntry& e : whole)
    std::stable_sort(e.occurrences.begin(), e.occurrences.end(),
                     [](const KmerOccurrence& a, const KmerOccurrence& b) {
                       return a.readID % 3 < b.readID % 3;
                     });
  TempDir dir;
  Merged m = runMerge(dir, inputs);
  ASSERT_EQ(m.run.status, 0) << m.run.err;
  HashPairBytes expected = hashPairBytes(whole);
  EXPECT_EQ(m.out.index, expected.index);
  EXPECT_EQ(m.out.hash, expected.hash);
}

// Random pairs meant to meet every rule: shared k-mers, equal hashes with
// different texts (N and Z hash like A), mixed lengths, repeated and
// unsorted entries, headers below the entry count, and many inputs.
std::vector<HashPairBytes> randomInputs(std::mt19937& rng) {
  // Both bounds are included. All choices draw from one generator, so adding, removing or
  // reordering a call changes every input made after it.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<int> lengths;
  // One round in three mixes up to three lengths, short ones with a long one. The others use a
  // single length, as a real table would.
  if (pick(0, 2) == 0) {
    lengths = {pick(1, 4), pick(1, 4), pick(15, 19)};
  } else {
    lengths = {pick(1, 20)};
  }
  std::vector<std::string> pool;
  // The pool is kept small so that the inputs often draw the same k-mers and steps with several
  // equal heads are common.
  const int poolSize = pick(1, 10);
  for (int p = 0; p < poolSize; ++p) {
    const int len = lengths[static_cast<size_t>(pick(0, static_cast<int>(lengths.size()) - 1))];
    std::string text(static_cast<size_t>(len), 'A');
    // Ten letters with the four bases twice each, so N and Z each come up about once in ten.
    for (char& ch : text) ch = "ACGTACGTNZ"[pick(0, 9)];
    pool.push_back(text);
    // A twin with the same hash and another text.
    if (pick(0, 2) == 0) {
      std::string twin = text;
      // Swaps only letters that count as 0 in the hash, so the hash cannot change: NC may become
      // AC, both 4. The twin can also come out equal to the text, which just puts that k-mer into
      // the pool twice.
      for (char& ch : twin)
        if (ch == 'A' || ch == 'N' || ch == 'Z') ch = "ANZ"[pick(0, 2)];
      pool.push_back(twin);
    }
  }

  // About one round in ten has 30 to 150 inputs, well above the 16 up to which heads are scanned.
  // The others have 0 to 6, including no input at all.
  const int nInputs = pick(0, 9) == 0 ? pick(30, 150) : pick(0, 6);
  std::vector<HashPairBytes> inputs;
  uint32_t serial = 0;  // makes every record distinct, so misplaced ones show
  for (int i = 0; i < nInputs; ++i) {
    std::vector<KmerEntry> entries;
    const int n = pick(0, 8);
    for (int e = 0; e < n; ++e) {
      KmerEntry entry{pool[static_cast<size_t>(pick(0, static_cast<int>(pool.size()) - 1))], {}};
      const int count = pick(0, 3);
      // The position holds the number of the input, so a record found in the wrong place also
      // tells where it came from.
      for (int r = 0; r < count; ++r) entry.occurrences.push_back(occ(serial++, static_cast<uint32_t>(i)));
      entries.push_back(entry);
    }
    const int order = pick(0, 2);  // 0 sorted, 1 sorted with repeats kept, 2 as drawn
    if (order < 2) {
      // Sorts by the order the merge itself uses. Being stable, it leaves repeated k-mers in the
      // order drawn, which decides whose records come first.
      std::stable_sort(entries.begin(), entries.end(), [](const KmerEntry& a, const KmerEntry& b) {
        return Kmer_less()(Kmer(a.kmer), Kmer(b.kmer));
      });
      // std::unique drops only neighbours, which is enough here because the sort has put equal
      // texts side by side. The first of them stays, with its records.
      if (order == 0)
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const KmerEntry& a, const KmerEntry& b) { return a.kmer == b.kmer; }),
                      entries.end());
    }
    int64_t header = -1;
    // The header is drawn at or below the number of entries, never above it, since a header
    // promising more makes the program fail and these rounds must succeed. The records of the
    // entries cut off stay in the hash file as surplus.
    if (pick(0, 4) == 0) header = pick(0, static_cast<int>(entries.size()));
    HashPairBytes bytes = hashPairBytes(entries, header);
    // Records beyond what the counts call for are never copied.
    if (pick(0, 5) == 0) {
      // Two 32-bit values make one whole surplus record. If it turned up in the output, the hash
      // bytes would differ from the model's.
      putU32(bytes.hash, 0xdeadbeef);
      putU32(bytes.hash, 0xfeedface);
    }
    inputs.push_back(bytes);
  }
  return inputs;
}

TEST(Kmerfuse, MatchesTheLinearScanOnRandomInputs) {
  // A fixed seed, so a failing round can be run again by its number.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 250; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<HashPairBytes> inputs = randomInputs(rng);
    // The model also checks the generator: it throws if a pair is shorter than its header or
    // counts call for.
    HashPairBytes expected = modelMerge(inputs);
    TempDir dir;
    Merged m = runMerge(dir, inputs);
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    ASSERT_EQ(m.out.index, expected.index) << inputs.size() << " inputs";
    ASSERT_EQ(m.out.hash, expected.hash) << inputs.size() << " inputs";
  }
}

TEST(Kmerfuse, OutputNamedLikeAnInputReplacesItOnlyAfterTheMerge) {
  // Large enough that output is written out while the input is still read.
  HashPairBytes big = hashPairBytes(
      testing_support::kmerTable(testing_support::randomReads(3, 2000, 90, 110), 10));
  ASSERT_GT(big.hash.size(), 1u << 20);  // more than the writer buffers
  // All A hashes to 0 and all T to 4^10 - 1 = 1048575, the lowest and highest hash of a 10-mer.
  // The second input therefore takes part at both ends of the merge, with the long run of the
  // first in between.
  HashPairBytes small = hashPairBytes({{"AAAAAAAAAA", {occ(7, 7)}}, {"TTTTTTTTTT", {occ(8, 8)}}});
  // Worked out from the bytes in memory, since the files of the first input are replaced by the
  // run.
  HashPairBytes expected = modelMerge({big, small});

  TempDir dir;
  writeBytes(dir.file("in.hash"), big.hash);
  writeBytes(dir.file("in.index"), big.index);
  writeBytes(dir.file("b.hash"), small.hash);
  writeBytes(dir.file("b.index"), small.index);
  // With the prefix ending in "in" and an empty suffix the outputs are named in.hash and in.index,
  // exactly the first input pair.
  RunResult r = runTool("kmerfuse", {"-input", dir.file("in.hash"), "-input", dir.file("in.index"),
                                     "-input", dir.file("b.hash"), "-input", dir.file("b.index"),
                                     "-fpre", dir.file("in"), "-fsuf", ""});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readBytes(dir.file("in.index")), expected.index);
  EXPECT_EQ(readBytes(dir.file("in.hash")), expected.hash);
  // The full listing also shows that no working file is left beside the results.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"b.hash", "b.index", "in.hash", "in.index"}));
}

// Builds the index bytes of entries written by hand.
std::string indexBytes(uint32_t header, const std::string& body) {
  std::string s;
  putU32(s, header);
  return s + body;
}
std::string countBytes(uint32_t n) {
  std::string s;
  putU32(s, n);
  return s;
}

TEST(Kmerfuse, BadInputsAndCommandLinesLeaveNothingBehind) {
  // Every case has a good first pair, so a merge that got under way would
  // have output to leave behind.
  const HashPairBytes good = hashPairBytes({{"ACGT", {occ(1, 1), occ(1, 2)}}, {"TTTT", {occ(2, 2)}}});
  // In args a leading @ stands for the case's own folder, whose path is not known until the run.
  // Cases with empty args get both pairs on the usual command line.
  const struct {
    const char* name;
    std::string hash, index;       // the second input pair
    std::vector<std::string> args;  // replaces the usual command line when not empty
    std::string file;               // the file the message must name ("" for none)
    // Byte positions in the messages count from the start of the index. After the header (4) and
    // ACGT with its zero byte and count (4 + 1 + 4), entry 1 starts at byte 13 and its second
    // letter is byte 14. For the cut count, 4 + 3 + 1 gives byte 8. The 20-byte hash file holds
    // two and a half records where the counts ask for three.
    std::string what;               // in the last line of standard error
    bool usage;                     // the usage text follows
  } cases[] = {
      {"odd number of -input values", good.hash, good.index,
       {"-input", "@in0.hash", "-input", "@in0.index", "-input", "@missing", "-fpre", "@out",
        "-fsuf", "_m"},
       "", "odd number of -input values (3)", true},
      {"missing -fpre", good.hash, good.index,
       {"-input", "@missing.hash", "-input", "@missing.index", "-fsuf", "_m"}, "",
       "missing -fpre", true},
      {"missing -fsuf", good.hash, good.index,
       {"-input", "@missing.hash", "-input", "@missing.index", "-fpre", "@out"}, "",
       "missing -fsuf", true},
      {"unknown option", good.hash, good.index,
       {"-input", "@in0.hash", "-input", "@in0.index", "-fpre", "@out", "-fsuf", "_m", "-bogus",
        "1"},
       "", "kmerfuse: -bogus is not an option word of kmerfuse", false},
      {"missing input", good.hash, good.index,
       {"-input", "@in0.hash", "-input", "@in0.index", "-input", "@nothere.hash", "-input",
        "@in1.index", "-fpre", "@out", "-fsuf", "_m"},
       "nothere.hash", "Could not open file for memory map.", false},
      {"index without a complete header", "", std::string("\x01\x00", 2), {}, "in1.index",
       "too short for its entry count", false},
      {"index with fewer entries than its header", std::string(8, '\0'),
       indexBytes(3, "ACGT" + std::string(1, '\0') + countBytes(1) + "ACGT" + std::string(1, '\0') +
                         countBytes(0)),
       {}, "in1.index", "header says 3 entries, but the file ends after 2", false},
      {"k-mer without its zero byte", "", indexBytes(1, "ACG"), {}, "in1.index",
       "entry 0 at byte 4 has no zero byte ending its k-mer", false},
      {"count cut off", "", indexBytes(1, "ACG" + std::string(1, '\0') + "\x01\x00"), {},
       "in1.index", "count of entry 0 at byte 8 runs past the end", false},
      {"non-base character", std::string(8, '\0'),
       indexBytes(2, "ACGT" + std::string(1, '\0') + countBytes(0) + "AcGT" +
                         std::string(1, '\0') + countBytes(1)),
       {}, "in1.index",
       "entry 1 at byte 13: Kmer::updateHash(): Kmer contains non-base character: byte 14 holds 'c' "
       "(0x63), base 2 of the 4-base k-mer of hash id 1; k-mers hold only A, C, G, T, N and Z",
       false},
      {"hash file with fewer records than the counts", std::string(20, '\0'),
       indexBytes(2, "ACGT" + std::string(1, '\0') + countBytes(1) + "TTTT" +
                         std::string(1, '\0') + countBytes(2)),
       {}, "in1.hash", "records of entry 1 of", false},
      {"output folder missing", good.hash, good.index,
       {"-input", "@in0.hash", "-input", "@in0.index", "-fpre", "@nofolder/out", "-fsuf", "_m"},
       "nofolder/out_m.hash", "cannot create output file", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeBytes(dir.file("in0.hash"), good.hash);
    writeBytes(dir.file("in0.index"), good.index);
    writeBytes(dir.file("in1.hash"), c.hash);
    writeBytes(dir.file("in1.index"), c.index);
    // Taken once the inputs are in place and before the run, so the later comparison catches
    // partial outputs and working files alike.
    const std::vector<std::string> before = dir.list();
    std::vector<std::string> args = c.args;
    if (args.empty())
      args = {"-input", "@in0.hash", "-input", "@in0.index", "-input", "@in1.hash",
              "-input", "@in1.index", "-fpre", "@out", "-fsuf", "_m"};
    for (std::string& a : args)
      if (a[0] == '@') a = dir.file(a.substr(1));

    RunResult r = runTool("kmerfuse", args);
    EXPECT_EQ(r.status, 1);
    // Status 1 without a signal means the program reported the failure itself and did not crash.
    EXPECT_EQ(r.signal, 0);
    std::string err = r.err;
    if (c.usage) {
      EXPECT_NE(err.find("\nusage: kmerfuse"), std::string::npos) << err;
      // Keeps only the first line, the message, since the usage text after it would otherwise be
      // taken for the last line below.
      err = err.substr(0, err.find('\n') + 1);
    }
    ASSERT_FALSE(err.empty());
    // The search starts before the closing newline, at size - 2, to find the one that ends the
    // line before. With a single line rfind returns npos, and npos + 1 is 0, so the whole text is
    // taken.
    const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
    EXPECT_NE(last.find(c.what), std::string::npos) << err;
    if (!c.file.empty()) {
      EXPECT_NE(last.find(dir.file(c.file)), std::string::npos) << err;
    }
    // Command-line mistakes must be found before any input is opened. Some of these cases name
    // files that do not exist, and an earlier open would show up as this message.
    if (c.usage) {
      EXPECT_EQ(err.find("Could not open"), std::string::npos) << err;
    }
    EXPECT_EQ(dir.list(), before);
    EXPECT_EQ(readBytes(dir.file("in0.hash")), good.hash);
    EXPECT_EQ(readBytes(dir.file("in0.index")), good.index);
    EXPECT_EQ(readBytes(dir.file("in1.index")), c.index);
  }
}

TEST(Kmerfuse, ReadPastAnInputsEndIsOneLineNamingTheFile) {
  TempDir dir;
  // One entry under a header of 2, so the index ends where the second entry should start.
  HashPairBytes in = hashPairBytes({{"ACGT", {occ(1, 1)}}}, 2);
  Merged m = runMerge(dir, {in});
  EXPECT_EQ(m.run.status, 1);
  // One newline in all of standard error, and the text searched for next ends with it, so the
  // message is a single complete line.
  EXPECT_EQ(std::count(m.run.err.begin(), m.run.err.end(), '\n'), 1) << m.run.err;
  EXPECT_NE(m.run.err.find(".index: header says 2 entries, but the file ends after 1\n"), std::string::npos)
      << m.run.err;
}

TEST(Kmerfuse, FailedBrokenInputNamedLikeTheOutputIsLeftUntouched) {
  // The merge fails in the second pair; the first, whose names the outputs
  // would take, must stay as it was.
  HashPairBytes first = hashPairBytes(
      testing_support::kmerTable(testing_support::randomReads(5, 2000, 90, 110), 10));
  HashPairBytes broken = hashPairBytes({{"ZZZZZZZZZZ", {occ(1, 1), occ(1, 2)}}});
  // Two records take 16 bytes. Cutting to 12 leaves the first whole and the second with its read
  // id but no position.
  broken.hash.resize(12);
  TempDir dir;
  writeBytes(dir.file("in.hash"), first.hash);
  writeBytes(dir.file("in.index"), first.index);
  writeBytes(dir.file("b.hash"), broken.hash);
  writeBytes(dir.file("b.index"), broken.index);
  RunResult r = runTool("kmerfuse", {"-input", dir.file("in.hash"), "-input", dir.file("in.index"),
                                     "-input", dir.file("b.hash"), "-input", dir.file("b.index"),
                                     "-fpre", dir.file("in"), "-fsuf", ""});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir.file("b.hash") + ": records of entry 0"), std::string::npos) << r.err;
  EXPECT_EQ(readBytes(dir.file("in.hash")), first.hash);
  EXPECT_EQ(readBytes(dir.file("in.index")), first.index);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"b.hash", "b.index", "in.hash", "in.index"}));
}

// Runs kmerfuse under a file size limit of `bytes`, writes beyond it failing
// with EFBIG rather than killing the program.
RunResult runLimited(const std::vector<std::string>& args, long long bytes) {
  RunOptions o;
  o.fileSizeLimit = bytes;
  return runTool("kmerfuse", args, o);
}

TEST(Kmerfuse, SummedCountThatDoesNotFitIsRefused) {
  // Two inputs holding 4294967295 records of one k-mer each (sparse hash
  // files): the sum cannot be written as one count, and a wrapped count
  // would misplace every later entry's records.
  TempDir dir;
  std::string index;
  putU32(index, 1);
  // The zero byte is added as a character because a string built from a literal stops at the first
  // zero, so one written inside the quotes would be lost.
  index += std::string("ACGT") + '\0';
  putU32(index, 0xffffffffu);
  writeBytes(dir.file("big.index"), index);
  writeBytes(dir.file("big.hash"), "");
  // 8 bytes for each of 4294967295 records is 34359738360 bytes. The ULL makes the product 64 bits
  // wide; in 32 bits it would wrap. The size matches the count, so the pair is well formed and
  // only the sum over both inputs is at fault.
  std::filesystem::resize_file(dir.file("big.hash"), 8ULL * 0xffffffffu);
  // The limit keeps a merge that wrongly went on from filling the disk.
  const RunResult r = runLimited({"-input", dir.file("big.hash"), "-input", dir.file("big.index"),
                                  "-input", dir.file("big.hash"), "-input", dir.file("big.index"),
                                  "-fpre", dir.file("out"), "-fsuf", "_m"},
                                 4096 * 512);
  EXPECT_EQ(r.status, 1);
  // 2 * 4294967295 = 8589934590, given in full. Kept in 32 bits the sum would be 4294967294, which
  // looks like a valid count.
  EXPECT_NE(r.err.find("k-mer ACGT occurs 8589934590 times over the inputs"), std::string::npos)
      << r.err;
  // The same pair served as both inputs, so just these two files may remain.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.hash", "big.index"}));
}

TEST(Kmerfuse, FailedWriteLeavesNoOutput) {
  // A file size limit makes the writes fail (EFBIG, the signal ignored).
  HashPairBytes in = hashPairBytes(
      testing_support::kmerTable(testing_support::randomReads(9, 400, 90, 110), 10));
  // The output is as large as this input, far above the limit of 16 * 512 = 8192 bytes set below,
  // so the writes are sure to reach it.
  ASSERT_GT(in.hash.size(), 100000u);
  TempDir dir;
  writeBytes(dir.file("in.hash"), in.hash);
  writeBytes(dir.file("in.index"), in.index);
  const RunResult r = runLimited({"-input", dir.file("in.hash"), "-input", dir.file("in.index"),
                                  "-fpre", dir.file("out"), "-fsuf", "_m"},
                                 16 * 512);
  EXPECT_EQ(r.status, 1);
  // The name stops at the dot because either output, .hash or .index, may be the one reported.
  EXPECT_NE(r.err.find("kmerfuse: " + dir.file("out_m.")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("write failed"), std::string::npos) << r.err;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.hash", "in.index"}));
  EXPECT_EQ(readBytes(dir.file("in.hash")), in.hash);
}

}  // namespace
