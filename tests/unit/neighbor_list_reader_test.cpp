// NeighborListReader: records in file order, faults and unopened files.
#include "lists/neighbor_list_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace {

using namespace testing_support;

using Entries = std::vector<NeighborListReader::Entry>;

using Flat = std::vector<std::tuple<uint32_t, int, int>>;

// Keeps the entries in the order they were delivered, so comparing two results also checks the
// sorting.
Flat flat(const Entries& entries) {
  Flat out;
  for (const auto& e : entries) out.emplace_back(e.neighbor, e.info.get_offset(), e.info.get_nerr());
  return out;
}

TEST(NeighborListReader, ReadsRecordsInFileOrderAsTheLoaderHoldsThem) {
  TempDir dir;
  const std::string path = dir.file("in.list");
  // Record 4 lists 9 twice and out of order: read as a map would hold it.
  writeBytes(path, listFileBytes({{1, {{0, -3, 2}, {5, 127, 0}}},
                                  {4, {{9, 1, 1}, {2, -128, 127}, {9, 7, 7}, {3, 0, 0}}},
                                  {70000, {{1, 0, 0}}}}));
  NeighborListReader reader(path.c_str());
  ASSERT_TRUE(reader.isOpen());
  uint32_t id = 0;
  Entries entries;
  ASSERT_TRUE(reader.next(id, entries));
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(flat(entries), (Flat{{0, -3, 2}, {5, 127, 0}}));
  ASSERT_TRUE(reader.next(id, entries));
  EXPECT_EQ(id, 4u);
  // Sorted by neighbor id; of the two entries for 9 the first in the file, (1, 1), is kept and (7,
  // 7) dropped.
  EXPECT_EQ(flat(entries), (Flat{{2, -128, 127}, {3, 0, 0}, {9, 1, 1}}));
  ASSERT_TRUE(reader.next(id, entries));
  EXPECT_EQ(id, 70000u);
  // The end stays the end, and leaves no entries behind.
  EXPECT_FALSE(reader.next(id, entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(reader.next(id, entries));
}

TEST(NeighborListReader, ReportsFaultsAndUnopenedFiles) {
  TempDir dir;
  const std::string path = dir.file("bad.list");
  // Ids must rise, so read 2 after read 3 is a fault. A record takes 8 bytes for id and count and
  // 6 for each entry, so the second one starts at byte 14.
  writeBytes(path, listFileBytes({{3, {{1, 0, 0}}}, {2, {{1, 0, 0}}}}));
  NeighborListReader reader(path.c_str(), 10);
  uint32_t id;
  Entries entries;
  ASSERT_TRUE(reader.next(id, entries));
  try {
    // The fault surfaces when its record is reached; the good record before it has already been
    // delivered.
    reader.next(id, entries);
    ADD_FAILURE() << "a record out of order was read";
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()).rfind(path + ": record for read 2 at byte 14 is out of order", 0), 0u)
        << e.what();
  }

  // A file that cannot be opened does not throw: the reader keeps the errno value, and next
  // answers as at the end of a file.
  NeighborListReader absent(dir.file("absent").c_str());
  EXPECT_FALSE(absent.isOpen());
  EXPECT_EQ(absent.openError(), ENOENT);
  EXPECT_FALSE(absent.next(id, entries));
  // A directory counts as unopened too, although Linux lets one be opened for reading.
  NeighborListReader folder(dir.path().c_str());
  EXPECT_FALSE(folder.isOpen());
  EXPECT_EQ(folder.openError(), EISDIR);
}

}  // namespace
