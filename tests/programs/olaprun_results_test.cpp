// Where olaprun's results land: through links to a pipe, a device, standard
// output or a file; and the names it refuses before any work: results on
// each other or on an input, folders that cannot take them, names too long.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bgzf_members.h"
#include "pipe_reader.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Reads of 100 bases from a genome of 3000, so that there are overlaps.
std::string overlappingFastq() {
  const std::string genome = randomReads(31, 1, 3000, 3000)[0];
  std::string fq;
  for (int i = 0; i < 300; ++i) {
    std::string name = "r";
    name += std::to_string(i);
    fq += fastqRecord(name, genome.substr(static_cast<size_t>(i * 29 % 2900), 100));
  }
  return fq;
}

std::vector<std::string> runArgs(const std::string& input, const std::string& fpre,
                                 const std::vector<std::string>& more = {}) {
  std::vector<std::string> a{"-input", input, "-fpre", fpre, "-j", "2", "-K", "16", "-h", "30"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The reads and the PAF of a plain run of them.
struct Reference {
  TempDir data, out;
  std::string fastq = data.file("reads.fq");
  std::string paf;
  Reference() {
    writeBytes(fastq, overlappingFastq());
    const RunResult r = runTool("olaprun", runArgs(fastq, out.path() + "/"));
    if (r.status != 0) throw std::runtime_error("olaprun fails on good reads: " + r.err);
    paf = readBytes(out.file("overlaps.paf"));
  }
};

const Reference& reference() {
  static const Reference* r = new Reference();
  return *r;
}

// -paf through a link: to a pipe, a device or standard output the PAF goes
// straight through; to a file it replaces the file. The link stays, and
// only the list and the summary are placed beside the prefix. A list named
// through a link lands on the file it names too.
TEST(OlaprunResults, ResultsThroughALinkGoWhereTheLinkLeads) {
  const Reference& ref = reference();
  ASSERT_NE(ref.paf, "");
  const struct {
    const char* what;
    std::string target;  // what out/link names; "pipe" is made in out/
    bool listLink;       // the link is the list's name, not -paf
  } cases[] = {
      {"-paf to a named pipe", "pipe", false},
      {"-paf to standard output, a file appended to", "/proc/self/fd/1", false},
      {"-paf to /dev/null", "/dev/null", false},
      {"-paf to a file in another folder", "other/old.paf", false},
      {"the list's name to a file in another folder", "other/old.list", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    const bool pipe = c.target == "pipe", toStdout = c.target == "/proc/self/fd/1";
    const std::string target = pipe || c.target[0] != '/' ? out.file(c.target) : c.target;
    const std::string link = c.listLink ? out.file("neighbors_overlaps.list") : out.file("link");
    fs::create_symlink(target, link);
    if (c.target.rfind("other/", 0) == 0) {
      fs::create_directory(out.file("other"));
      writeBytes(target, "old");
    }
    std::optional<PipeReader> reader;
    if (pipe) reader.emplace(target);
    std::string piped;
    RunOptions o;
    const std::string captured = out.file("stdout");
    int fd = -1;
    if (toStdout) {
      writeBytes(captured, "earlier\n");
      fd = ::open(captured.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      o.stdoutFd = fd;
    }
    const RunResult r =
        runTool("olaprun", runArgs(ref.fastq, out.path() + "/", c.listLink ? std::vector<std::string>{}
                                                                           : std::vector<std::string>{"-paf", link}),
                o);
    if (fd >= 0) ::close(fd);
    if (reader) piped = reader->take();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link)) << link << " was replaced";
    if (r.status != 0) continue;
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(link, ec), target);
    if (pipe) {
      EXPECT_TRUE(piped == ref.paf) << "the pipe got another PAF";
    }
    if (toStdout) {
      EXPECT_TRUE(readBytes(captured) == "earlier\n" + ref.paf) << "standard output got another PAF";
      // Standard output holds nothing but the PAF: the report goes to
      // standard error.
      EXPECT_NE(r.err.find("  PAF            standard output\n"), std::string::npos) << r.err;
    } else if (!c.listLink) {
      // Through a link to a file, the file is named.
      const std::string named = c.target == "other/old.paf" ? target : link;
      EXPECT_NE(r.out.find("  PAF            " + named + "\n"), std::string::npos) << r.out;
    }
    if (c.target == "other/old.paf") {
      EXPECT_TRUE(readBytes(target) == ref.paf);
    }
    if (c.listLink) {
      EXPECT_EQ(readBytes(target), readBytes(reference().out.file("neighbors_overlaps.list")));
      EXPECT_TRUE(readBytes(out.file("overlaps.paf")) == ref.paf);
    }
    if (c.target.rfind("other/", 0) == 0) {
      // No draft left beside the file.
      EXPECT_EQ(folderEntries(out.file("other")), std::vector<std::string>{fs::path(target).filename().string()});
    }
    std::vector<std::string> want{fs::path(link).filename().string(), "overlaps.summary.txt"};
    if (c.listLink) want.push_back("overlaps.paf");
    else want.push_back("neighbors_overlaps.list");
    if (pipe) want.push_back("pipe");
    if (toStdout) want.push_back("stdout");
    if (c.target.rfind("other/", 0) == 0) want.push_back("other");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folderEntries(out.path()), want) << "a draft or the work folder left, or a result missing";
  }
}

