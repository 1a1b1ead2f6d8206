// OutputFile: nothing under the final name until commit, writes in order,
// names that cannot be created, permissions, and failed or interrupted runs.
#include "base/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/mmap_file.h"
#include "pipe_reader.h"
#include "test_support.h"

namespace {

using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::TempDir;

std::string randomBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

TEST(OutputFile, AppearsUnderItsNameOnlyAtCommit) {
  TempDir dir;
  const std::string path = dir.file("out.bin");
  // Larger than the write buffer, so part of it reaches the disk early.
  const std::string big = randomBytes(3 << 20, 1);
  std::string expected;
  {
    OutputFile out(path);
    EXPECT_EQ(out.path(), path);
    out.writeByte(0xAB);
    out.writeU32(0x01020304);
    out.writeU64(0x0102030405060708ULL);
    out.write(big.data(), big.size());
    out.write("tail", 4);
    expected = std::string("\xAB\x04\x03\x02\x01\x08\x07\x06\x05\x04\x03\x02\x01", 13) + big + "tail";
    EXPECT_EQ(out.bytesWritten(), expected.size());
    // The temporary lies in the same folder, under another name.
    std::vector<std::string> names = dir.list();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0], "out.bin");
    EXPECT_FALSE(fileExists(path));
    out.commit();
    EXPECT_TRUE(fileExists(path));
    EXPECT_THROW(out.commit(), Failure);
  }
  EXPECT_EQ(readBytes(path), expected);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, WritesOfEverySizeArriveInOrder) {
  // Small writes are copied by hand, large ones pass the buffer's end: every
  // size from nothing to past the buffer, at every place in it.
  TempDir dir;
  const std::string path = dir.file("sizes.bin");
  const std::string source = randomBytes(5 << 20, 7);
  std::string expected;
  {
    OutputFile out(path);
    size_t from = 0;
    for (size_t round = 0; expected.size() < (4u << 20); ++round) {
      const size_t n = round % 3 == 2 ? (round * 7919) % (3 << 20) : round % 41;
      out.write(source.data() + from % source.size() / 2, n);
      expected.append(source, from % source.size() / 2, n);
      from += n + 1;
    }
    out.commit();
  }
  EXPECT_TRUE(readBytes(path) == expected);
}

TEST(OutputFile, DestroyedWithoutCommitLeavesNothing) {
  for (size_t size : {size_t{0}, size_t{100}, size_t{3} << 20}) {
    TempDir dir;
    {
      OutputFile out(dir.file("out.bin"));
      const std::string data = randomBytes(size, 2);
      out.write(data.data(), data.size());
    }
    EXPECT_TRUE(dir.list().empty()) << size;
  }
}

TEST(OutputFile, EmptyFileIsCommittedEmpty) {
  TempDir dir;
  OutputFile out(dir.file("empty"));
  out.commit();
  EXPECT_EQ(readBytes(dir.file("empty")), "");
}

TEST(OutputFile, FolderThatDoesNotExistFailsAtCreation) {
  TempDir dir;
  const std::string path = dir.file("missing/out.bin");
  try {
    OutputFile out(path);
    ADD_FAILURE() << "created " << path;
  } catch (const Failure& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.rfind(path + ": ", 0), 0u) << msg;
    EXPECT_NE(msg.find("No such file or directory"), std::string::npos) << msg;
  }
  EXPECT_TRUE(dir.list().empty());
}

// A folder would fail only at the rename, and a rename onto a link that
// leads nowhere would replace the link: such names fail at creation.
TEST(OutputFile, NameTakenByAFolderASocketOrALoopOfLinksFailsAtCreation) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    void (*make)(const std::string&);
    const char* why;
  } cases[] = {
      {"folder", [](const std::string& at) { fs::create_directory(at); }, "it exists and is not a regular file"},
      {"link to a folder", [](const std::string& at) { fs::create_symlink("/", at); },
       "it exists and is not a regular file"},
      {"socket",
       [](const std::string& at) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         ASSERT_LT(at.size(), sizeof addr.sun_path);
         std::memcpy(addr.sun_path, at.c_str(), at.size() + 1);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
       },
       "it exists and is not a regular file"},
      {"loop of links",
       [](const std::string& at) {
         fs::create_symlink(at + ".loop", at);
         fs::create_symlink(at, at + ".loop");
       },
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("out.bin");
    c.make(path);
    const fs::file_type kind = fs::symlink_status(path).type();
    const std::vector<std::string> before = dir.list();
    try {
      OutputFile out(path);
      out.commit();
      ADD_FAILURE() << "created " << path;
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()), path + ": cannot create output file: " + c.why);
    }
    EXPECT_EQ(dir.list(), before);
    EXPECT_EQ(fs::symlink_status(path).type(), kind);
  }
}

