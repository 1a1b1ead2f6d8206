/*
 * Checks on the real file system how a WorkFolder is made, measured and removed. The tests build
 * their folders under a fresh TempDir, write files through file() and compare what is on disk.
 * Removal happens in the destructor, so the tests of it close an inner block first and then look;
 * the path is copied out beforehand because the object is gone by then. The two constructor
 * arguments are the prefix of the name and a flag that keeps the folder.
 */
#include "run/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/failure.h"
#include "test_support.h"

namespace {

using testing_support::fileExists;
using testing_support::TempDir;
using testing_support::writeBytes;

// False for a path that does not exist as well as for a plain file, so a false result also stands
// for a folder already removed.
bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(WorkFolder, MadeUnderThePrefixWithLogsAndRemovedWithItsFiles) {
  TempDir dir;
  std::string path;
  {
    WorkFolder work(dir.file("run_"), false);
    path = work.path();
    // rfind from position 0 can match only at the front, which makes this a starts-with test; the
    // end of the name differs from run to run.
    EXPECT_EQ(path.rfind(dir.file("run_olaprun-work."), 0), 0u) << path;
    EXPECT_TRUE(isFolder(work.file("logs")));
    writeBytes(work.file("logs/a.log"), "log");
    writeBytes(work.file("reads.bin"), std::string(1000, 'x'));
  }
  EXPECT_FALSE(fileExists(path));
  EXPECT_TRUE(dir.list().empty());
}

TEST(WorkFolder, BytesCountEveryFileBelowIt) {
  TempDir dir;
  WorkFolder work(dir.file(""), false);
  // Taken before the test writes its own files, so the sums below hold whatever size the record
  // has: 100 + 23 gives the 123.
  const uint64_t record = work.bytes();  // the owner record
  writeBytes(work.file("a"), std::string(100, 'x'));
  writeBytes(work.file("logs/b.log"), std::string(23, 'x'));
  EXPECT_EQ(work.bytes(), record + 123);
  // A second name of a file takes no more space.
  ASSERT_EQ(::link(work.file("a").c_str(), work.file("a2").c_str()), 0);
  EXPECT_EQ(work.bytes(), record + 123);
}

TEST(WorkFolder, DropDeletesUnlessKept) {
  for (bool keep : {false, true}) {
    TempDir dir;
    std::string path;
    {
      WorkFolder work(dir.file(""), keep);
      path = work.path();
      writeBytes(work.file("used"), "x");
      work.drop(work.file("used"));
      EXPECT_EQ(fileExists(work.file("used")), keep) << keep;
    }
    // The flag covers the destructor as well as drop(): with keep true the folder outlives its
    // object.
    EXPECT_EQ(isFolder(path), keep) << keep;
  }
}

// The last folder of the prefix is made (and goes again while empty); one
// more missing folder above it is a failure naming both.
TEST(WorkFolder, MakesTheLastFolderOfThePrefixOnly) {
  TempDir dir;
  {
    WorkFolder work(dir.file("new/"), false);
    EXPECT_EQ(work.path().rfind(dir.file("new/olaprun-work."), 0), 0u) << work.path();
    // Goes beside the work folder, not into it, so the prefix's folder is not empty when the
    // destructor runs.
    writeBytes(dir.file("new/result"), "x");
  }
  EXPECT_TRUE(fileExists(dir.file("new/result")));  // holding a result, it stays
  {
    WorkFolder work(dir.file("empty/x_"), false);
    EXPECT_EQ(work.path().rfind(dir.file("empty/x_olaprun-work."), 0), 0u) << work.path();
  }
  EXPECT_FALSE(fileExists(dir.file("empty")));  // made for nothing, it goes
  try {
    WorkFolder work(dir.file("absent/deeper/"), false);
    FAIL() << "made a work folder two missing folders down";
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.file("absent/deeper/olaprun-work.XXXXXX: cannot create the work folder: No such file or "
                       "directory (olaprun makes the last folder of PREFIX, not the missing ones above it: ") +
                  dir.file("absent") + ")");
  }
  EXPECT_FALSE(fileExists(dir.file("absent")));
}

}  // namespace
