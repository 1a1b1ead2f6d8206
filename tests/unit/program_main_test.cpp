// runProgram: usage and help, and exceptions turned into one line and exit
// status 1.
#include "cli/program_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/mmap_file.h"
#include "cli/olapkit_version.h"

namespace {

// Drives runProgram with small bodies that either return 0 or throw one kind of exception, and
// compares the exit status and everything written to stdout and stderr. The helper run builds the
// argument list, captures both streams around the call and returns all three as an Outcome. A body
// whose own result differs from the expected one shows whether runProgram answered by itself or
// passed control on.
const char kUsage[] = "usage: prog -read FILE\n";

struct Outcome {
  int status;
  std::string out, err;
};

// The words are taken by value because argv points into their characters. The program name goes in
// before any pointer is taken, since inserting later could move the strings. The closing null
// pointer ends argv as main's does and is not counted in argc.
Outcome run(std::vector<std::string> words, int (*body)(int, char**)) {
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = runProgram("prog", kUsage, static_cast<int>(words.size()), argv.data(), body);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

int succeed(int, char**) { return 0; }
int failUsage(int, char**) { throw UsageError("missing -read (the read file)"); }
int failData(int, char**) { throw Failure("reads.bin: read 3: text has no terminating NUL"); }
// The path does not exist, so the exception comes from the mapping itself and its message carries
// the system's reason; the return is reached only if the open succeeds.
int failOpen(int, char**) {
  MMAP m("/nonexistent/olapkit/input");
  return 0;
}
int failKmer(int, char**) { throw std::runtime_error("Kmer::updateHash(): Kmer contains non-base character"); }
int failUnknown(int, char**) { throw UnknownOption("-bogus"); }
int failValue(int, char**) { throw OptionError("-h: expected a whole number from 1 to 2147483647, got \"abc\""); }

TEST(RunProgram, UsageAndHelp) {
  // The body would return 0, so status 1 with the usage on stderr shows that an empty command line
  // never reaches it.
  Outcome none = run({}, succeed);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, kUsage);
  EXPECT_EQ(none.out, "");
  // failData would end in status 1; status 0 shows that help is answered before the body runs.
  Outcome help = run({"--help"}, failData);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "");
  // --help among other words is no request for help.
  Outcome more = run({"--help", "x"}, succeed);
  EXPECT_EQ(more.status, 0);
  // The body prints nothing, so any output here would be the usage.
  EXPECT_EQ(more.out + more.err, "");
}

TEST(RunProgram, VersionAloneOnTheLine) {
  const std::string line = std::string("prog (olapkit) ") + kOlapkitVersion + "\n";
  for (const char* word : {"--version", "-V"}) {
    SCOPED_TRACE(word);
    Outcome o = run({word}, failData);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, line);
    EXPECT_EQ(o.err, "");
    // Among other words it is the program's to judge.
    Outcome more = run({word, "x"}, failUnknown);
    // Status 1 comes from the exception the body throws, so the word did reach it.
    EXPECT_EQ(more.status, 1);
    EXPECT_EQ(more.out, "");
  }
  // X.Y.Z, as packages and citations take it.
  const std::string v = kOlapkitVersion;
  // With the next check this accepts 1.2.3 but neither 1.2 nor 1.2.3-rc1.
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
  EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos) << v;
}

// The exception's type decides what follows the message: the whole usage for UsageError, a pointer
// to --help for OptionError and UnknownOption, nothing for the others.
TEST(RunProgram, ExceptionsBecomeOneLineAndStatus1) {
  const struct {
    int (*body)(int, char**);
    std::string err;
  } cases[] = {
      {failUsage, std::string("prog: missing -read (the read file)\n") + kUsage},
      {failData, "prog: reads.bin: read 3: text has no terminating NUL\n"},
      {failOpen, "prog: Could not open file for memory map. (/nonexistent/olapkit/input: No such file or directory)\n"},
      {failKmer, "prog: Kmer::updateHash(): Kmer contains non-base character\n"},
      // The fixed first line, then whose option word it is not.
      {failUnknown, "Unrecognized option: -bogus\nprog: -bogus is not an option word of prog; see prog --help\n"},
      // The word and the value, then where the words are told, not the whole usage.
      {failValue, "prog: -h: expected a whole number from 1 to 2147483647, got \"abc\"\n"
                  "prog: see prog --help for the option words and their values\n"},
  };
  for (const auto& c : cases) {
    // The bodies ignore these words; they only have to be neither absent nor a lone help or
    // version request, so that the body runs.
    Outcome o = run({"-read", "x"}, c.body);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