// A named pipe, or a link to one, is written into as it is: the reader on
// the other end gets every byte, and the name stays what it was.
TEST(OutputFile, PipesAreWrittenStraightThrough) {
  namespace fs = std::filesystem;
  const std::string big = randomBytes(3 << 20, 7);  // more than the buffer and the pipe hold
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it names
  } cases[] = {
      {"named pipe", {}},
      {"link to a named pipe", {{"out.bin", "pipe"}}},
      {"link to a link to a named pipe", {{"out.bin", "hop"}, {"hop", "pipe"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("out.bin");
    testing_support::PipeReader reader(c.links.empty() ? path : dir.file("pipe"));
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir.file(name));
    const std::vector<std::string> before = dir.list();
    const fs::file_type kind = fs::symlink_status(path).type();
    try {
      OutputFile out(path);
      out.write("head", 4);
      out.write(big.data(), big.size());
      out.writeU32(0x01020304);
      EXPECT_EQ(dir.list(), before) << "no temporary beside a pipe";
      out.commit();
    } catch (const Failure& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_TRUE(reader.take() == "head" + big + "\x04\x03\x02\x01") << "the pipe got other bytes";
    EXPECT_EQ(dir.list(), before);
    EXPECT_EQ(fs::symlink_status(path).type(), kind);
  }
}

// A link to a device is written through, the link kept: /dev/null takes
// everything, a full device fails the write.
TEST(OutputFile, ALinkToADeviceIsWrittenThroughAndStays) {
  namespace fs = std::filesystem;
  const std::string big = randomBytes(3 << 20, 8);
  for (const char* device : {"/dev/null", "/dev/full"}) {
    if (!fileExists(device)) continue;
    SCOPED_TRACE(device);
    TempDir dir;
    const std::string path = dir.file("out.bin");
    fs::create_symlink(device, path);
    std::string failure;
    try {
      OutputFile out(path);
      out.write(big.data(), big.size());
      out.commit();
    } catch (const Failure& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, device == std::string("/dev/full") ? path + ": write failed: No space left on device" : "");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.bin"});
    EXPECT_TRUE(fs::is_symlink(path));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(path, ec), device);
  }
}

// An output whose header is filled in last cannot go down a pipe: refused
// before anything is written. A device that can seek takes it.
TEST(OutputFile, AnOutputWrittenAgainIsRefusedByAPipe) {
  TempDir dir;
  const std::string path = dir.file("out.bin");
  testing_support::PipeReader reader(path);
  try {
    OutputFile out(path, OutputFile::Writes::WithOverwrite);
    ADD_FAILURE() << "opened " << path;
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()), path + ": cannot create output file: a pipe or a terminal cannot take it "
                                            "(bytes written first are filled in at the end)");
  }
  EXPECT_EQ(reader.take(), "");
  if (!fileExists("/dev/null")) return;
  std::filesystem::create_symlink("/dev/null", dir.file("null"));
  OutputFile null(dir.file("null"), OutputFile::Writes::WithOverwrite);
  null.writeU32(0);
  null.overwrite(0, "HEAD", 4);
  null.commit();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("null")));
}

// A link to a file (or to a name no file has yet) stays a link: the
// temporary lies beside the file it leads to and replaces that file.
TEST(OutputFile, ALinkToAFileStaysAndTheFileItNamesIsReplaced) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directory(dir.file("real"));
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it names
    const char* file;  // in real/
  } cases[] = {
      {"relative link", {{"out", "real/target"}}, "target"},
      {"absolute link", {{"abs", dir.file("real/target")}}, "target"},
      {"link to a link", {{"chain", "out"}}, "target"},
      {"link in a folder to a name beside it", {{"real/inner", "target"}}, "target"},
      {"link to a file not there yet", {{"new", "real/absent"}}, "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::writeBytes(dir.file("real/target"), "old");
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir.file(name));
    const std::string path = dir.file(c.links[0].first);
    const std::string text = std::string("new by ") + c.name;
    const std::vector<std::string> top = dir.list();
    OutputFile out(path);
    out.write(text.data(), text.size());
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir.file("real")))
      if (e.path().filename().string().find(".tmp.") != std::string::npos) beside.push_back(e.path().string());
    EXPECT_EQ(beside.size(), 1u) << "the temporary lies beside the file";
    out.commit();
    EXPECT_EQ(readBytes(dir.file(std::string("real/") + c.file)), text);
    EXPECT_EQ(dir.list(), top);
    EXPECT_TRUE(fs::is_symlink(path));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(path, ec), c.links[0].second);
    ::unlink(dir.file("real/absent").c_str());
  }
}

