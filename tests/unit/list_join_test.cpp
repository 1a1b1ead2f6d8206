// joinLists: list pieces of consecutive read ranges joined into one file,
// and pieces that do not fit their range or come out of order refused.
#include "lists/list_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// The classic list layout has no file header, so the expected file is simply the records of both
// non-empty pieces written in one go.
TEST(JoinLists, ConcatenatesPiecesOfConsecutiveRanges) {
  TempDir dir;
  const std::vector<ListRecord> a = {{0, {{1, 5, 0}, {3, -2, 1}}}, {2, {{2, 0, 0}}}};
  const std::vector<ListRecord> c = {{7, {{0, 10, 2}}}, {9, {{1, 1, 0}, {8, -1, 0}, {9, 0, 0}}}};
  writeBytes(dir.file("a.list"), listFileBytes(a));
  writeBytes(dir.file("b.list"), "");  // a range without neighbors
  writeBytes(dir.file("c.list"), listFileBytes(c));
  {
    OutputFile out(dir.file("all.list"));
    // Each range starts where the one before it ends: 0..4, 4..6, 6..10. The 10 after the pieces
    // bounds the neighbor ids, so neighbor 9 is still valid.
    joinLists({{dir.file("a.list"), {0, 4}}, {dir.file("b.list"), {4, 6}}, {dir.file("c.list"), {6, 10}}},
              10, out);
    out.commit();
  }
  std::vector<ListRecord> all = a;
  all.insert(all.end(), c.begin(), c.end());
  EXPECT_EQ(readBytes(dir.file("all.list")), listFileBytes(all));
}

TEST(JoinLists, RefusesAPieceThatDoesNotFitItsRange) {
  const ListRecord ok = {4, {{1, 0, 0}}};
  std::string cut = listFileBytes({ok, {5, {{2, 0, 0}, {3, 1, 0}}}});
  // The second record starts at byte 14 and has two entries, so the file loses the last byte of
  // its final entry while the header still promises both.
  cut.resize(cut.size() - 1);
  std::string noNeighbor = listFileBytes({ok});
  // A bare header, read 5 with a count of 0. It starts at byte 14, after the 8-byte header and one
  // 6-byte entry of the record for read 4.
  putU32(noNeighbor, 5);
  putU32(noNeighbor, 0);
  // The bad piece covers reads 3, 4 and 5; the end, 6, is excluded. In the header case the literal
  // stops at its zero byte when it is added to a std::string, so one byte follows the first 14 and
  // the cut is reported at byte 15.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"read below the range", listFileBytes({{2, {{1, 0, 0}}}}), "record at byte 0: read 2 lies outside the piece's read range 3..6"},
      {"read at the range end", listFileBytes({ok, {6, {{1, 0, 0}}}}), "record at byte 14: read 6 lies outside"},
      {"reads out of order", listFileBytes({{5, {{1, 0, 0}}}, ok}), "record for read 4 at byte 14 is out of order: it follows read 5"},
      {"read twice", listFileBytes({ok, ok}), "record for read 4 at byte 14 is out of order: it follows read 4"},
      {"cut inside a record", cut, "record for read 5 at byte 14 is cut off at byte"},
      {"cut inside a header", listFileBytes({ok}) + "\x05\x00", "record at byte 14 is cut off at byte 15"},
      {"record without neighbors", noNeighbor, "record for read 5 at byte 14 has no neighbor"},
      {"neighbor not in the read file", listFileBytes({{4, {{1, 0, 0}, {10, 0, 0}}}}), "record for read 4 at byte 0 lists neighbor 10, which is not a read of the read file"},
      {"neighbors out of order", listFileBytes({{4, {{3, 0, 0}, {1, 0, 0}}}}), "record for read 4 at byte 0: neighbor 1 does not follow neighbor 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeBytes(dir.file("good.list"), listFileBytes({{0, {{1, 0, 0}}}}));
    writeBytes(dir.file("bad.list"), c.bytes);
    try {
      // Declared inside the try block so that the exception destroys it uncommitted before the
      // check below that no output file exists.
      OutputFile out(dir.file("all.list"));
      joinLists({{dir.file("good.list"), {0, 3}}, {dir.file("bad.list"), {3, 6}}}, 10, out);
      out.commit();
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      const std::string what = f.what();
      // rfind from position 0 matches at the start only, so the message must begin with the path
      // of the bad piece, not the good one.
      EXPECT_EQ(what.rfind(dir.file("bad.list") + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
    EXPECT_FALSE(fileExists(dir.file("all.list")));
  }
}

TEST(JoinLists, RefusesPiecesOutOfOrderAndMissingPieces) {
  TempDir dir;
  writeBytes(dir.file("a.list"), "");
  OutputFile out(dir.file("all.list"));
  // Both pieces are the same empty file, so only the order of the ranges can cause the refusal.
  EXPECT_THROW(joinLists({{dir.file("a.list"), {4, 8}}, {dir.file("a.list"), {0, 4}}}, 10, out), Failure);
  EXPECT_THROW(joinLists({{dir.file("missing.list"), {0, 4}}}, 10, out), std::runtime_error);
}

}  // namespace
