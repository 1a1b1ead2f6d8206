// olapdump's gzip output: a name ending in .gz (or -gzip 1) gives BGZF that
// decompresses to the plain output's bytes, in every line format and thread
// count; a failed write leaves nothing under the name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bgzf_members.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Reads of 40 to 70 bases, each with about 12 entries that overlap: a PAF
// of a few megabytes, many members and several chunks of them.
struct Inputs {
  TempDir dir;
  std::string reads = dir.file("reads.bin");
  std::string list = dir.file("in.list");
  Inputs() {
    const uint32_t n = 6000;
    writeBytes(reads, readFileBytes(randomReads(41, static_cast<int>(n), 40, 70)));
    std::mt19937 rng(42);
    std::vector<ListRecord> records;
    for (uint32_t x = 0; x < n; ++x) {
      std::set<uint32_t> ids{x};
      while (ids.size() < 12) ids.insert(static_cast<uint32_t>(rng() % n));
      ListRecord r{x, {}};
      for (uint32_t y : ids) r.entries.push_back({y, static_cast<int>(rng() % 31) - 15, static_cast<int>(rng() % 4)});
      records.push_back(r);
    }
    writeBytes(list, listFileBytes(records));
  }
  std::vector<std::string> args(const std::vector<std::string>& more) const {
    std::vector<std::string> a{"-input", list, "-read", reads};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

void expectBgzf(const std::string& gz) {
  std::string problem;
  EXPECT_FALSE(bgzfMembers(gz, &problem).empty()) << problem;
  EXPECT_TRUE(endsWithBgzfEof(gz)) << "no end-of-file member";
}

TEST(OlapdumpGzip, GzNamesDecompressToThePlainBytes) {
  const Inputs in;
  const std::string bgzip = "/usr/bin/bgzip";
  if (!fileExists(bgzip)) std::printf("bgzip -t left out: htslib's bgzip (Debian's tabix) is not installed\n");
  for (const char* format : {"paf", "tsv", "gfa", "contained"}) {
    const RunResult plain = runTool("olapdump", in.args({"-format", format}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_GT(plain.out.size(), 1000u);
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(format) + ", " + threads + " threads");
      const std::string out = in.dir.file(std::string("out.") + format + ".gz");
      const RunResult r = runTool("olapdump", in.args({"-format", format, "-threads", threads, "-o", out}));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string gz = readBytes(out);
      EXPECT_LT(gz.size(), plain.out.size() / 2);
      EXPECT_TRUE(gunzipAll(gz) == plain.out);
      expectBgzf(gz);
      // gzip itself reads it.
      const RunResult gunzip = runProcess("/bin/gzip", {"-dc", out});
      EXPECT_EQ(gunzip.status, 0) << gunzip.err;
      EXPECT_TRUE(gunzip.out == plain.out);
      if (fileExists(bgzip)) {
        const RunResult t = runProcess(bgzip, {"-t", out});
        EXPECT_EQ(t.status, 0) << t.err;
      }
      fs::remove(out);
    }
  }
}

// Standard output stays plain unless asked; -gzip says it for any name.
TEST(OlapdumpGzip, GzipWordOverridesTheName) {
  const Inputs in;
  const RunResult plain = runTool("olapdump", in.args({"-format", "paf"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const RunResult dash = runTool("olapdump", in.args({"-format", "paf", "-o", "-"}));
  EXPECT_TRUE(dash.out == plain.out);
  const RunResult gzOut = runTool("olapdump", in.args({"-format", "paf", "-gzip", "1", "-threads", "3"}));
  ASSERT_EQ(gzOut.status, 0) << gzOut.err;
  EXPECT_TRUE(gunzipAll(gzOut.out) == plain.out);
  expectBgzf(gzOut.out);
  const std::string named = in.dir.file("draft.tmp");
  ASSERT_EQ(runTool("olapdump", in.args({"-format", "paf", "-gzip", "1", "-o", named})).status, 0);
  EXPECT_TRUE(gunzipAll(readBytes(named)) == plain.out);
  const std::string gzName = in.dir.file("plain.gz");
  ASSERT_EQ(runTool("olapdump", in.args({"-format", "paf", "-gzip", "0", "-o", gzName})).status, 0);
  EXPECT_TRUE(readBytes(gzName) == plain.out);
}

// A full disk (a file-size limit here) mid-way, or at the last member:
// one line naming the file, exit 1, nothing under the name or beside it.
TEST(OlapdumpGzip, AFailedWriteLeavesNothing) {
  const Inputs in;
  const RunResult first = runTool("olapdump", in.args({"-format", "paf", "-o", in.dir.file("whole.paf.gz")}));
  ASSERT_EQ(first.status, 0) << first.err;
  const long long whole = static_cast<long long>(fs::file_size(in.dir.file("whole.paf.gz")));
  fs::remove(in.dir.file("whole.paf.gz"));
  for (long long limit : {100'000LL, whole - 10}) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::to_string(limit) + " bytes allowed, " + threads + " threads");
      TempDir outDir;
      const std::string out = outDir.file("out.paf.gz");
      RunOptions o;
      o.fileSizeLimit = limit;
      const RunResult r = runTool("olapdump", in.args({"-format", "paf", "-threads", threads, "-o", out}), o);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("olapdump: " + out + ": ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_TRUE(folderEntries(outDir.path()).empty());
    }
  }
  // Room for the compressed bytes exactly is enough: nothing else is written.
  RunOptions o;
  o.fileSizeLimit = whole;
  const std::string out = in.dir.file("exact.paf.gz");
  const RunResult r = runTool("olapdump", in.args({"-format", "paf", "-threads", "4", "-o", out}), o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(gunzipAll(readBytes(out)) == runTool("olapdump", in.args({"-format", "paf"})).out);
}

}  // namespace
