// The lists of a split scan written in threads, against the lists built
// plainly from every pair: the same bytes for any number of threads and any
// piece size, in both layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lists/neighbor_list_writer.h"
#include "scan/mirrored_lists.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Random pairs among reads [0, end), each kept as the split scan keeps it:
// at its smaller read when that one is in [first, end), else at the larger;
// every read of the range has its self entry about half the time.
struct Pairs {
  uint32_t first, end;
  std::vector<std::vector<ListEntry>> kept;  // per read of the range, ascending
  std::vector<ListRecord> expected;          // every read's whole list

  Pairs(uint32_t seed, uint32_t first_, uint32_t end_) : first(first_), end(end_), kept(end_ - first_) {
    std::mt19937 rng(seed);
    std::map<uint32_t, std::vector<ListEntry>> lists;
    for (uint32_t x = 0; x < end; ++x)
      for (uint32_t y = std::max(x, first); y < end; ++y) {
        if (x == y ? rng() % 2 != 0 : rng() % 3 != 0) continue;
        const int offset = x == y ? 0 : static_cast<int>(rng() % 255) - 127;
        const int nerr = static_cast<int>(rng() % 20);
        if (x >= first) kept[x - first].push_back({y, offset, nerr});
        if (x < first) kept[y - first].push_back({x, -offset, nerr});
        if (x >= first) lists[x].push_back({y, offset, nerr});
        if (y != x) lists[y].push_back({x, -offset, nerr});
      }
    for (auto& row : kept)
      std::sort(row.begin(), row.end(), [](const ListEntry& a, const ListEntry& b) { return a.neighbor < b.neighbor; });
    for (auto& [read, entries] : lists) {
      std::sort(entries.begin(), entries.end(),
                [](const ListEntry& a, const ListEntry& b) { return a.neighbor < b.neighbor; });
      expected.push_back({read, entries});
    }
  }
};

template <ListLayout L>
std::string written(const Pairs& pairs, unsigned threads, uint32_t readsPerPiece) {
  // The kept rows in the file's entry layout, as the scan holds them.
  std::vector<std::string> rows;
  for (const auto& row : pairs.kept) {
    const std::string file = L == ListLayout::Wide ? wideListFileBytes({{0, row}}) : listFileBytes({{0, row}});
    const size_t skip = (L == ListLayout::Wide ? kWideFileHeaderSize : 0) + kListHeaderSize;
    rows.push_back(row.empty() ? std::string() : file.substr(skip));
  }
  TempDir dir;
  NeighborSetDumper out((dir.path() + "/").c_str(), "out", L);
  writeMirroredLists<L>(
      pairs.first, pairs.end,
      [&](uint32_t id, uint32_t& size) {
        const std::string& row = rows[id - pairs.first];
        size = static_cast<uint32_t>(row.size() / listEntrySize(L));
        return size ? reinterpret_cast<const unsigned char*>(row.data()) : nullptr;
      },
      threads, out, readsPerPiece);
  return readBytes(dir.file("neighbors_out.list"));
}

TEST(MirroredLists, EqualTheListsOfEveryPairForAnyThreadsAndPieces) {
  struct Case {
    uint32_t seed, first, end;
  };
  for (const Case c : {Case{1, 0, 40}, Case{2, 7, 50}, Case{3, 0, 3}, Case{4, 5, 6}, Case{5, 9, 9}}) {
    const Pairs pairs(c.seed, c.first, c.end);
    const std::string classic = listFileBytes(pairs.expected);
    const std::string wide = wideListFileBytes(pairs.expected);
    for (unsigned threads : {1u, 2u, 3u, 8u, 12u})
      for (uint32_t piece : {1u, 4u, 1000u}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(threads) + " threads, pieces of " +
                     std::to_string(piece));
        EXPECT_EQ(written<ListLayout::Classic>(pairs, threads, piece), classic);
        EXPECT_EQ(written<ListLayout::Wide>(pairs, threads, piece), wide);
      }
  }
}

}  // namespace
