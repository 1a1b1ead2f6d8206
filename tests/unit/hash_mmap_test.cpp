// The mapped k-mer hash file pair (HashMMAP): ranges of index entries and
// their records, and the reports on missing, cut or inconsistent files.
#include "kmers/hash_mmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using testing_support::hashPairBytes;
using testing_support::KmerEntry;
using testing_support::putU32;
using testing_support::TempDir;
using testing_support::writeBytes;

// A hash file pair on disk.
struct PairFiles {
  TempDir dir;
  std::string hash = dir.file("k.hash");
  std::string index = dir.file("k.index");
  PairFiles(const std::string& hashBytes, const std::string& indexBytes) {
    writeBytes(hash, hashBytes);
    writeBytes(index, indexBytes);
  }
  explicit PairFiles(const testing_support::HashPairBytes& b) : PairFiles(b.hash, b.index) {}
  HashMMAP open(unsigned st, unsigned ed) const { return HashMMAP(hash.c_str(), index.c_str(), st, ed); }
};

// CCA, ACG, ACT (hashes 5, 36, 52) with 2, 0 and 1 occurrences.
std::vector<KmerEntry> workedExample() {
  return {{"CCA", {{1, 0}, {2, 5}}}, {"ACG", {}}, {"ACT", {{7, 3}}}};
}

TEST(HashMMAP, WorkedExampleRangeOneToThree) {
  testing_support::HashPairBytes b = hashPairBytes(workedExample());
  ASSERT_EQ(b.index.size(), 28u);
  ASSERT_EQ(b.hash.size(), 24u);
  PairFiles files(b);
  HashMMAP h = files.open(1, 3);
  EXPECT_EQ(h.nKmer, 3u);
  EXPECT_EQ(h.fbegin, 12u);
  EXPECT_EQ(h.fend, 28u);
  EXPECT_EQ(h.f2begin, 16u);
  EXPECT_EQ(h.f2end, 24u);
  EXPECT_EQ(h.fpos, h.fbegin);
  EXPECT_EQ(h.fpos2, h.f2begin);

  HashMMAP::ConstIterator it = h.begin();
  ASSERT_NE(it, h.end());
  EXPECT_EQ(it.getKmer().getKmer(), "ACG");
  EXPECT_EQ(it.getOccur(), 0u);
  EXPECT_EQ(it.read_begin(), it.read_end());
  EXPECT_EQ(it.records(), nullptr);
  // A count-0 entry: the index moves by L + 5, the hash position stays.
  ++it;
  EXPECT_EQ(it.indexOffset(), 20u);
  EXPECT_EQ(it.hashOffset(), 16u);
  ASSERT_NE(it, h.end());
  EXPECT_EQ(it.getKmer().getKmer(), "ACT");
  ASSERT_EQ(it.getOccur(), 1u);
  HashMMAP::ConstReadIterator r = it.read_begin();
  EXPECT_EQ(r.offset(), 16u);
  EXPECT_EQ(r.getReadID(), 7u);
  EXPECT_EQ(r.getPos(), 3u);
  ++r;
  EXPECT_EQ(r, it.read_end());
  EXPECT_EQ(it.records(), h.hashFile().bytes() + 16);
  ++it;
  EXPECT_EQ(it, h.end());
  EXPECT_EQ(it.hashOffset(), h.f2end);
}

TEST(HashMMAP, RangeBoundsForEveryRangeOfTheExample) {
  PairFiles files(hashPairBytes(workedExample()));
  const struct {
    unsigned st, ed;
    unsigned long long fbegin, fend, f2begin, f2end;
  } cases[] = {
      {0, 0, 4, 4, 0, 0},     {1, 1, 12, 12, 16, 16}, {2, 2, 20, 20, 16, 16},
      {3, 3, 28, 28, 24, 24}, {0, 3, 4, 28, 0, 24},   {0, 1, 4, 12, 0, 16},
      {1, 2, 12, 20, 16, 16}, {2, 3, 20, 28, 16, 24},
  };
  for (const auto& c : cases) {
    HashMMAP h = files.open(c.st, c.ed);
    SCOPED_TRACE(std::to_string(c.st) + ".." + std::to_string(c.ed));
    EXPECT_EQ(h.fbegin, c.fbegin);
    EXPECT_EQ(h.fend, c.fend);
    EXPECT_EQ(h.f2begin, c.f2begin);
    EXPECT_EQ(h.f2end, c.f2end);
    EXPECT_EQ(h.begin() == h.end(), c.st == c.ed);
  }
}