TEST(OutputFile, PermissionsAreThoseOfAPlainFileUnderTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    TempDir dir;
    mode_t old = ::umask(mask);
    FILE* plain = std::fopen(dir.file("plain").c_str(), "wb");
    ASSERT_NE(plain, nullptr);
    std::fclose(plain);
    OutputFile out(dir.file("out"));
    out.commit();
    ::umask(old);
    struct stat a, b;
    ASSERT_EQ(::stat(dir.file("plain").c_str(), &a), 0);
    ASSERT_EQ(::stat(dir.file("out").c_str(), &b), 0);
    EXPECT_EQ(b.st_mode & 07777, a.st_mode & 07777) << std::oct << mask;
    EXPECT_EQ(b.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
  }
}

TEST(OutputFile, OutputNamedLikeAnInputReplacesItOnlyAtCommit) {
  TempDir dir;
  const std::string path = dir.file("data");
  testing_support::writeBytes(path, "the input");
  MMAP input(path.c_str());
  OutputFile out(path);
  out.write("new", 3);
  const std::string big = randomBytes(2 << 20, 3);
  out.write(big.data(), big.size());
  EXPECT_EQ(readBytes(path), "the input");
  out.commit();
  EXPECT_EQ(readBytes(path), "new" + big);
  // The mapping made before still reads the old content.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(input.bytes()), input.size()), "the input");
}

TEST(OutputFile, OverwriteFillsInEarlierBytes) {
  TempDir dir;
  const std::string big = randomBytes((1 << 20) + 17, 4);
  OutputFile out(dir.file("o"));
  out.writeU32(0);
  out.write(big.data(), big.size());
  out.writeU32(0);
  const uint64_t end = out.bytesWritten();
  const char header[] = {'H', 'E', 'A', 'D'};
  out.overwrite(0, header, 4);
  out.overwrite(end - 4, "TAIL", 4);
  EXPECT_THROW(out.overwrite(end - 2, "XXXX", 4), Failure);
  out.write("!", 1);
  out.commit();
  EXPECT_EQ(readBytes(dir.file("o")), "HEAD" + big + "TAIL!");
}

TEST(OutputFile, OutputNameJoinsItsParts) {
  EXPECT_EQ(outputName("out/", "neighbors_", "7", ".list"), "out/neighbors_7.list");
  EXPECT_EQ(outputName("run1.", "", "merged", ".index"), "run1.merged.index");
  EXPECT_EQ(outputName(nullptr, "neighbors_", nullptr, ".list"), "neighbors_.list");
}

// In a forked child: writes `size` bytes under a file-size limit of 4096
// bytes and exits 0 when the failure was reported and nothing was left.
void writePastSizeLimit(const std::string& folder, size_t size) {
  struct rlimit limit = {4096, 4096};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
  const std::string path = folder + "/out.bin";
  try {
    OutputFile out(path);
    const std::string data = randomBytes(size, 5);
    out.write(data.data(), data.size());
    out.commit();
    std::fprintf(stderr, "no failure\n");
    std::_Exit(1);
  } catch (const Failure& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  std::fflush(stderr);
  std::error_code ec;
  bool empty = std::filesystem::is_empty(folder, ec);
  std::_Exit(empty && !ec ? 0 : 3);
}

TEST(OutputFileDeathTest, WritePastTheFileSizeLimitIsReported) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The first fails when the file is committed, the second while writing.
  for (size_t size : {size_t{10000}, size_t{3} << 20}) {
    TempDir dir;
    EXPECT_EXIT(writePastSizeLimit(dir.path(), size), testing::ExitedWithCode(0),
                "out\\.bin: write failed: File too large")
        << size;
    EXPECT_TRUE(dir.list().empty());
  }
}

// In a forked child: one committed output, one still being written when
// the signal arrives.
void interruptedRun(const std::string& folder, int sig) {
  OutputFile out(folder + "/out.bin");
  out.write("done", 4);
  out.commit();
  OutputFile second(folder + "/second.bin");
  second.write("partial", 7);
  std::raise(sig);
  std::_Exit(0);
}

TEST(OutputFileDeathTest, InterruptedRunLeavesNoTemporary) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    EXPECT_EXIT(interruptedRun(dir.path(), sig), testing::KilledBySignal(sig), "") << sig;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.bin"}) << sig;
  }
}

}  // namespace
