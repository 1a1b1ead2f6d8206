// The k-mer hash file pair module: its checked and fast entry reading, the
// walk with and without the one-length rule, the writer, and the two
// algorithms built on it (table build, merge) run in-process.
#include "kmers/kmer_hash_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "kmers/hash_partitions.h"
#include "kmers/kmer.h"
#include "kmers/kmer_merge.h"
#include "kmers/kmer_table_build.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// An index file's bytes: the header's count, then each k-mer (its bytes as
// given, zero bytes too) with a count of 1.
std::string indexBytes(uint32_t header, const std::vector<std::string>& kmers) {
  std::string index;
  putU32(index, header);
  for (const std::string& k : kmers) {
    index += k;
    index.push_back('\0');
    putU32(index, 1);
  }
  return index;
}

struct IndexFile {
  TempDir dir;
  std::string path = dir.file("k.index");
  explicit IndexFile(const std::string& bytes) { writeBytes(path, bytes); }
};

TEST(KmerHashPair, ReadsEntriesAtAnyOffsetAndSaysWhatIsWrongWhere) {
  // CCA (count 2), then ACGT (count 0x01020304) at the odd offset 12.
  std::string index;
  putU32(index, 2);
  index += std::string("CCA\0", 4);
  putU32(index, 2);
  index += std::string("ACGT\0", 5);
  putU32(index, 0x01020304);
  const struct {
    const char* name;
    std::string bytes;
    uint64_t pos, id;
    std::string kmer;  // or the end of the failure
    uint32_t count;
  } cases[] = {
      {"first", index, 4, 0, "CCA", 2},
      {"second, longer", index, 12, 1, "ACGT", 0x01020304},
      {"past the end", index, 21, 2, "entry 2 at byte 21 lies past the end of the file (21 bytes)", 0},
      {"no zero byte", index.substr(0, 15), 12, 1,
       "entry 1 at byte 12 has no zero byte ending its k-mer before the end of the file", 0},
      {"count cut", index.substr(0, 19), 12, 1,
       "count of entry 1 at byte 17 runs past the end of the file (19 bytes)", 0},
      {"id unknown", index.substr(0, 19), 12, kmer_pair::kUnknownEntry,
       "count of the entry at byte 17 runs past the end of the file (19 bytes)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFile f(c.bytes);
    MMAP m(f.path.c_str());
    if (c.count != 0) {
      const IndexEntry e = readIndexEntry(m, c.pos, c.id);
      EXPECT_EQ(e.kmer, c.kmer);
      EXPECT_EQ(e.count, c.count);
      EXPECT_EQ(e.bytes(), c.kmer.size() + 5);
      // The fast path agrees for the right length and declines the others.
      IndexEntry fast;
      ASSERT_TRUE(readIndexEntryOfLength(m, c.pos, c.kmer.size(), fast));
      EXPECT_EQ(fast.kmer, c.kmer);
      EXPECT_EQ(fast.count, c.count);
      EXPECT_FALSE(readIndexEntryOfLength(m, c.pos, c.kmer.size() + 1, fast));
      EXPECT_FALSE(readIndexEntryOfLength(m, c.pos, c.kmer.size() - 1, fast));
    } else {
      EXPECT_EQ(failureOf([&] { readIndexEntry(m, c.pos, c.id); }), f.path + ": " + c.kmer);
      IndexEntry fast;
      EXPECT_FALSE(readIndexEntryOfLength(m, c.pos, 4, fast));
    }
  }
}

TEST(KmerHashPair, WalkTakesAnyLengthOrRequiresOne) {
  const std::string index = indexBytes(7, {"ACG", "TTT", "ACGTA", "C"});  // the header is reported, not trusted
  IndexFile f(index);
  MMAP m(f.path.c_str());
  IndexWalk any(m, false);
  EXPECT_EQ(any.headerCount(), 7u);
  std::vector<std::string> seen;
  while (!any.done()) seen.emplace_back(any.next().kmer);
  EXPECT_EQ(seen, (std::vector<std::string>{"ACG", "TTT", "ACGTA", "C"}));
  EXPECT_EQ(any.entries(), 4u);
  EXPECT_EQ(any.offset(), index.size());

  IndexWalk one(m, true);
  one.next();
  one.next();
  EXPECT_EQ(failureOf([&] { one.next(); }),
            f.path + ": entry 2 at byte 20 has a k-mer of 5 bases, entry 0 one of 3 (all entries must have one length)");

  IndexFile empty(std::string(4, '\0') + std::string(1, '\0') + std::string(4, '\0'));
  MMAP e(empty.path.c_str());
  IndexWalk emptyKmer(e, true);
  EXPECT_EQ(failureOf([&] { emptyKmer.next(); }), empty.path + ": entry 0 at byte 4 has an empty k-mer");
  IndexFile shortHeader(std::string(3, '\0'));
  MMAP s(shortHeader.path.c_str());
  EXPECT_EQ(failureOf([&] { IndexWalk w(s, false); }),
            shortHeader.path + ": index file is 3 bytes long, too short for its entry count");
}

// An entry of the walk's length whose k-mer holds a zero byte, at any place
// and for lengths below, at and past a machine word, ends its k-mer there:
// the one-length walk refuses it.
TEST(KmerHashPair, OneLengthWalkFindsAZeroByteAnywhereInAKmer) {
  for (size_t length : {3, 8, 9, 16, 20, 33}) {
    for (size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(std::to_string(length) + " bases, zero byte at " + std::to_string(at));
      std::string broken(length, 'G');
      broken[at] = '\0';
      IndexFile f(indexBytes(2, {std::string(length, 'G'), broken}));
      MMAP m(f.path.c_str());
      IndexWalk one(m, true);
      one.next();
      EXPECT_EQ(failureOf([&] { one.next(); }),
                f.path + ": entry 1 at byte " + std::to_string(4 + length + 5) + " has a k-mer of " +
                    std::to_string(at) + " bases, entry 0 one of " + std::to_string(length) +
                    " (all entries must have one length)");
    }
  }
}

TEST(KmerHashPair, RecordChecksNameBothFiles) {
  TempDir dir;
  writeBytes(dir.file("k.hash"), std::string(20, '\0'));
  MMAP hash(dir.file("k.hash").c_str());
  requireEntryRecords(hash, "k.index", 3, 2, 4);  // bytes 4 to 20: fits exactly
  requireEntryRecords(hash, "k.index", 3, 0, 99);  // no records need no bytes
  EXPECT_EQ(failureOf([&] { requireEntryRecords(hash, "k.index", 3, 2, 8); }),
            hash.path() + ": records of entry 3 of k.index (count 2, from byte 8) run past the end of the file (20 bytes)");
  // A count whose records pass any file size does not wrap around.
  EXPECT_NE(failureOf([&] { requireEntryRecords(hash, "k.index", 3, 0xFFFFFFFF, 0); }).find("(count 4294967295, from byte 0)"),
            std::string::npos);
  requireRecords(hash, "k.index", 2);
  EXPECT_EQ(failureOf([&] { requireRecords(hash, "k.index", 3); }),
            hash.path() + ": the file holds 20 bytes, the counts of k.index call for 3 records of 8 bytes");
}

TEST(KmerHashPair, WriterPutsTheEntryCountLastAndCommitsBoth) {
  TempDir dir;
  {
    OutputFile hash(dir.file("w.hash")), index(dir.file("w.index"));
    KmerPairWriter out(hash, index);
    out.entry("CCA", 2);
    out.record(1, 0);
    out.record(2, 5);
    const std::string raw = std::string("ACG\0", 4) + std::string(4, '\0');
    out.copyEntries(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), 1);
    out.entry("ACT", 1);
    unsigned char rec[8] = {7, 0, 0, 0, 3, 0, 0, 0};
    out.records(rec, 1);
    EXPECT_EQ(out.entries(), 3u);
    out.finish();
    commitKmerPair(hash, index);
  }
  const HashPairBytes expected =
      hashPairBytes({{"CCA", {{1, 0}, {2, 5}}}, {"ACG", {}}, {"ACT", {{7, 3}}}});
  EXPECT_EQ(readBytes(dir.file("w.index")), expected.index);
  EXPECT_EQ(readBytes(dir.file("w.hash")), expected.hash);
}

