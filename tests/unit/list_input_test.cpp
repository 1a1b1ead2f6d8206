// ListInput: a list file opened for its readers, why one is not, the size
// a count may not overrun, and the stream closed with the object.
#include "lists/list_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::writeBytes;

TEST(ListInput, WhatCannotBeOpenedIsClosedWithItsReason) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string path;
    bool null;
    int error;
  };
  const Case cases[] = {
      {"missing", dir.file("none.nbr"), false, ENOENT},
      {"a folder", dir.path(), false, EISDIR},
      {"no name", "", true, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListInput in(c.null ? nullptr : c.path.c_str());
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.file(), nullptr);
    EXPECT_EQ(in.openError(), c.error);
    EXPECT_EQ(in.path(), c.path);
    EXPECT_FALSE(in.runsPastEnd(0, 1));
  }
}

TEST(ListInput, ACountRunsPastTheEndOfARegularFileOnly) {
  TempDir dir;
  const std::string path = dir.file("a.nbr");
  writeBytes(path, std::string(20, 'x'));
  const ListInput in(path.c_str());
  ASSERT_TRUE(in.isOpen());
  EXPECT_EQ(in.openError(), 0);
  EXPECT_EQ(in.path(), path);
  EXPECT_EQ(in.size(), 20u);
  struct Case {
    uint64_t at, n;
    bool past;
  };
  const Case cases[] = {
      {0, 20, false}, {0, 21, true},  {8, 12, false}, {8, 13, true},
      {20, 0, false}, {20, 1, true},  {25, 0, false}, {25, 1, true},
      {0, UINT64_MAX, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(in.runsPastEnd(c.at, c.n), c.past) << c.n << " bytes at " << c.at;

  // A device is read as a stream: its size is not known, and nothing runs
  // past it.
  const ListInput device("/dev/null");
  ASSERT_TRUE(device.isOpen());
  EXPECT_EQ(device.size(), 0u);
  EXPECT_FALSE(device.runsPastEnd(0, UINT64_MAX));
}

TEST(ListInput, TheStreamIsClosedWithTheObject) {
  TempDir dir;
  const std::string path = dir.file("a.nbr");
  writeBytes(path, "");
  int fd;
  {
    const ListInput in(path.c_str());
    ASSERT_TRUE(in.isOpen());
    fd = fileno(in.file());
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  errno = 0;
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
