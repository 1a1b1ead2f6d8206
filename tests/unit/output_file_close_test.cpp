// OutputFile::close(): complete on disk, but nothing under the final name
// until commit().
#include "base/output_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace {

using testing_support::readBytes;
using testing_support::TempDir;

TEST(OutputFileClose, NothingAppearsBeforeCommit) {
  TempDir dir;
  {
    OutputFile a(dir.file("a.bin"));
    OutputFile b(dir.file("b.bin"));
    a.write("abc", 3);
    b.writeU32(7);
    a.close();
    b.close();
    // Both closed, only temporaries exist.
    for (const std::string& name : dir.list()) EXPECT_NE(name.find(".tmp."), std::string::npos) << name;
    a.commit();
    EXPECT_EQ(readBytes(dir.file("a.bin")), "abc");
    EXPECT_EQ(dir.list().size(), 2u);
    // b goes out of scope closed but uncommitted: its temporary is removed.
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bin"}));
}

TEST(OutputFileClose, WritingAfterCloseIsAFailure) {
  TempDir dir;
  OutputFile f(dir.file("f.bin"));
  f.write("x", 1);
  f.close();
  f.write("y", 1);  // lands in the buffer of a closed file
  EXPECT_THROW(f.commit(), Failure);
  EXPECT_TRUE(dir.list().empty());
  EXPECT_THROW(f.close(), Failure);
}

}  // namespace