// The build against the plain table of the test support, for a packed and
// a spelled k, with breaking bytes (N, Z, lower case) in the reads.
TEST(KmerTableBuild, MatchesThePlainTableAndLeavesOutKmersWithNOrZ) {
  std::vector<std::string> texts = randomReads(7, 40, 0, 80);
  texts.push_back("ACGTNACGTACGTZACGTACGTTTGA");
  texts.push_back("acgtACGTACGTAC");
  texts.push_back(std::string(60, 'A'));
  for (int k : {1, 5, 16, 17, 33}) {
    SCOPED_TRACE(k);
    TempDir dir;
    std::vector<DNASeq> reads;
    for (const std::string& t : texts) reads.emplace_back(t.data(), static_cast<int>(t.size()));
    {
      OutputFile hash(dir.file("b.hash")), index(dir.file("b.index"));
      writeKmerTable(reads, 10, k, hash, index);
      commitKmerPair(hash, index);
    }
    std::vector<KmerEntry> table = kmerTable(texts, k);
    for (KmerEntry& e : table)
      for (KmerOccurrence& o : e.occurrences) o.readID += 10;
    const HashPairBytes expected = hashPairBytes(table);
    EXPECT_EQ(readBytes(dir.file("b.index")), expected.index);
    EXPECT_EQ(readBytes(dir.file("b.hash")), expected.hash);
    EXPECT_EQ(readBytes(dir.file("b.index")).find('N'), std::string::npos);
  }
}

