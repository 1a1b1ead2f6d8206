// olaprun on inputs that reach it through a pipe: process substitution,
// /dev/stdin and "-" give the results the same reads in a file give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

TEST(OlaprunInputs, PipesGiveTheResultsOfTheFile) {
  // Reads from both strands of a small genome, so that there are overlaps.
  const std::string genome = randomReads(21, 1, 3000, 3000)[0];
  std::string fq;
  for (int i = 0; i < 400; ++i) {
    const std::string read = genome.substr(static_cast<size_t>(i * 7 % 2900), 100);
    std::string header = "r";
    header += std::to_string(i);
    header += " 1:N:0";
    fq += fastqRecord(header, read);
  }
  TempDir dir;
  writeBytes(dir.file("reads.fq.gz"), gzipBytes(fq));
  const std::string bin = toolPath("olaprun");
  const std::string common = " -fpre \"$OUT\" -j 2";
  const struct {
    const char* what;
    std::string script;
  } ways[] = {
      {"file", "zcat \"$IN\" > \"$OUT\"reads.fq && $OLAPRUN -input \"$OUT\"reads.fq" + common},
      {"process substitution", "$OLAPRUN -input <(zcat \"$IN\")" + common},
      {"/dev/stdin on a pipe", "zcat \"$IN\" | $OLAPRUN -input /dev/stdin" + common},
      {"- on a pipe", "zcat \"$IN\" | $OLAPRUN -input -" + common},
  };
  std::string reference;
  for (const auto& w : ways) {
    SCOPED_TRACE(w.what);
    TempDir out;
    const std::string script = "OLAPRUN='timeout 120 " + bin + "' IN='" + dir.file("reads.fq.gz") + "' OUT='" +
                               out.path() + "/'; " + w.script;
    RunResult r = runProcess("/bin/bash", {"-c", script});
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0) continue;
    const std::string paf = readBytes(out.file("overlaps.paf"));
    if (reference.empty()) {
      ASSERT_NE(paf, "") << "the reads overlap, so the PAF cannot be empty";
      reference = paf;
      continue;
    }
    EXPECT_TRUE(paf == reference) << "PAF differs from the file's";
  }
}

}  // namespace
