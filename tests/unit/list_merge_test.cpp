/*
 * Exercises the merging of several neighbor lists into one, read by read and as a whole file. The
 * inputs are real list files written to a temporary directory, opened by loaders and handed to the
 * merger as plain pointers, so the loaders have to outlive it. Most checks compare the merged
 * entries as nested maps, while the whole-file merge is compared byte for byte. Besides plain
 * union, they pin down which alignment wins when inputs disagree, and how malformed and absent
 * files are treated.
 */
#include "lists/list_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "lists/neighbor_list_writer.h"
#include "lists/neighbor_set_loader.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// Writes records (read id -> map) as list file "neighbors_<name>.list".
std::string writeList(TempDir& dir, const char* name, const std::map<uint32_t, NeighborMap>& records) {
  NeighborSetDumper out((dir.path() + "/").c_str(), name);
  for (const auto& [read, neighbors] : records) out.dump(read, neighbors);
  out.close();
  return out.path();
}

// The merge of files for reads first..end-1, as read id -> map.
std::map<uint32_t, NeighborMap> merge(const std::vector<std::string>& files, const std::vector<int>& lengths,
                                      uint32_t first, uint32_t end) {
  // Owns the loaders, while inputs only points at them. The objects sit on the heap, so those
  // pointers stay valid when this vector grows.
  std::vector<std::unique_ptr<NeighborSetLoader>> loaders;
  std::vector<NeighborSetLoader*> inputs;
  for (const std::string& f : files) {
    loaders.push_back(std::make_unique<NeighborSetLoader>(f.c_str(), lengths.size()));
    inputs.push_back(loaders.back().get());
  }
  ListMerger merger(lengths, inputs);
  std::map<uint32_t, NeighborMap> result;
  // Reads are asked for in ascending order, the order in which the records lie in the files.
  for (uint32_t read = first; read < end; ++read) {
    const NeighborEntries merged = merger.mergeRead(read);
    for (uint32_t i = 0; i < merged.count; ++i) {
      if (i > 0) {
        // Checked before the entries go into a map, which would hide a wrong order or a repeated
        // neighbor.
        EXPECT_LT(merged.id(i - 1), merged.id(i)) << "read " << read;
      }
      // The key for a read is created here only, so a read without neighbors is absent from the
      // result rather than present with an empty map.
      result[read][merged.id(i)] = merged.info(i);
    }
  }
  return result;
}

const std::vector<int> kLengths(10, 100);

TEST(ListMerger, UnitesTheNeighborsOfEveryInput) {
  TempDir dir;
  const std::string a = writeList(dir, "a", {{1, {{2, NeighborInfo(3, 1)}, {7, NeighborInfo(-4, 0)}}},
                                             {5, {{6, NeighborInfo(0, 0)}}}});
  const std::string b = writeList(dir, "b", {{1, {{0, NeighborInfo(2, 2)}, {7, NeighborInfo(-4, 0)}, {9, NeighborInfo(1, 1)}}},
                                             {3, {{4, NeighborInfo(5, 5)}}}});
  const std::map<uint32_t, NeighborMap> expected{
      {1, {{0, NeighborInfo(2, 2)}, {2, NeighborInfo(3, 1)}, {7, NeighborInfo(-4, 0)}, {9, NeighborInfo(1, 1)}}},
      {3, {{4, NeighborInfo(5, 5)}}},
      {5, {{6, NeighborInfo(0, 0)}}}};
  // Read 1 is in both files: 2 and 7 from a, 0, 7 and 9 from b. Neighbor 7 has the same alignment
  // in both and appears once.
  EXPECT_EQ(merge({a, b}, kLengths, 0, 10), expected);
  // Only the range asked for.
  EXPECT_EQ(merge({a, b}, kLengths, 2, 4), (std::map<uint32_t, NeighborMap>{{3, {{4, NeighborInfo(5, 5)}}}}));
}

