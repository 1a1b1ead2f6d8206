/*
 * Checks the writer and the reader of a names file, a text with one read name a line in read id
 * order. The writer gathers names through add; write puts the asked number of copies into the file
 * and returns the text of one copy, and the file appears under its final name after commit. The
 * reader takes the path, the expected number of reads and the read file's name for its messages,
 * and throws a Failure when lines and reads disagree or a name holds a tab. Each test works in a
 * temporary directory.
 */
#include "reads/names_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace {

using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

// Runs add, write and commit in the order the writer needs and returns the committed file's bytes;
// `once`, if given, receives the text of one copy.
std::string writeNames(const TempDir& dir, const std::vector<std::string>& names, int copies,
                       std::string* once = nullptr) {
  NamesFileWriter w(dir.file("reads.names"));
  for (const std::string& n : names) w.add(n);
  const std::string_view text = w.write(copies);
  // Copied while the writer still lives, since a string_view owns no characters.
  if (once) *once = std::string(text);
  w.commit();
  return readBytes(dir.file("reads.names"));
}

// An empty result means the file was accepted; exceptions other than Failure pass through and fail
// the test.
std::string failureOf(const std::string& path, unsigned long long nRead) {
  try {
    ReadNames names(path.c_str(), nRead, "reads.bin");
  } catch (const Failure& e) {
    return e.what();
  }
  return "";
}

TEST(NamesFileWriter, OneNameALineInOrder) {
  TempDir dir;
  std::string once;
  EXPECT_EQ(writeNames(dir, {"r1", "", "r/3"}, 1, &once), "r1\n\nr/3\n");
  EXPECT_EQ(once, "r1\n\nr/3\n");
}

TEST(NamesFileWriter, ComplementsRepeatTheNamesInOrder) {
  TempDir dir;
  std::string once;
  EXPECT_EQ(writeNames(dir, {"a", "b"}, 2, &once), "a\nb\na\nb\n");
  EXPECT_EQ(once, "a\nb\n");
}

TEST(NamesFileWriter, NoNamesGiveAnEmptyFile) {
  TempDir dir;
  // Starts non-empty, so the check below shows that write's empty result was really assigned.
  std::string once = "x";
  EXPECT_EQ(writeNames(dir, {}, 2, &once), "");
  EXPECT_EQ(once, "");
}

TEST(NamesFileWriter, NothingUnderTheFinalNameBeforeCommit) {
  TempDir dir;
  {
    NamesFileWriter w(dir.file("reads.names"));
    w.add("a");
    w.write(1);
  }
  // The writer's destructor has run without a commit: neither the final file nor a temporary one
  // may stay behind.
  EXPECT_FALSE(testing_support::fileExists(dir.file("reads.names")));
  EXPECT_TRUE(dir.list().empty());
}

TEST(NamesFileWriter, MatesNamedAlikeGetTheirSuffixesInEveryCopy) {
  TempDir dir;
  NamesFileWriter w(dir.file("reads.names"));
  // In halves, name i pairs with name i + 3: the two x get /1 and /2, while y/1 and y/2 differ
  // already, so one pair is renamed.
  for (const char* n : {"x", "y/1", "z", "x", "y/2", "w"}) w.add(n);
  EXPECT_EQ(w.text(), "x\ny/1\nz\nx\ny/2\nw\n");
  // The complements' copy says the same; the pair z, w is no pair of names.
  EXPECT_EQ(w.write(2, MateLayout::Halves), "x/1\ny/1\nz\nx/2\ny/2\nw\n");
  EXPECT_EQ(w.renamedPairs(), 1u);
  w.commit();
  EXPECT_EQ(readBytes(dir.file("reads.names")), "x/1\ny/1\nz\nx/2\ny/2\nw\nx/1\ny/1\nz\nx/2\ny/2\nw\n");
}

TEST(ReadNames, WrittenNamesReadBack) {
  TempDir dir;
  writeNames(dir, {"first", "", "third"}, 2);
  // Three names in two copies make six lines, so id 3 is "first" again.
  ReadNames names(dir.file("reads.names").c_str(), 6, "reads.bin");
  const std::vector<std::string> want{"first", "", "third", "first", "", "third"};
  for (uint32_t i = 0; i < want.size(); ++i) EXPECT_EQ(names.name(i), want[i]) << i;
}

TEST(ReadNames, LineEndsAndALastLineWithoutNewline) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"CR LF line ends", "a\r\nb\r\n", {"a", "b"}},
      {"no newline after the last name", "a\nb", {"a", "b"}},
      {"a lone CR is part of no name", "\r\nb", {"", "b"}},
      {"a CR inside a name stays", "a\rb\n", {"a\rb"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeBytes(dir.file("n"), c.text);
    // The number of wanted names serves as the read count, so a miscounted last line would already
    // throw here.
    ReadNames names(dir.file("n").c_str(), c.names.size(), "reads.bin");
    for (uint32_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(names.name(i), c.names[i]) << c.what << ", line " << i + 1;
  }
}

TEST(ReadNames, LineCountOtherThanTheReadCountIsRefused) {
  TempDir dir;
  writeBytes(dir.file("n"), "a\nb\n");
  const std::string path = dir.file("n");
  EXPECT_EQ(failureOf(path, 3), path + ": names file has 2 lines, but the read file reads.bin has 3 "
                                       "reads (one name a line, in read id order)");
  EXPECT_EQ(failureOf(path, 1), path + ": names file has 2 lines, but the read file reads.bin has 1 "
                                       "reads (one name a line, in read id order)");
  EXPECT_EQ(failureOf(path, 2), "");
}

TEST(ReadNames, EmptyFileHoldsNoRead) {
  TempDir dir;
  writeBytes(dir.file("n"), "");
  EXPECT_EQ(failureOf(dir.file("n"), 0), "");
  EXPECT_NE(failureOf(dir.file("n"), 1).find("names file has 0 lines"), std::string::npos);
}

TEST(ReadNames, TabInANameIsRefusedWithItsLine) {
  TempDir dir;
  writeBytes(dir.file("n"), "a\nb\tc\n");
  EXPECT_EQ(failureOf(dir.file("n"), 2), dir.file("n") + ": line 2 holds a tab, which would split the name column");
}

TEST(ReadNames, MissingFileIsAnOpenErrorNamingIt) {
  TempDir dir;
  try {
    ReadNames names(dir.file("absent").c_str(), 1, "reads.bin");
    FAIL() << "a missing names file was read";
  } catch (const OpenError& e) {
    EXPECT_EQ(e.path, dir.file("absent"));
  }
}

}  // namespace
