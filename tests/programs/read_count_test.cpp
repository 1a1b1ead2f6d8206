// olapplan -read FILE alone: the read count of a read file, for scripts
// (the workflow cuts its k-mer build ranges by it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.h"
#include "test_support.h"

namespace {

using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTool;
using testing_support::TempDir;
using testing_support::writeBytes;

// Runs olapplan with a read file and no plan inputs, then compares exit status, stdout and stderr
// in full, so a changed label, a lost tab or an extra line fails. The expected numbers come from
// the same vectors that readFileBytes turned into the file.
TEST(ReadCount, OlapplanPrintsTheReadCountOfAReadFileAlone) {
  TempDir dir;
  for (const std::vector<std::string>& reads :
       {std::vector<std::string>{"ACGT"}, {"ACGT", "", "TTTTTTTTTT"}, {}}) {
    writeBytes(dir.file("reads.bin"), readFileBytes(reads));
    RunResult r = runTool("olapplan", {"-read", dir.file("reads.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "reads\t" + std::to_string(reads.size()) + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(ReadCount, WithLongestItAlsoPrintsTheLongestRead) {
  // The workflow chooses the list layout by it.
  TempDir dir;
  // The 128-base read stands third of four, so taking the first or the last read as the longest
  // gives a wrong number. A file without reads must print 0 rather than fail.
  const struct {
    std::vector<std::string> reads;
    size_t longest;
  } cases[] = {{{"ACGT"}, 4}, {{"ACGT", "", std::string(128, 'T'), "GG"}, 128}, {{}, 0}};
  for (const auto& c : cases) {
    writeBytes(dir.file("reads.bin"), readFileBytes(c.reads));
    RunResult r = runTool("olapplan", {"-read", dir.file("reads.bin"), "-longest", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "reads\t" + std::to_string(c.reads.size()) + "\nlongest\t" + std::to_string(c.longest) + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(ReadCount, ADamagedReadFileIsRefusedWithTheReadersMessage) {
  TempDir dir;
  // The explicit length keeps the two zero bytes; a string made from the bare literal would end
  // after 0x05.
  writeBytes(dir.file("reads.bin"), std::string("\x05\x00\x00", 3));
  RunResult r = runTool("olapplan", {"-read", dir.file("reads.bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "olapplan: " + dir.file("reads.bin") +
                       ": read file is 3 bytes long, too short for its read count\n");
}

}  // namespace
