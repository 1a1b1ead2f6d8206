// The mapped file: access up to its last byte, reports of access past the
// end, empty files, and inputs that cannot be mapped.
#include "base/mmap_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/failure.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::writeBytes;

// Listing the directory opens a descriptor of its own, which is counted too. It adds the same to
// each call, so only differences between two calls mean anything.
size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::string outOfBounds(unsigned long long pos, unsigned long long flen) {
  return "Out of MMAP bounds.\npos: " + std::to_string(pos) + "\nflen: " + std::to_string(flen) + "\n";
}

TEST(MMAP, ByteAccessUpToTheLastByte) {
  TempDir dir;
  writeBytes(dir.file("f"), "abcdef");
  MMAP m(dir.file("f").c_str());
  EXPECT_EQ(m.size(), 6u);
  EXPECT_EQ(m.path(), dir.file("f"));
  testing::internal::CaptureStderr();
  // Stderr is captured around both accesses, since a wrong bounds check could still return a
  // usable pointer and only betray itself by a report.
  const char* first = static_cast<const char*>(m[0]);
  const char* last = static_cast<const char*>(m[5]);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(*first, 'a');
  EXPECT_EQ(*last, 'f');
  EXPECT_EQ(last - first, 5);
  EXPECT_EQ(static_cast<const void*>(m.bytes()), m[0]);
}

TEST(MMAP, AccessAtOrPastTheEndReportsThreeLinesAndGivesNull) {
  TempDir dir;
  writeBytes(dir.file("f"), "abcdef");
  MMAP m(dir.file("f").c_str());
  // The first position past the end, the next one, one far beyond, and the largest value there is.
  for (unsigned long long pos : {6ULL, 7ULL, 1ULL << 40, ~0ULL}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(m[pos], nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), outOfBounds(pos, 6)) << pos;
  }
}

TEST(MMAP, RangeAccessNeedsEveryByteInside) {
  TempDir dir;
  writeBytes(dir.file("f"), "abcdef");
  MMAP m(dir.file("f").c_str());
  testing::internal::CaptureStderr();
  const unsigned char* p = m.at(2, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "cdef");

  // The report names the first byte outside the file.
  const struct {
    // The range 3+4 needs bytes 3 to 6, and 6 is the first one missing. A start already outside is
    // reported as it is, like 9. In the last two cases pos + n overflows, 5 + ~0 to 4, so a check
    // on that sum would wrongly accept them.
    unsigned long long pos, n, reported;
  } cases[] = {{3, 4, 6}, {6, 1, 6}, {9, 1, 9}, {5, ~0ULL, 6}, {~0ULL, 2, ~0ULL}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.at(c.pos, c.n), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), outOfBounds(c.reported, 6)) << c.pos << "+" << c.n;
  }
}

TEST(MMAP, EmptyFileIsAnEmptyMapping) {
  TempDir dir;
  writeBytes(dir.file("empty"), "");
  size_t before = openDescriptors();
  {
    MMAP m(dir.file("empty").c_str());
    EXPECT_EQ(m.size(), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m[0], nullptr);
    // Even a range of zero bytes is refused here, because position 0 is already the end of an
    // empty file.
    EXPECT_EQ(m.at(0, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), outOfBounds(0, 0) + outOfBounds(0, 0));
  }
  // Checked after the inner scope, once the mapping has been destroyed.
  EXPECT_EQ(openDescriptors(), before);
}

TEST(MMAP, InputsThatCannotBeMappedRaiseTheFixedMessage) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  // Opening a pipe would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  const struct {
    std::string path;
    int error;  // 0: not a regular file
  } cases[] = {
      {dir.file("missing"), ENOENT},
      {dir.file("missing/deeper"), ENOENT},
      {dir.file("folder"), EISDIR},
      {dir.file("pipe"), 0},
  };
  size_t before = openDescriptors();
  for (const auto& c : cases) {
    try {
      MMAP m(c.path.c_str());
      ADD_FAILURE() << c.path << " was mapped";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Could not open file for memory map.") << c.path;
      // The error is caught as std::runtime_error and must also be an OpenError, which carries the
      // path and the error number that the fixed message leaves out.
      const auto* open = dynamic_cast<const OpenError*>(&e);
      ASSERT_NE(open, nullptr) << c.path;
      EXPECT_EQ(open->path, c.path);
      EXPECT_EQ(open->error, c.error) << c.path;
    }
    // No destructor runs for an object whose constructor throws, so the constructor itself has to
    // close whatever it opened before failing.
    EXPECT_EQ(openDescriptors(), before) << c.path;
  }
}

}  // namespace