// Reads without a breaking byte take a walk with no test per base: one
// breaking byte anywhere in a read, at the edges of the 16-byte blocks the
// read is checked in as well, must send it back to the careful walk.
TEST(KmerTableBuild, OneBreakingByteAnywhereInAReadIsLeftOut) {
  const std::string clean = randomReads(13, 1, 49, 49)[0];
  std::vector<std::string> texts;
  for (size_t len : {15, 16, 17, 31, 32, 33, 48, 49})
    for (size_t at = 0; at < len; ++at)
      for (char breaker : {'N', 'a', '\xff'}) {
        std::string t = clean.substr(0, len);
        t[at] = breaker;
        texts.push_back(t);
      }
  texts.push_back(clean);
  std::vector<DNASeq> reads;
  for (const std::string& t : texts) reads.emplace_back(t.data(), static_cast<int>(t.size()));
  for (int k : {1, 12, 16, 20, 32}) {
    SCOPED_TRACE(k);
    TempDir dir;
    {
      OutputFile hash(dir.file("b.hash")), index(dir.file("b.index"));
      writeKmerTable(reads, 0, k, hash, index);
      commitKmerPair(hash, index);
    }
    const HashPairBytes expected = hashPairBytes(kmerTable(texts, k));
    EXPECT_EQ(readBytes(dir.file("b.index")), expected.index);
    EXPECT_EQ(readBytes(dir.file("b.hash")), expected.hash);
  }
}

// A hash range keeps exactly the plain table's entries whose hash lies in
// it, in the same order: ranges of hashPartitions, ranges that start and end
// off any power of two, one hash value, and ranges past every k-mer.
TEST(KmerTableBuild, KeepsTheKmersOfAHashRange) {
  std::vector<std::string> texts = randomReads(11, 60, 0, 90);
  texts.push_back("ACGTNACGTACGTZACGTACGTTTGACCA");
  texts.push_back("ACG");
  texts.push_back(std::string(70, 'C'));
  std::vector<DNASeq> reads;
  for (const std::string& t : texts) reads.emplace_back(t.data(), static_cast<int>(t.size()));
  for (int k : {3, 5, 12, 20, 33}) {
    SCOPED_TRACE(k);
    const std::vector<KmerEntry> all = kmerTable(texts, k);
    ASSERT_FALSE(all.empty());
    const uint64_t someHash = Kmer(all[all.size() / 2].kmer).getHash();
    std::vector<std::pair<uint64_t, uint64_t>> ranges = hashPartitions(3, k);
    for (const auto& r : hashPartitions(8, k)) ranges.push_back(r);
    ranges.insert(ranges.end(), {{someHash, someHash + 1},
                                 {someHash / 3, someHash + 12345},
                                 {someHash, someHash},
                                 {kHashSpaceEnd, kHashSpaceEnd},
                                 {(uint64_t{1} << 31) + 7, kHashSpaceEnd - 1}});
    for (const auto& [st, ed] : ranges) {
      SCOPED_TRACE(std::to_string(st) + " to " + std::to_string(ed));
      TempDir dir;
      {
        OutputFile hash(dir.file("p.hash")), index(dir.file("p.index"));
        writeKmerTable(reads, 0, k, hash, index, st, ed);
        commitKmerPair(hash, index);
      }
      std::vector<KmerEntry> kept;
      for (const KmerEntry& e : all) {
        const uint64_t h = Kmer(e.kmer).getHash();
        if (h >= st && h < ed) kept.push_back(e);
      }
      if (st == someHash && ed == someHash + 1) {
        EXPECT_FALSE(kept.empty());
      }
      const HashPairBytes expected = hashPairBytes(kept);
      EXPECT_EQ(readBytes(dir.file("p.index")), expected.index);
      EXPECT_EQ(readBytes(dir.file("p.hash")), expected.hash);
    }
  }
}