// The rate is mismatches over overlap. Against 5/100, 2/90 is lower and replaces the earlier
// entry, while 9/90 is higher and does not. 10/100 and 9/90 are both 10%, and a tie keeps the
// earlier one. With equal offsets the earlier entry stays even if the later has fewer mismatches.
TEST(ListMerger, ANeighborListedTwiceKeepsTheEarlierAlignmentUnlessAnotherOffsetIsStrictlyBetter) {
  struct Case {
    const char* name;
    NeighborInfo earlier, later, kept;
  };
  // Reads of 100 bases: offset 0 overlaps 100 bases, offset 10 overlaps 90.
  const Case cases[] = {
      {"same offset, fewer mismatches later", NeighborInfo(0, 5), NeighborInfo(0, 1), NeighborInfo(0, 5)},
      {"other offset, lower rate later", NeighborInfo(0, 5), NeighborInfo(10, 2), NeighborInfo(10, 2)},
      {"other offset, higher rate later", NeighborInfo(0, 5), NeighborInfo(10, 9), NeighborInfo(0, 5)},
      {"other offset, the same rate later", NeighborInfo(0, 10), NeighborInfo(10, 9), NeighborInfo(0, 10)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Neighbors around the contested one, so that it is met inside a run.
    const std::string a = writeList(dir, "a", {{2, {{1, NeighborInfo(0, 0)}, {4, c.earlier}, {8, NeighborInfo(1, 0)}}}});
    const std::string b = writeList(dir, "b", {{2, {{1, NeighborInfo(0, 0)}, {3, NeighborInfo(2, 0)}, {4, c.later}}}});
    const auto merged = merge({a, b}, kLengths, 0, 10);
    ASSERT_EQ(merged.size(), 1u) << c.name;
    EXPECT_EQ(merged.at(2).at(4), c.kept) << c.name;
    // Neighbors 1, 3, 4 and 8: the two shared ones, 1 and 4, are counted once.
    EXPECT_EQ(merged.at(2).size(), 4u) << c.name;
    // A file given twice changes nothing.
    EXPECT_EQ(merge({a, a, b}, kLengths, 0, 10), merged) << c.name;
  }
}

TEST(ListMerger, AMalformedEntryNamesItsFileAndAMissingFileAddsNothing) {
  TempDir dir;
  const std::string good = writeList(dir, "good", {{1, {{2, NeighborInfo(0, 1)}}}});
  // A count of -1 stands for no mismatch count; the dumper writes it, and the merge is what
  // refuses it.
  const std::string bad = writeList(dir, "bad", {{1, {{2, NeighborInfo(0, -1)}}}});
  try {
    merge({good, bad}, kLengths, 0, 10);
    ADD_FAILURE() << "merged an entry without a mismatch count";
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()), bad + ": record for read 1: neighbor 2 has no mismatch count (nerr -1)");
  }
  // The absent file comes first, so this also shows that the merge carries on to the inputs after
  // it.
  EXPECT_EQ(merge({dir.file("absent.list"), good}, kLengths, 0, 10),
            (std::map<uint32_t, NeighborMap>{{1, {{2, NeighborInfo(0, 1)}}}}));
}

TEST(MergeLists, WritesOneRecordPerReadWithNeighbors) {
  TempDir dir;
  const std::string a = writeList(dir, "a", {{0, {{1, NeighborInfo(1, 0)}}}, {4, {{3, NeighborInfo(-2, 1)}}}});
  const std::string b = writeList(dir, "b", {{0, {{2, NeighborInfo(2, 0)}}}});
  NeighborSetLoader la(a.c_str()), lb(b.c_str());
  const std::vector<NeighborSetLoader*> inputs{&la, &lb};
  {
    NeighborSetDumper out((dir.path() + "/").c_str(), "m");
    mergeLists(kLengths, inputs, 0, 10, out);
    // Closed before the file is read back, so that the comparison sees all of its bytes.
    out.close();
  }
  // The same dumper writes the expected file, so equal bytes mean one record each for reads 0 and
  // 4 and none for the other eight.
  const std::string expected = writeList(dir, "x", {{0, {{1, NeighborInfo(1, 0)}, {2, NeighborInfo(2, 0)}}},
                                                    {4, {{3, NeighborInfo(-2, 1)}}}});
  EXPECT_EQ(testing_support::readBytes(dir.file("neighbors_m.list")), testing_support::readBytes(expected));
}

}  // namespace
