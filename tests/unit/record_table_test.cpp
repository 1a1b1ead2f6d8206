// The record table: copied from the table files or built from the reads,
// the same records in the same order and the same reads met alone; and the
// pairing over either writes the one-thread walk's list.
#include "scan/record_table.h"

#include <gtest/gtest.h>

#include <tuple>

#include "engine_data.h"
#include "lists/neighbor_list_file.h"
#include "scan/read_pairing.h"
#include "scan/table_walk.h"

namespace {

using NarrowTable = RecordTable<uint32_t>;

// Records as read, position and first-of-a-k-mer, whatever their width.
struct Table {
  std::vector<std::tuple<uint32_t, uint32_t, bool>> records;
  std::vector<bool> alone;
};
template <class Rec>
Table contents(const RecordTable<Rec>& t) {
  Table c;
  for (uint64_t i = 0; i < t.size(); ++i) {
    const Rec r = t.records()[i];
    c.records.emplace_back(t.readOf(r), static_cast<uint32_t>(r & t.posMask()), (r & RecordTable<Rec>::kFirst) != 0);
  }
  for (uint32_t r = 0; r < t.reads(); ++r) c.alone.push_back(t.metAlone(r));
  return c;
}

template <class Rec>
void checkBothWays() {
  // Reads over ACGT only, their records by read and position: the table
  // files list them as the build from the reads does, in records of either
  // width.
  const std::vector<ScanDataShape> shapes = engineShapes(501, 200);
  for (size_t s : {0, 2, 3}) {
    EngineData d(shapes[s], 3);
    for (int maxCov : {1, 2, 6, 400}) {
      SCOPED_TRACE("shape " + std::to_string(s) + ", max_cov " + std::to_string(maxCov));
      NarrowTable copied(*d.reads, 3);
      std::vector<NarrowTable::Table> tables;
      for (const auto& p : d.pieces) tables.push_back({p.get(), p->firstHashId()});
      ASSERT_TRUE(copied.copyTables(tables, maxCov, [](uint64_t) {}));
      RecordTable<Rec> built(*d.reads, 2);
      KmerCounts counts;
      ASSERT_TRUE(built.buildFromReads(12, 0, {}, counts));
      uint64_t skipped = 0;
      ASSERT_TRUE(built.dropSkipped(maxCov, skipped));
      const Table a = contents(copied), b = contents(built);
      EXPECT_EQ(a.records, b.records);
      EXPECT_EQ(a.alone, b.alone);
      EXPECT_EQ(copied.shift(), built.shift());
      EXPECT_EQ(counts.size(), d.data.entries.size());
      ASSERT_FALSE(a.records.empty());
      EXPECT_TRUE(std::get<2>(a.records[0]));
    }
  }
}

TEST(RecordTable, BothWaysGiveTheSameRecords) {
  checkBothWays<uint32_t>();
  checkBothWays<uint64_t>();
}

template <ListLayout L, class Rec = uint32_t>
void checkPairing(EngineData& d, int maxCov, bool fromReads) {
  const ScanParams p = engineParams(maxCov, L);
  TableWalk<L> walk(*d.reads, WalkedReads(*d.reads), p, nullptr);
  const std::string list = d.listOf(walk, L);
  RecordTable<Rec> table(*d.reads, 3);
  if (fromReads) {
    KmerCounts counts;
    uint64_t skipped = 0;
    ASSERT_TRUE(table.buildFromReads(12, 0, {}, counts));
    ASSERT_TRUE(table.dropSkipped(maxCov, skipped));
  } else {
    std::vector<typename RecordTable<Rec>::Table> tables;
    for (const auto& piece : d.pieces) tables.push_back({piece.get(), piece->firstHashId()});
    ASSERT_TRUE(table.copyTables(tables, maxCov, [](uint64_t) {}));
  }
  ReadPairing<L, Rec> pairing(table, *d.reads, p.h, p.e, 3, !fromReads);
  ASSERT_TRUE(pairing.pair());
  const std::string prefix = d.dir.path() + "/";
  const std::string suffix = std::string("pairing") + (fromReads ? "1" : "0");
  NeighborSetDumper out(prefix.c_str(), suffix.c_str(), L);
  ASSERT_TRUE(pairing.write(out, kMaxNeighbors));
  EXPECT_TRUE(testing_support::readBytes(d.dir.file("neighbors_" + suffix + ".list")) == list);
}

TEST(ReadPairing, EitherTableGivesTheWalksList) {
  const std::vector<ScanDataShape> shapes = engineShapes(601, 200);
  for (bool fromReads : {false, true}) {
    SCOPED_TRACE(fromReads ? "built from the reads" : "copied from the table files");
    EngineData plain(shapes[0], 2);
    checkPairing<ListLayout::Classic>(plain, 6, fromReads);
    checkPairing<ListLayout::Wide>(plain, 3, fromReads);
    EngineData longReads(shapes[2], 2);
    checkPairing<ListLayout::Wide>(longReads, 6, fromReads);
  }
  // Repeats and tandem reads, records out of read order: pairs met at
  // several offsets, in the table files' order.
  EngineData messy(shapes[1], 2);
  checkPairing<ListLayout::Classic>(messy, 6, false);
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("periodic reads, seed " + std::to_string(seed));
    EngineData periodic(periodicReads(seed), 2);
    checkPairing<ListLayout::Classic>(periodic, 100, false);
    checkPairing<ListLayout::Classic>(periodic, 100, true);
    checkPairing<ListLayout::Classic, uint64_t>(periodic, 100, true);
  }
  EngineData plain(shapes[0], 2);
  checkPairing<ListLayout::Wide, uint64_t>(plain, 3, true);
}

TEST(ReadPairing, DeclinesWhatOnlyTheWalkDoes) {
  const std::vector<ScanDataShape> shapes = engineShapes(701, 200);
  // Alignments past the classic offsets; reads past the cap (counted while
  // pairing, or found by the writer).
  EngineData longReads(shapes[2], 1), capped(shapes[3], 1);
  const struct {
    EngineData* data;
    bool countMirrors;
    bool paired, written;
  } cases[] = {{&longReads, true, false, false}, {&capped, true, false, false}, {&capped, false, true, false}};
  for (const auto& c : cases) {
    NarrowTable table(*c.data->reads, 2);
    std::vector<NarrowTable::Table> tables{{c.data->pieces[0].get(), 0}};
    // A bound above the copies' k-mers, which then fill up.
    ASSERT_TRUE(table.copyTables(tables, 400, [](uint64_t) {}));
    ReadPairing<ListLayout::Classic, uint32_t> pairing(table, *c.data->reads, 30, 0.1f, 2, c.countMirrors);
    EXPECT_EQ(pairing.pair(), c.paired);
    if (!c.paired) continue;
    const std::string prefix = c.data->dir.path() + "/";
    NeighborSetDumper out(prefix.c_str(), "declined", ListLayout::Classic);
    EXPECT_EQ(pairing.write(out, kMaxNeighbors), c.written);
  }
}

}  // namespace