TEST(KmerTableBuild, NoReadsGiveAnEmptyPair) {
  TempDir dir;
  {
    OutputFile hash(dir.file("e.hash")), index(dir.file("e.index"));
    writeKmerTable({}, 0, 20, hash, index);
    commitKmerPair(hash, index);
  }
  EXPECT_EQ(readBytes(dir.file("e.index")), std::string(4, '\0'));
  EXPECT_EQ(readBytes(dir.file("e.hash")), "");
}

// Runs the merge in-process on pairs written to dir.
HashPairBytes merge(const TempDir& dir, const std::vector<HashPairBytes>& inputs) {
  std::vector<std::string> names;
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string base = dir.file("m");
    base += std::to_string(i);
    names.push_back(base + ".hash");
    names.push_back(base + ".index");
    writeBytes(names[2 * i], inputs[i].hash);
    writeBytes(names[2 * i + 1], inputs[i].index);
  }
  std::vector<char*> paths;
  for (std::string& n : names) paths.push_back(n.data());
  KmerMerge m(paths);
  {
    OutputFile hash(dir.file("out.hash")), index(dir.file("out.index"));
    KmerPairWriter out(hash, index);
    m.run(out);
    commitKmerPair(hash, index);
  }
  return {readBytes(dir.file("out.hash")), readBytes(dir.file("out.index"))};
}

TEST(KmerMerge, EqualKmersBecomeOneEntryWithRecordsInInputOrder) {
  // CA (1) < AC (4) < CCA (5): kept in Kmer_less order across inputs, with
  // a k-mer of another length merged without complaint.
  const std::vector<HashPairBytes> in = {
      hashPairBytes({{"CA", {{1, 1}}}, {"AC", {{2, 0}, {3, 0}}}}),
      hashPairBytes({{"AC", {{9, 9}}}, {"CCA", {{4, 4}}}}),
      hashPairBytes({}),
  };
  const HashPairBytes want =
      hashPairBytes({{"CA", {{1, 1}}}, {"AC", {{2, 0}, {3, 0}, {9, 9}}}, {"CCA", {{4, 4}}}});
  TempDir dir;
  const HashPairBytes got = merge(dir, in);
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.hash, want.hash);
}

TEST(KmerMerge, ManyInputsTakeTheHeapAndGiveTheSameAsAPlainMerge) {
  // Over the scan limit of 16 inputs: every fifth shares its k-mers.
  std::vector<HashPairBytes> in;
  std::vector<KmerEntry> all;
  for (int i = 0; i < 20; ++i) {
    std::vector<KmerEntry> t = kmerTable(randomReads(100 + static_cast<uint32_t>(i % 5), 3, 20, 30), 6);
    in.push_back(hashPairBytes(t));
    for (KmerEntry& e : t) all.push_back(e);
  }
  // The plain merge: stable by Kmer_less, records appended input by input.
  std::stable_sort(all.begin(), all.end(),
                   [](const KmerEntry& a, const KmerEntry& b) { return Kmer_less()(Kmer(a.kmer), Kmer(b.kmer)); });
  std::vector<KmerEntry> merged;
  for (const KmerEntry& e : all) {
    if (!merged.empty() && merged.back().kmer == e.kmer)
      merged.back().occurrences.insert(merged.back().occurrences.end(), e.occurrences.begin(), e.occurrences.end());
    else
      merged.push_back(e);
  }
  TempDir dir;
  const HashPairBytes got = merge(dir, in);
  const HashPairBytes want = hashPairBytes(merged);
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.hash, want.hash);
}

TEST(KmerMerge, DamagedInputsAreFailuresNamingFileAndEntry) {
  const HashPairBytes good = hashPairBytes({{"ACGT", {{1, 1}}}});
  HashPairBytes fewer = hashPairBytes({{"ACGT", {{1, 1}}}}, 2);
  HashPairBytes nonBase = hashPairBytes({{"AcGT", {{1, 1}}}});
  HashPairBytes cutRecords = good;
  cutRecords.hash.resize(4);
  const struct {
    const char* name;
    HashPairBytes pair;
    std::string file, message;
  } cases[] = {
      {"fewer entries than the header", fewer, "m1.index", "header says 2 entries, but the file ends after 1"},
      {"non-base byte", nonBase, "m1.index",
       "entry 0 at byte 4: Kmer::updateHash(): Kmer contains non-base character: byte 5 holds 'c'"},
      {"records cut", cutRecords, "m1.hash", "records of entry 0 of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string what = failureOf([&] { merge(dir, {good, c.pair}); });
    EXPECT_EQ(what.rfind(dir.file(c.file) + ": " + c.message, 0), 0u) << what;
    EXPECT_FALSE(fileExists(dir.file("out.index")));
    EXPECT_FALSE(fileExists(dir.file("out.hash")));
  }
}

}  // namespace
