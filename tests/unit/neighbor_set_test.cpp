// NeighborSet and its dumper: the list file records they write, in read id
// order, and the output names.
#include "lists/neighbor_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "lists/neighbor_list_file.h"
#include "test_support.h"

namespace {

using testing_support::ListEntry;
using testing_support::ListRecord;
using testing_support::parseListFile;
using testing_support::readBytes;
using testing_support::TempDir;

// The loop variable is unsigned so that a byte such as 0xFB gives the indexes 15 and 11; as a
// negative char, c >> 4 would index before the table. The space goes in front of each byte but the
// first, so none trails.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Both bounds of the first range must not exceed those of the second, and the message must name
// the broken condition. The row 7 9 6 8 breaks both and expects the st1 one. 0xFFFFFFFF against 0
// is refused only because the bounds are unsigned: as a signed -1 it would pass.
TEST(NeighborSet, RangePreconditions) {
  const struct {
    unsigned st1, ed1, st2, ed2;
    const char* failed;  // null when the ranges are accepted
  } cases[] = {
      {0, 10, 0, 10, nullptr},     {0, 10, 5, 20, nullptr},       {0, 0, 0, 0, nullptr},
      {5, 10, 3, 10, "st1 <= st2"}, {0, 10, 0, 9, "ed1 <= ed2"},  {0xFFFFFFFFu, 1, 0, 1, "st1 <= st2"},
      {7, 9, 6, 8, "st1 <= st2"},
  };
  for (const auto& c : cases) {
    try {
      NeighborSet set(c.st1, c.ed1, c.st2, c.ed2);
      // Reached only when the constructor did not throw, so a row that names a condition fails
      // here.
      EXPECT_EQ(c.failed, nullptr) << "accepted " << c.st1 << " " << c.ed1 << " " << c.st2 << " " << c.ed2;
      EXPECT_EQ(set.st1, c.st1);
      EXPECT_EQ(set.ed1, c.ed1);
      EXPECT_EQ(set.st2, c.st2);
      EXPECT_EQ(set.ed2, c.ed2);
      EXPECT_TRUE(set.getData().empty());
    } catch (const Failure& e) {
      // Must be an ASSERT: going on with a null c.failed would hand a null pointer to find below.
      ASSERT_NE(c.failed, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.failed), std::string::npos) << e.what();
    }
  }
}

// The class constant is the list format's neighbor cap, which the scans use;
// its value and type are fixed.
TEST(NeighborSet, MaxNNeighborsIsTheListFormatsCap) {
  // decltype of the bare member name gives its declared type, const included, so dropping the
  // const fails the build.
  static_assert(std::is_same_v<decltype(NeighborSet::MaxNNeighbors), const uint32_t>);
  EXPECT_EQ(NeighborSet::MaxNNeighbors, 1000u);
  EXPECT_EQ(kMaxNeighbors, NeighborSet::MaxNNeighbors);
}

// A record is a header of two 4-byte little-endian numbers, the read id and the entry count, then
// 6 bytes per entry: 8 + 3 * 6 = 26.
TEST(NeighborSet, ReadWithThreeNeighborsIsA26ByteRecord) {
  TempDir dir;
  NeighborSet set(0, 10, 0, 10);
  NeighborMap& m = set.getData()[7];
  // Inserted out of order; written in ascending neighbor id.
  m[9] = NeighborInfo(-5, 2);
  m[2] = NeighborInfo(0, 0);
  // Four different bytes make the byte order visible (04 03 02 01), and 127 is the most a signed
  // byte holds. The offset -5 above comes out as FB.
  m[0x01020304] = NeighborInfo(127, 127);
  set.dump((dir.path() + "/").c_str(), "x");
  EXPECT_EQ(hex(readBytes(dir.file("neighbors_x.list"))),
            "07 00 00 00 03 00 00 00 "
            "02 00 00 00 00 00 "
            "09 00 00 00 FB 02 "
            "04 03 02 01 7F 7F");
}

// Five reads are touched but three records are expected, since 5 and 9 have empty maps. Read
// 0xFFFFFFFF must come last, which holds only if ids are compared as unsigned.
TEST(NeighborSet, ReadsAreWrittenInAscendingIdAndEmptyMapsSkipped) {
  TempDir dir;
  NeighborSet set(0, 100, 0, 100);
  auto& data = set.getData();
  data[42][3] = NeighborInfo(-128, 0);
  data[5];  // a read without neighbors
  data[0xFFFFFFFF][0] = NeighborInfo(1, 1);
  data[1][50] = NeighborInfo(4, 2);
  data[1][7] = NeighborInfo(-4, 2);
  data[9];
  // The prefix is put straight before "neighbors_", so "p." becomes part of the file name; a
  // folder needs its own trailing slash.
  set.dump((dir.path() + "/p.").c_str(), "s");
  std::vector<ListRecord> records = parseListFile(readBytes(dir.file("p.neighbors_s.list")));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].read, 1u);
  ASSERT_EQ(records[0].entries.size(), 2u);
  EXPECT_EQ(records[0].entries[0].neighbor, 7u);
  EXPECT_EQ(records[0].entries[0].offset, -4);
  EXPECT_EQ(records[0].entries[1].neighbor, 50u);
  EXPECT_EQ(records[0].entries[1].offset, 4);
  EXPECT_EQ(records[0].entries[1].nerr, 2);
  EXPECT_EQ(records[1].read, 42u);
  EXPECT_EQ(records[1].entries[0].offset, -128);
  EXPECT_EQ(records[2].read, 0xFFFFFFFFu);
  // The final file is the only one left in the folder, so no working file outlives dump.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"p.neighbors_s.list"});
}