// /proc/self/fd/1 of olaprun on a pipe: the PAF goes down the pipe as with
// -paf -.
TEST(OlaprunResults, PafToItsOwnStandardOutputOnAPipe) {
  const Reference& ref = reference();
  TempDir out;
  // The names travel in the environment, not inside the script's words.
  RunOptions o;
  o.env = {"OLAPRUN=" + toolPath("olaprun"), "IN=" + ref.fastq, "OUT=" + out.path()};
  const RunResult r = runProcess("/bin/bash",
                                 {"-c", "set -o pipefail; \"$OLAPRUN\" -input \"$IN\" -fpre \"$OUT/\" -j 2 -K 16 -h 30 "
                                        "-paf /proc/self/fd/1 | cat > \"$OUT/piped\""},
                                 o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readBytes(out.file("piped")) == ref.paf);
  EXPECT_EQ(folderEntries(out.path()), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.summary.txt", "piped"}));
}

// -paf NAME.gz: the PAF in BGZF members, the plain run's bytes once
// decompressed, and no draft left beside it.
TEST(OlaprunResults, PafNamedGzIsCompressed) {
  const Reference& ref = reference();
  TempDir out;
  const std::string paf = out.file("x.paf.gz");
  const RunResult r = runTool("olaprun", runArgs(ref.fastq, out.path() + "/", {"-paf", paf}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string gz = readBytes(paf);
  EXPECT_TRUE(gunzipAll(gz) == ref.paf);
  std::string problem;
  EXPECT_FALSE(bgzfMembers(gz, &problem).empty()) << problem;
  EXPECT_TRUE(endsWithBgzfEof(gz));
  EXPECT_EQ(folderEntries(out.path()),
            (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.summary.txt", "x.paf.gz"}));
}

// Results that would land on each other or on an input, after following
// links and whatever the spelling: refused before any work, naming both.
TEST(OlaprunResults, ResultsOnEachOtherOrOnAnInputAreRefusedBeforeAnyWork) {
  const Reference& ref = reference();
  const std::string reads = readBytes(ref.fastq);
  const struct {
    const char* what;
    std::vector<std::string> more;  // {OUT} stands for the output folder
    const char* input;              // the input's name in {OUT}, or nullptr: the reference's
    std::string message;            // {OUT} and {IN} stand for the output folder and the input
  } cases[] = {
      {"-paf is the summary", {"-paf", "{OUT}/overlaps.summary.txt"}, nullptr,
       "the PAF (-paf {OUT}/overlaps.summary.txt) and the summary ({OUT}/overlaps.summary.txt) are the same file: one "
       "result would replace the other; give each its own name"},
      {"-paf is the list, spelled otherwise", {"-paf", "{OUT}/.//neighbors_overlaps.list"}, nullptr,
       "the neighbor list ({OUT}/neighbors_overlaps.list) and the PAF (-paf {OUT}/.//neighbors_overlaps.list) are the "
       "same file: one result would replace the other; give each its own name"},
      {"-paf is the input", {"-paf", "{IN}"}, "reads.fq",
       "the PAF (-paf {IN}) and the input {IN} (-input) are the same file: the result would replace the input; give "
       "the result another name"},
      {"-paf is a link to the input", {"-paf", "{OUT}/link"}, "reads.fq",
       "the PAF (-paf {OUT}/link) and the input {IN} (-input) are the same file: the result would replace the input; "
       "give the result another name"},
      {"-gfa is the report page", {"-report", "{OUT}/r.html", "-gfa", "{OUT}/r.html"}, nullptr,
       "the GFA (-gfa {OUT}/r.html) and the report page ({OUT}/r.html) are the same file: one result would replace "
       "the other; give each its own name"},
      {"-gfa is the report's MultiQC file", {"-report", "{OUT}/r.html", "-gfa", "{OUT}/r_mqc.json"}, nullptr,
       "the GFA (-gfa {OUT}/r_mqc.json) and the report's MultiQC file ({OUT}/r_mqc.json) are the same file: one "
       "result would replace the other; give each its own name"},
      {"-gfa is where mates' reads would go", {"-gfa", "{OUT}/overlaps.reads.fq.gz"}, nullptr,
       "the GFA (-gfa {OUT}/overlaps.reads.fq.gz) and the mates' reads ({OUT}/overlaps.reads.fq.gz) are the same "
       "file: one result would replace the other; give each its own name"},
      {"the summary is the input", {"-fsuf", "x"}, "x.summary.txt",
       "the summary ({OUT}/x.summary.txt) and the input {IN} (-input) are the same file: the result would replace the "
       "input; give the result another name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    const std::string dir = out.path() + "/";
    auto fill = [&](const std::string& s, const std::string& in) {
      std::string t;
      for (size_t at = 0; at < s.size();) {
        if (s.compare(at, 6, "{OUT}/") == 0) {
          t += dir;
          at += 6;
        } else if (s.compare(at, 4, "{IN}") == 0) {
          t += in;
          at += 4;
        } else {
          t += s[at++];
        }
      }
      return t;
    };
    const std::string input = c.input ? out.file(c.input) : ref.fastq;
    if (c.input) writeBytes(input, reads);
    if (std::string(c.what).find("link") != std::string::npos) fs::create_symlink(input, out.file("link"));
    std::vector<std::string> more;
    for (const std::string& w : c.more) more.push_back(fill(w, input));
    const std::vector<std::string> before = folderEntries(out.path());
    const RunResult r = runTool("olaprun", runArgs(input, dir, more));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "olaprun: " + fill(c.message, input) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(folderEntries(out.path()), before) << "work began";
    EXPECT_TRUE(readBytes(input) == reads) << "the input was changed";
  }
}

// An output folder that cannot take the PAF, a name the file system cannot
// hold: refused before any work, not after every stage ran.
TEST(OlaprunResults, OutputsThatCannotBeMadeAreRefusedBeforeAnyWork) {
  const Reference& ref = reference();
  TempDir out;
  writeBytes(out.file("file"), "x");
  fs::create_directory(out.file("folder"));
  const std::string longBase(220, 'p');
  const struct {
    const char* what;
    std::string fpre;
    std::vector<std::string> more;
    std::string message;
  } cases[] = {
      {"-paf in a folder that does not exist", out.path() + "/", {"-paf", out.file("none/x.paf")},
       "-paf " + out.file("none/x.paf") + ": cannot write into " + out.file("none") + ": No such file or directory"},
      {"-paf in a file", out.path() + "/", {"-paf", out.file("file/x.paf")},
       "-paf " + out.file("file/x.paf") + ": cannot write into " + out.file("file") + ": Not a directory"},
      {"-paf a folder", out.path() + "/", {"-paf", out.file("folder")},
       out.file("folder") + ": cannot move the result into place: it exists and is not a regular file"},
      {"-paf standard error", out.path() + "/", {"-paf", "/proc/self/fd/2"},
       "-paf /proc/self/fd/2: that is olaprun's standard error, where its progress goes; give a file, or - for "
       "standard output"},
      {"a prefix too long for the drafts", out.path() + "/" + longBase, {},
       "-fpre " + out.path() + "/" + longBase + " -fsuf overlaps: too long a name: the neighbor list's draft would "
       "have 289 characters with its temporary name, and a file name in " + out.path() + " may have at most 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = folderEntries(out.path());
    const RunResult r = runTool("olaprun", runArgs(ref.fastq, c.fpre, c.more));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "olaprun: " + c.message + "\n");
    EXPECT_EQ(folderEntries(out.path()), before) << "work began";
  }

  // A folder without write permission, for a user it binds.
  int user = -1;
  if (::geteuid() == 0) {
    user = unprivilegedId();
    RunOptions o;
    o.uid = o.gid = user;
    if (user < 0 || runTool("olaprun", {"--help"}, o).couldNotStart) GTEST_SKIP() << "no user that permissions bind";
  }
  TempDir shut;
  ::chmod(shut.path().c_str(), 0777);
  fs::create_directory(shut.file("closed"));
  ::chmod(shut.file("closed").c_str(), 0555);
  ::chmod(fs::path(ref.fastq).parent_path().c_str(), 0755);
  ::chmod(ref.fastq.c_str(), 0644);
  RunOptions o;
  o.uid = o.gid = user;
  const RunResult r = runTool("olaprun", runArgs(ref.fastq, shut.path() + "/", {"-paf", shut.file("closed/x.paf")}), o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "olaprun: -paf " + shut.file("closed/x.paf") + ": cannot write into " + shut.file("closed") +
                       ": Permission denied\n");
  EXPECT_EQ(folderEntries(shut.path()), std::vector<std::string>{"closed"});
}

// A prefix of 150 characters: its drafts hold it once, and the run works.
TEST(OlaprunResults, ALongPrefixWorks) {
  const Reference& ref = reference();
  TempDir out;
  const std::string fpre = out.path() + "/" + std::string(150, 'q');
  const RunResult r = runTool("olaprun", runArgs(ref.fastq, fpre));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readBytes(fpre + "overlaps.paf") == ref.paf);
  const std::string base(150, 'q');
  EXPECT_EQ(folderEntries(out.path()), (std::vector<std::string>{base + "neighbors_overlaps.list", base + "overlaps.paf",
                                                           base + "overlaps.summary.txt"}));
}

}  // namespace