TEST(HashMMAP, HeaderCountHasNoEffect) {
  for (int64_t header : {0, 1, 99}) {
    PairFiles files(hashPairBytes(workedExample(), header));
    HashMMAP h = files.open(0, 3);
    EXPECT_EQ(h.nKmer, static_cast<uint32_t>(header));
    EXPECT_EQ(h.fend, 28u);
    EXPECT_EQ(h.f2end, 24u);
  }
}

TEST(HashMMAP, RangeMayEndBeforeTheHashFileIsComplete) {
  // Only the records up to the range's end must be there.
  testing_support::HashPairBytes b = hashPairBytes(workedExample());
  PairFiles files(b.hash.substr(0, 16), b.index);
  HashMMAP h = files.open(0, 2);
  EXPECT_EQ(h.f2end, 16u);
}

// Walks a range the way the scanners do and collects what it sees.
std::vector<KmerEntry> walk(const HashMMAP& h) {
  std::vector<KmerEntry> seen;
  for (HashMMAP::ConstIterator it = h.begin(); it != h.end(); ++it) {
    KmerEntry e{it.getKmer().getKmer(), {}};
    for (HashMMAP::ConstReadIterator r = it.read_begin(); r != it.read_end(); ++r)
      e.occurrences.emplace_back(r.getReadID(), r.getPos());
    // The raw block holds the same records.
    const unsigned char* block = it.records();
    for (size_t i = 0; i < e.occurrences.size(); ++i) {
      EXPECT_EQ(load_u32(block + 8 * i), e.occurrences[i].readID);
      EXPECT_EQ(load_u32(block + 8 * i + 4), e.occurrences[i].pos);
    }
    EXPECT_EQ(it.getOccur(), e.occurrences.size());
    seen.push_back(std::move(e));
  }
  return seen;
}

TEST(HashMMAP, TenBaseKmersAtUnalignedOffsets) {
  // Every entry is 15 bytes, so most counts sit at offsets that are no
  // multiple of four. Counts above 255 need all their bytes read right.
  std::vector<KmerEntry> table = testing_support::kmerTable(testing_support::randomReads(3, 40, 30, 60), 10);
  ASSERT_GE(table.size(), 20u);
  table[2].occurrences.assign(300, KmerOccurrence(0x01020304, 0x0A0B0C0D));
  table[5].occurrences.clear();
  testing_support::HashPairBytes b = hashPairBytes(table);
  PairFiles files(b);

  HashMMAP whole = files.open(0, static_cast<unsigned>(table.size()));
  EXPECT_EQ(whole.fend, b.index.size());
  EXPECT_EQ(whole.f2end, b.hash.size());
  std::vector<KmerEntry> seen = walk(whole);
  ASSERT_EQ(seen.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(seen[i].kmer, table[i].kmer) << i;
    EXPECT_EQ(seen[i].occurrences, table[i].occurrences) << i;
  }

  // A range in the middle starts after the records of the entries before it.
  HashMMAP part = files.open(3, 9);
  unsigned long long before = 0;
  for (size_t i = 0; i < 3; ++i) before += 8 * table[i].occurrences.size();
  EXPECT_EQ(part.fbegin, 4u + 3 * 15);
  EXPECT_EQ(part.fend, 4u + 9 * 15);
  EXPECT_EQ(part.f2begin, before);
  seen = walk(part);
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(seen[i].occurrences, table[3 + i].occurrences) << i;
}

TEST(HashMMAP, IndexWithoutEntriesAllowsOnlyTheEmptyRangeAtItsStart) {
  std::string header;
  putU32(header, 0);
  PairFiles files("", header);
  HashMMAP h = files.open(0, 0);
  EXPECT_EQ(h.begin(), h.end());
  EXPECT_EQ(h.fbegin, 4u);
  EXPECT_EQ(h.f2begin, 0u);
  EXPECT_EQ(h.f2end, 0u);
}