TEST(NeighborSet, SetWithoutNeighborsWritesAnEmptyFile) {
  for (bool withEmptyMaps : {false, true}) {
    // A new folder for each round, so that the second cannot pass on the first one's file.
    TempDir dir;
    NeighborSet set(0, 3, 0, 3);
    if (withEmptyMaps) {
      set.getData()[0];
      set.getData()[2];
    }
    set.dump((dir.path() + "/").c_str(), "0");
    ASSERT_TRUE(testing_support::fileExists(dir.file("neighbors_0.list")));
    EXPECT_EQ(readBytes(dir.file("neighbors_0.list")), "");
  }
}

TEST(NeighborSet, NameJoinsPrefixAndSuffixAndReplacesAnExistingFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  const std::string listPath = dir.file("out/neighbors_7.list");
  // Longer than the new content: what is left must not show through.
  testing_support::writeBytes(listPath, std::string(100, 'z'));
  NeighborSet set(0, 1, 0, 1);
  set.getData()[0][1] = NeighborInfo(1, 0);
  set.dump(dir.file("out/").c_str(), "7");
  // One record with one entry: 8 + 6 bytes, out of the 100 that were there before.
  EXPECT_EQ(readBytes(listPath).size(), 14u);
  EXPECT_EQ(parseListFile(readBytes(listPath)).size(), 1u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("out"))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"neighbors_7.list"});
}

// The dumper keeps the order of the calls and merges nothing. Only the entries inside one map are
// sorted, so 2 precedes 8 in the record of read 3.
TEST(NeighborSetDumper, WritesRecordsAsGivenAndNothingForEmptyMaps) {
  TempDir dir;
  const std::string prefix = dir.path() + "/";
  {
    NeighborSetDumper dumper(prefix.c_str(), "m");
    // path() gives the final name even while the file does not exist under it yet.
    EXPECT_EQ(dumper.path(), dir.file("neighbors_m.list"));
    dumper.dump(3, NeighborMap{});
    NeighborMap m{{8, NeighborInfo(-1, 0)}, {2, NeighborInfo(1, 1)}};
    dumper.dump(3, m);
    dumper.dump(4, NeighborMap{});
    // Two entries already in file layout: neighbor 5 with offset 0xF9 (-7) and 3 mismatches, then
    // neighbor 6 with 7 and 0. They follow the header unchanged.
    const unsigned char entries[] = {5, 0, 0, 0, 0xF9, 3, 6, 0, 0, 0, 7, 0};
    dumper.dumpEntries(9, entries, 2);
    dumper.dumpEntries(10, entries, 0);
    dumper.close();
  }
  EXPECT_EQ(hex(readBytes(dir.file("neighbors_m.list"))),
            "03 00 00 00 02 00 00 00 02 00 00 00 01 01 08 00 00 00 FF 00 "
            "09 00 00 00 02 00 00 00 05 00 00 00 F9 03 06 00 00 00 07 00");
}

TEST(NeighborSetDumper, ARecordLongerThanOneWriteBlockStaysWhole) {
  TempDir dir;
  NeighborMap m;
  // Offsets run from -100 to 99 and counts from 0 to 6, so each fits its signed byte.
  for (uint32_t id = 0; id < 700; ++id) m[3 * id] = NeighborInfo(static_cast<int>(id % 200) - 100, static_cast<int>(id % 7));
  {
    NeighborSetDumper dumper((dir.path() + "/").c_str(), "big");
    dumper.dump(1, m);
    dumper.dump(2, NeighborMap{{4, NeighborInfo(2, 1)}});
    dumper.close();
  }
  const std::string file = readBytes(dir.file("neighbors_big.list"));
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  // 8 + 4200 + 14 = 4222 bytes. This must stop the test on a short file, because the loads below
  // index up to that size.
  ASSERT_EQ(file.size(), 8 + 6 * 700 + 8 + 6u);
  size_t at = 8;
  for (const auto& [id, info] : m) {
    EXPECT_EQ(load_u32(bytes + at), id);
    EXPECT_EQ(static_cast<int8_t>(bytes[at + 4]), info.offset);
    EXPECT_EQ(static_cast<int8_t>(bytes[at + 5]), info.nerr);
    at += 6;
  }
  // The loop has left at on 4208, the header of the second record, which shows that no byte was
  // lost or added between the two.
  EXPECT_EQ(load_u32(bytes + at), 2u);
  EXPECT_EQ(load_u32(bytes + at + 4), 1u);
}

// Only close() gives the file its final name; a dumper destroyed without it, as when an exception
// unwinds, removes what it wrote.
TEST(NeighborSetDumper, NothingUnderTheFinalNameWithoutClose) {
  TempDir dir;
  {
    NeighborSetDumper dumper((dir.path() + "/").c_str(), "1");
    dumper.dump(0, NeighborMap{{1, NeighborInfo(0, 0)}});
    EXPECT_FALSE(testing_support::fileExists(dir.file("neighbors_1.list")));
  }
  // The partial file is gone too.
  EXPECT_TRUE(dir.list().empty());
}

TEST(NeighborSetDumper, OutputThatCannotBeCreatedIsReportedAtOnce) {
  TempDir dir;
  const std::string prefix = dir.file("no/such/folder/");
  try {
    NeighborSetDumper dumper(prefix.c_str(), "1");
    ADD_FAILURE() << "created in a missing folder";
  } catch (const Failure& e) {
    // rfind with position 0 tests for a prefix: the message has to begin with the full output
    // path.
    EXPECT_EQ(std::string(e.what()).rfind(prefix + "neighbors_1.list: ", 0), 0u) << e.what();
  }
  NeighborSet set(0, 1, 0, 1);
  EXPECT_THROW(set.dump(prefix.c_str(), "1"), Failure);
  EXPECT_TRUE(dir.list().empty());
}

}  // namespace
