// The report as people and MultiQC see it: headless Chromium draws the page
// (its plots are there, not a blank page), and MultiQC reads the MultiQC
// files of two runs into one olapkit section. Skipped where Chromium or
// MultiQC is not installed, except under CI, which installs both
// (scripts/install-deps.sh --report).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The program's path on PATH, or "".
std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

#define REQUIRE_TOOL(var, name)                                                                      \
  const std::string var = onPath(name);                                                              \
  if (var.empty()) {                                                                                 \
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")                         \
      FAIL() << name << " is not installed, and CI must run this test (scripts/install-deps.sh --report)"; \
    GTEST_SKIP() << name << " is not installed (bash scripts/install-deps.sh --report installs it)"; \
  }

// Reads of 100 bases from both strands of a genome of 4000, at about 15x.
std::string fastq(uint32_t seed) {
  const std::string genome = randomReads(seed, 1, 4000, 4000)[0];
  std::string fq;
  for (int i = 0; i < 600; ++i) {
    const std::string read = genome.substr(static_cast<size_t>(i * 13 % 3900), 100);
    std::string name = "r";
    name += std::to_string(i);
    fq += fastqRecord(name, i % 2 ? reverseComplement(read) : read);
  }
  return fq;
}

// An olaprun run with its report page in results/, named after the sample.
void runSample(const TempDir& dir, const std::string& sample, uint32_t seed) {
  const std::string reads = dir.file(sample + ".fq");
  writeBytes(reads, fastq(seed));
  fs::create_directories(dir.file("results"));
  const RunResult r = runTool("olaprun", {"-input", reads, "-fpre", dir.file("results/" + sample + "_"), "-j", "2",
                                          "-K", "16", "-h", "30", "-report", dir.file("results/" + sample + ".html")});
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(ReportViewers, ChromiumDrawsThePlots) {
  REQUIRE_TOOL(chromium, "chromium");
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(runSample(dir, "kp", 7));
  const std::string png = dir.file("page.png");
  RunOptions o;
  o.env = {"HOME=" + dir.path()};
  o.timeoutSeconds = 180;
  const RunResult r = runProcess(chromium,
                                 {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                  "--no-first-run", "--user-data-dir=" + dir.file("profile"),
                                  "--window-size=900,2400", "--screenshot=" + png,
                                  "file://" + dir.file("results/kp.html")},
                                 o);
  ASSERT_EQ(r.status, 0) << describeEnd(r) << "\n" << r.err;
  const Pixels px = readPng(readBytes(png));
  ASSERT_EQ(px.width, 900u);
  ASSERT_EQ(px.height, 2400u);
  std::map<uint32_t, size_t> colours;
  for (uint32_t c : px.rgb) ++colours[c];
  const size_t all = px.rgb.size();
  // Not blank: much of the page is drawn, in the plots' ink, with the
  // spectrum's marks in their own colours.
  EXPECT_LT(colours[0xffffff], all * 97 / 100);
  EXPECT_GT(colours[0x1f4e79], all / 100) << "the bars and the spectrum's line";
  for (const uint32_t mark : {0x2e7d32u, 0xc62828u, 0x6a1b9au})
    EXPECT_GT(colours[mark], 100u) << std::hex << mark << ": a mark of the spectrum";
  EXPECT_GT(colours.size(), 50u) << "text and lines drawn with anti-aliasing";
}

TEST(ReportViewers, MultiqcShowsTheOlapkitSectionOfEverySample) {
  REQUIRE_TOOL(multiqc, "multiqc");
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(runSample(dir, "kp1", 7));
  ASSERT_NO_FATAL_FAILURE(runSample(dir, "kp2", 8));
  RunOptions o;
  o.env = {"HOME=" + dir.path(), "LC_ALL=C.UTF-8"};
  o.timeoutSeconds = 300;
  const RunResult r = runProcess(multiqc, {"-f", "-o", dir.file("qc"), dir.file("results")}, o);
  ASSERT_EQ(r.status, 0) << describeEnd(r) << "\n" << r.out << r.err;
  const std::string report = readBytes(dir.file("qc/multiqc_report.html"));
  EXPECT_NE(report.find("id=\"olapkit\""), std::string::npos);
  EXPECT_NE(report.find("Overlapping reads found by olapkit"), std::string::npos);
  // The section's table, one row a sample, with the counts of its run.
  const std::string table = readBytes(dir.file("qc/multiqc_data/multiqc_olapkit_table.txt"));
  EXPECT_EQ(table.rfind("Sample\treads\treads_with_neighbors\t", 0), 0u) << table;
  for (const char* sample : {"kp1", "kp2"}) {
    const std::string summary = readBytes(dir.file(std::string("results/") + sample + "_overlaps.summary.txt"));
    EXPECT_NE(table.find(std::string("\n") + sample + "\t600\t"), std::string::npos) << table;
    EXPECT_NE(summary.find("reads:                600 forward reads"), std::string::npos);
  }
}

}  // namespace