// The constructor's failures: a Failure that names the file and what is
// wrong, raised before any entry is visited, nothing on standard output.
void expectFailure(const std::string& hashBytes, const std::string& indexBytes, unsigned st, unsigned ed,
                   const std::string& requirement, bool namesHashFile = false) {
  PairFiles files(hashBytes, indexBytes);
  testing::internal::CaptureStdout();
  try {
    HashMMAP h = files.open(st, ed);
    ADD_FAILURE() << st << ".." << ed << " was located";
  } catch (const Failure& e) {
    const std::string msg = e.what();
    const std::string& file = namesHashFile ? files.hash : files.index;
    EXPECT_EQ(msg.rfind(file + ": ", 0), 0u) << msg;
    EXPECT_NE(msg.find(requirement), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(HashMMAP, RangesThatDoNotFitTheFilesAreRefusedSayingWhy) {
  testing_support::HashPairBytes b = hashPairBytes(workedExample());
  const std::string pastEntries = "ends past the end of the index (entries: 3, of 8 bytes each, as entry 0's k-mer has 3 bases)";
  expectFailure(b.hash, b.index, 0, 4, "hash range 0..4 " + pastEntries);
  expectFailure(b.hash, b.index, 3, 4, "hash range 3..4 " + pastEntries);
  expectFailure(b.hash, b.index, 0, 0xFFFFFFFFu, "hash range 0..4294967295 " + pastEntries);
  // An index cut inside its last entry holds one entry less.
  expectFailure(b.hash, b.index.substr(0, 27), 0, 3, "hash range 0..3 ends past the end of the index (entries: 2,");
  expectFailure(b.hash.substr(0, 23), b.index, 0, 3, "records of entry 2 of ", true);
  expectFailure(b.hash.substr(0, 23), b.index, 0, 3,
                "(count 1, from byte 16) run past the end of the file (23 bytes)", true);
  expectFailure(b.hash.substr(0, 8), b.index, 2, 3,
                "records of entry 0 of ", true);
  expectFailure(b.hash, b.index, 2, 1, "hash range 2..1 starts above its end");
  expectFailure(b.hash, b.index, 0xFFFFFFFFu, 0, "hash range 4294967295..0 starts above its end");
  // A count so large that the sum of records passes any hash file.
  std::vector<KmerEntry> huge = workedExample();
  huge[0].countOverride = 0xFFFFFFFF;
  testing_support::HashPairBytes hb = hashPairBytes(huge);
  expectFailure(hb.hash, hb.index, 1, 3, "records of entry 0 of ", true);
}

TEST(HashMMAP, IndexWithoutEntries) {
  std::string header;
  putU32(header, 0);
  expectFailure("", header, 0, 1, "entry 0 at byte 4 lies past the end of the file (4 bytes)");
  expectFailure("", header + "ACG", 0, 1, "entry 0 at byte 4 has no zero byte ending its k-mer");
  for (size_t len : {0u, 2u, 3u}) expectFailure("", header.substr(0, len), 0, 0, "too short");
}

TEST(HashMMAP, MissingFilesRaiseTheFixedMessage) {
  testing_support::HashPairBytes b = hashPairBytes(workedExample());
  PairFiles files(b);
  const std::string missing = files.dir.file("none");
  for (auto [hash, index] : {std::pair{missing, files.index}, std::pair{files.hash, missing}}) {
    try {
      HashMMAP h(hash.c_str(), index.c_str(), 0, 1);
      ADD_FAILURE() << "a missing file was mapped";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Could not open file for memory map.");
    }
  }
}

// What a walk prints and raises when it meets the end of its file.
struct Report {
  std::string out, err, failure;
};

template <typename F>
Report capture(F&& f) {
  Report r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const Failure& e) {
    r.failure = e.what();
  }
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

TEST(HashMMAP, WalkOffAnInconsistentIndexStopsNamingTheEntry) {
  // The second k-mer is longer than the first. The range is located with
  // the first entry's 8 bytes, but the walk measures 8 and then 9 bytes: it
  // steps over end() and off the end of the file.
  std::string index;
  putU32(index, 2);
  index += std::string("CCA\0", 4);
  putU32(index, 1);
  index += std::string("ACGT\0", 5);
  putU32(index, 0);
  ASSERT_EQ(index.size(), 21u);
  std::string hash;
  putU32(hash, 5);
  putU32(hash, 6);
  PairFiles files(hash, index);
  HashMMAP h = files.open(0, 2);
  ASSERT_EQ(h.fend, 20u);
  int visited = 0;
  Report r = capture([&] {
    for (HashMMAP::ConstIterator it = h.begin(); it != h.end(); ++it) {
      it.getOccur();
      ++visited;
    }
  });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.failure, files.index + ": entry 2 at byte 21 lies past the end of the file (21 bytes)");
}

TEST(HashMMAP, IteratorsAtTheEndOfTheirFileStopNamingFileEntryAndByte) {
  testing_support::HashPairBytes b = hashPairBytes(workedExample());
  // The index is cut inside ACT's count, the hash file inside ACT's record.
  PairFiles files(b.hash.substr(0, 20), b.index.substr(0, 26));
  HashMMAP h = files.open(0, 2);
  const MMAP& hashFile = h.hashFile();
  const MMAP& indexFile = h.indexFile();
  const std::string indexName = files.index + ": ";
  const std::string hashName = files.hash + ": ";

  HashMMAP::ConstIterator cut(hashFile, indexFile, 20, 16, 2);  // ACT, count cut
  HashMMAP::ConstIterator past(hashFile, indexFile, 26, 16);     // past the last byte, id unknown
  const std::string cutCount = indexName + "count of entry 2 at byte 24 runs past the end of the file (26 bytes)";
  const std::string pastEnd = indexName + "the entry at byte 26 lies past the end of the file (26 bytes)";
  const struct {
    const char* what;
    std::function<void()> step;
    std::string failure;
  } cases[] = {
      {"getOccur on a cut count", [&] { cut.getOccur(); }, cutCount},
      {"++ on a cut count", [&] { HashMMAP::ConstIterator it = cut; ++it; }, cutCount},
      {"read_end on a cut count", [&] { cut.read_end(); }, cutCount},
      {"getOccur past the end", [&] { past.getOccur(); }, pastEnd},
      {"++ past the end", [&] { HashMMAP::ConstIterator it = past; ++it; }, pastEnd},
      {"getKmer past the end", [&] { past.getKmer(); }, pastEnd},
      {"getPos of a cut record", [&] { HashMMAP::ConstReadIterator(hashFile, 16).getPos(); },
       hashName + "record at byte 16 runs past the end of the file (20 bytes)"},
      {"getReadID past the end", [&] { HashMMAP::ConstReadIterator(hashFile, 20).getReadID(); },
       hashName + "record at byte 20 runs past the end of the file (20 bytes)"},
      {"records cut short", [&] { HashMMAP::ConstIterator(hashFile, indexFile, 4, 8, 0).records(); },
       hashName + "records of entry 0 of " + files.index + " (count 2, from byte 8) run past the end of the file (20 bytes)"},
  };
  // One Failure saying what is wrong where, nothing printed.
  for (const auto& c : cases) {
    Report r = capture(c.step);
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.failure, c.failure) << c.what;
  }
  // The record before the cut is still read normally.
  HashMMAP::ConstReadIterator whole(hashFile, 8);
  EXPECT_EQ(whole.getReadID(), 2u);
  EXPECT_EQ(whole.getPos(), 5u);
}

TEST(HashMMAP, KmerWithoutTerminatorAtTheEndOfTheIndex) {
  testing_support::HashPairBytes b = hashPairBytes(workedExample());
  PairFiles files(b.hash, b.index.substr(0, 22));  // "AC" of ACT, no NUL
  HashMMAP h = files.open(0, 2);
  HashMMAP::ConstIterator it = h.begin();
  ++it;
  ++it;
  ASSERT_EQ(it, h.end());
  HashMMAP::ConstIterator beyond = it;
  Report r = capture([&] { ++beyond; });
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.failure, files.index + ": entry 2 at byte 20 has no zero byte ending its k-mer before the end of the file");
}

}  // namespace

namespace {

// The k-mer's fixed message stays, followed by the file, the entry, the
// byte and where it lies.
TEST(HashMMAP, KmerWithANonBaseByteNamesFileEntryAndByte) {
  const struct {
    char bad;
    std::string shown;
  } cases[] = {{'x', "'x' (0x78)"}, {'\x01', "0x01"}, {'a', "'a' (0x61)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    testing_support::HashPairBytes b = hashPairBytes(workedExample());
    b.index[21] = c.bad;  // the middle base of ACT, entry 2 at byte 20
    PairFiles files(b);
    HashMMAP h = files.open(0, 3);
    HashMMAP::ConstIterator it = h.begin();
    EXPECT_EQ(it.getKmer().getKmer(), "CCA");
    ++it;
    ++it;
    try {
      it.getKmer();
      ADD_FAILURE() << "a non-base byte was taken";
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()),
                files.index + ": entry 2 at byte 20: Kmer::updateHash(): Kmer contains non-base character: byte 21 holds " +
                    c.shown + ", base 2 of the 3-base k-mer of hash id 2; k-mers hold only A, C, G, T, N and Z");
    }
  }
}

}  // namespace
