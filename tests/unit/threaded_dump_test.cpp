// dumpList with several threads against one thread: blocks of a few entries,
// so that small lists cross many block boundaries; the same bytes, and the
// same fault, wherever it lies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text_out.h"
#include "lists/neighbor_list_reader.h"
#include "reads/mmap_reads.h"
#include "sequences.h"
#include "test_support.h"
#include "views/list_dump.h"

namespace {

using namespace testing_support;

// Reads of 30 to 60 bases and, with revcomp, their complements; every read's
// record lists a few neighbors at offsets that leave an overlap.
struct Fixture {
  TempDir dir;
  std::string readsPath = dir.file("reads.bin");
  std::string listPath = dir.file("in.list");
  std::vector<std::string> reads;
  std::vector<ListRecord> records;

  Fixture(uint32_t seed, bool revcomp, uint32_t forwardReads = 40) {
    reads = randomReads(seed, static_cast<int>(forwardReads), 30, 60);
    if (revcomp)
      for (uint32_t i = 0; i < forwardReads; ++i) reads.push_back(reverseComplement(reads[i]));
    std::mt19937 rng(seed);
    const uint32_t n = static_cast<uint32_t>(reads.size());
    for (uint32_t x = 0; x < n; ++x) {
      if (rng() % 5 == 0) continue;  // reads without neighbors have no record
      ListRecord r{x, {}};
      for (uint32_t y = 0; y < n; ++y) {
        if (y != x && rng() % 4 != 0) continue;  // self entries, and about a quarter of the rest
        const int shortest = static_cast<int>(std::min(reads[x].size(), reads[y].size()));
        const int offset = static_cast<int>(rng() % 41) - 20;
        const int overlap = shortest - std::abs(offset);
        r.entries.push_back({y, offset, static_cast<int>(rng() % static_cast<unsigned>(overlap / 4 + 1))});
      }
      records.push_back(r);
    }
    writeBytes(readsPath, readFileBytes(reads));
  }
};

struct Settings {
  ListFormat format;
  bool revcomp = false;
  bool pairsOnce = false;
  bool eqx = false;
  bool names = false;
};

// The dump of the list file at listPath, as olapdump makes it; a Failure's
// message instead when it fails.
std::string dumpOf(const Fixture& f, const Settings& s, unsigned threads, size_t blockEntries) {
  const MMAPReads reads(f.readsPath.c_str());
  const std::vector<int> lengths = strandReadLengths(reads, s.revcomp);
  std::vector<std::string> names;
  for (size_t i = 0; i < lengths.size(); ++i) names.push_back(i % 3 == 0 ? "" : "read" + std::to_string(i));
  ListDumpInputs in;
  in.lengths = &lengths;
  in.revcomp = s.revcomp;
  if (s.names) in.names = [&names](uint32_t id) { return std::string_view(names[id]); };
  in.pairsOnce = s.pairsOnce;
  in.eqx = s.eqx;
  in.reads = &reads;
  in.threads = threads;
  in.blockEntries = blockEntries;
  const std::string out = f.dir.file("out.txt");
  const std::string failure = failureOf([&] {
    NeighborListReader list(f.listPath.c_str(), reads.nRead);
    TextOut text(out.c_str());
    dumpList(list, s.format, in, text);
    text.finish();
  });
  if (!failure.empty()) {
    EXPECT_FALSE(fileExists(out)) << "a failed dump leaves its output behind";
    return "failure: " + failure;
  }
  return readBytes(out);
}

const Settings kSettings[] = {
    {ListFormat::Paf},
    {ListFormat::Paf, true},
    {ListFormat::Paf, true, true},
    {ListFormat::Paf, false, true, true},
    {ListFormat::Paf, true, false, true, true},
    {ListFormat::Tsv},
    {ListFormat::Tsv, true, true},
};

std::string describe(const Settings& s) {
  return std::string(s.format == ListFormat::Paf ? "paf" : "tsv") + (s.revcomp ? " -revcomp 1" : "") +
         (s.pairsOnce ? " -pairs once" : "") + (s.eqx ? " -cigar eqx" : "") + (s.names ? " -names" : "");
}

TEST(ThreadedDump, GivesTheBytesOfOneThreadInBothLayouts) {
  for (bool wide : {false, true}) {
    for (const Settings& s : kSettings) {
      SCOPED_TRACE(describe(s) + (wide ? ", wide list" : ", classic list"));
      Fixture f(7, s.revcomp);
      writeBytes(f.listPath, wide ? wideListFileBytes(f.records) : listFileBytes(f.records));
      const std::string one = dumpOf(f, s, 1, 0);
      ASSERT_EQ(one.rfind("failure: ", 0), std::string::npos) << one;
      ASSERT_GT(one.size(), 1000u);  // many blocks of the sizes below
      for (unsigned threads : {2u, 8u})
        for (size_t blockEntries : {size_t{1}, size_t{5}, size_t{0}})
          EXPECT_EQ(dumpOf(f, s, threads, blockEntries), one) << threads << " threads, blocks of " << blockEntries;
    }
  }
}

TEST(ThreadedDump, AnEmptyListGivesNothingInEitherLayout) {
  for (bool wide : {false, true}) {
    Fixture f(3, true);
    writeBytes(f.listPath, wide ? wideListFileBytes({}) : listFileBytes({}));
    for (ListFormat format : {ListFormat::Paf, ListFormat::Tsv})
      EXPECT_EQ(dumpOf(f, {format, true}, 4, 2), "");
  }
}

// Damaged lists: the first fault in file order is the one reported, whether
// the reader finds it (a cut, an order, an id) or a worker (an overlap).
TEST(ThreadedDump, ReportsTheFaultOneThreadReports) {
  Fixture f(11, false);
  const std::string good = listFileBytes(f.records);
  const uint32_t n = static_cast<uint32_t>(f.reads.size());
  std::vector<std::pair<std::string, std::string>> lists;  // what is wrong, the list's bytes
  for (size_t cut : {size_t{3}, good.size() / 2 + 1, good.size() - 2}) lists.push_back({"cut", good.substr(0, cut)});
  for (size_t at : {size_t{1}, f.records.size() / 2, f.records.size() - 1}) {
    std::vector<ListRecord> bad = f.records;
    bad[at].entries.back().offset = 100;  // no overlap
    lists.push_back({"offset in record " + std::to_string(at), listFileBytes(bad)});
    bad = f.records;
    bad[at].entries.front().nerr = 99;
    lists.push_back({"mismatches in record " + std::to_string(at), listFileBytes(bad)});
    bad = f.records;
    bad[at].entries.back().neighbor = n + 5;
    lists.push_back({"neighbor in record " + std::to_string(at), listFileBytes(bad)});
    bad = f.records;
    bad[at].read = n + 1;
    lists.push_back({"read in record " + std::to_string(at), listFileBytes(bad)});
    // An overlap fault just before a record the reader refuses: the
    // overlap's comes first.
    bad = f.records;
    bad[at - 1].entries.back().offset = 100;
    bad[at].read = bad[at - 1].read;
    lists.push_back({"offset before a repeated read " + std::to_string(at), listFileBytes(bad)});
  }
  for (const auto& [what, bytes] : lists) {
    SCOPED_TRACE(what);
    writeBytes(f.listPath, bytes);
    for (ListFormat format : {ListFormat::Paf, ListFormat::Tsv}) {
      const std::string one = dumpOf(f, {format}, 1, 0);
      ASSERT_EQ(one.rfind("failure: " + f.listPath + ": ", 0), 0u) << one;
      for (size_t blockEntries : {size_t{1}, size_t{7}, size_t{0}})
        EXPECT_EQ(dumpOf(f, {format}, 4, blockEntries), one) << "blocks of " << blockEntries;
    }
  }
}

}  // namespace
