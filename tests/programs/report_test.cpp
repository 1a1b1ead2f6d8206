// The report page as the programs make it: olaprun -report beside its other
// results (the same page olapdump -format report makes of them, drawn from
// the same histogram as olapplan -histogram writes), olapdump's page and
// MultiQC file, and what each refuses, leaving nothing behind.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Reads of 100 bases from both strands of a genome of 4000 with a repeat,
// at about 15x, so that the spectrum has a hill and a few skipped k-mers.
std::string overlappingFastq() {
  std::string genome = randomReads(7, 1, 4000, 4000)[0];
  const std::string repeat = genome.substr(500, 60);
  for (size_t at = 1000; at + 60 < genome.size(); at += 400) genome.replace(at, 60, repeat);
  std::string fq;
  for (int i = 0; i < 600; ++i) {
    const std::string read = genome.substr(static_cast<size_t>(i * 13 % 3900), 100);
    std::string name = "r";
    name += std::to_string(i);
    fq += fastqRecord(name, i % 2 ? reverseComplement(read) : read);
  }
  return fq;
}

std::vector<std::string> runArgs(const std::string& input, const std::string& fpre,
                                 const std::vector<std::string>& more = {}) {
  std::vector<std::string> a{"-input", input, "-fpre", fpre, "-j", "2", "-K", "16", "-h", "30"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The number (digits and a point) at the start of text.
std::string leadingNumber(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
  return text.substr(0, n);
}

// One number of the JSON's row (under "data"): "key": N.
std::string rowValue(const std::string& json, const std::string& key) {
  const std::string head = "\"" + key + "\": ";
  const size_t at = json.find(head, json.find("\"data\": {"));
  return at == std::string::npos ? "" : leadingNumber(json.substr(at + head.size()));
}

// The number after a text of the summary, past spaces.
std::string summaryValue(const std::string& summary, const std::string& before) {
  size_t at = summary.find(before);
  if (at == std::string::npos) return "";
  at += before.size();
  while (at < summary.size() && summary[at] == ' ') ++at;
  return leadingNumber(summary.substr(at));
}

struct ReportRun {
  TempDir data, out;
  std::string fastq = data.file("reads.fq");
  RunResult result;
  explicit ReportRun(const std::vector<std::string>& more) {
    writeBytes(fastq, overlappingFastq());
    result = runTool("olaprun", runArgs(fastq, out.path() + "/", more));
  }
};

// The kept work folder of a run.
std::string workFolderOf(const TempDir& out) {
  for (const std::string& e : out.list())
    if (e.rfind("olaprun-work.", 0) == 0) return out.file(e);
  return "";
}

TEST(OlaprunReport, ThePageAndItsMultiqcFileBesideTheResults) {
  ReportRun run({"-report", "", "-keep", "1"});
  // The -report given empty is refused; now with a name.
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.err.find("-report: \"\" does not end in .html"), std::string::npos) << run.result.err;
  const std::string page = run.out.file("kp.html"), mqc = run.out.file("kp_mqc.json");
  run.result = runTool("olaprun", runArgs(run.fastq, run.out.path() + "/", {"-report", page, "-keep", "1"}));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("\n  report page    " + page + "\n  for MultiQC    " + mqc + "\n\n"),
            std::string::npos)
      << run.result.out;
  ASSERT_TRUE(fileExists(page));
  ASSERT_TRUE(fileExists(mqc));
  const std::string html = readBytes(page), json = readBytes(mqc);
  const std::string summary = readBytes(run.out.file("overlaps.summary.txt"));
  // The page holds the summary's own lines and the row its figures.
  EXPECT_NE(html.find(summary.substr(0, summary.find('\n'))), std::string::npos);
  EXPECT_NE(json.find("\"kp\": {\"reads\": 600,"), std::string::npos) << json;
  EXPECT_EQ(rowValue(json, "reads_with_neighbors"), summaryValue(summary, "reads with neighbors:"));
  EXPECT_EQ(rowValue(json, "entries"), summaryValue(summary, "entries:"));
  EXPECT_EQ(rowValue(json, "max_cov"), summaryValue(summary, "coverage filter:      max_cov"));
  const std::string maxCov = rowValue(json, "max_cov");
  EXPECT_EQ(rowValue(json, "skipped_kmers"), summaryValue(summary, "max_cov " + maxCov + " skipped"));
  EXPECT_NE(rowValue(json, "max_cov"), "0");
  EXPECT_NE(html.find("max_cov cut " + std::to_string(3 * std::stoi(rowValue(json, "max_cov")))), std::string::npos);

  // olapdump makes the same page and file of the same list, plan and
  // histogram.
  const std::string work = workFolderOf(run.out);
  ASSERT_NE(work, "");
  const std::string again = run.data.file("again.html");
  const RunResult dump = runTool(
      "olapdump", {"-input", run.out.file("neighbors_overlaps.list"), "-read", work + "/reads.bin", "-names",
                   work + "/reads.names", "-format", "report", "-plan", work + "/plan.txt", "-unstored",
                   work + "/unstored_scan0.keys", "-histogram", work + "/kmer_histogram.txt", "-sample", "kp", "-o",
                   again});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(readBytes(again), html);
  EXPECT_EQ(readBytes(run.data.file("again_mqc.json")), json);
}

// The histogram of the table built in memory (whole or by the cluster
// road's jobs) is the one of the table files, as olapplan -histogram
// writes it.
TEST(OlaprunReport, TheSpectrumOfEitherRoadIsOlapplansHistogram) {
  ReportRun inMemory({"-report", "", "-keep", "1"});
  inMemory.result = runTool("olaprun", runArgs(inMemory.fastq, inMemory.out.path() + "/",
                                               {"-report", inMemory.out.file("r.html"), "-keep", "1"}));
  ASSERT_EQ(inMemory.result.status, 0) << inMemory.result.err;
  ASSERT_NE(inMemory.result.err.find("k-mer table built in memory"), std::string::npos);
  ReportRun files({"-report", "", "-keep", "1"});
  files.result = runTool("olaprun", runArgs(files.fastq, files.out.path() + "/",
                                            {"-report", files.out.file("r.html"), "-keep", "1", "-shards", "2", "-parts", "2"}));
  ASSERT_EQ(files.result.status, 0) << files.result.err;
  ASSERT_EQ(files.result.err.find("k-mer table built in memory"), std::string::npos);
  // The cluster road's jobs sum their partitions' histograms to the same.
  ReportRun cluster({"-report", "", "-keep", "1"});
  cluster.result = runTool("olaprun", runArgs(cluster.fastq, cluster.out.path() + "/",
                                              {"-report", cluster.out.file("r.html"), "-keep", "1", "-shards", "3"}));
  ASSERT_EQ(cluster.result.status, 0) << cluster.result.err;
  ASSERT_NE(cluster.result.err.find("cluster road"), std::string::npos) << cluster.result.err;
  const std::string memWork = workFolderOf(inMemory.out), fileWork = workFolderOf(files.out);
  const std::string histogram = readBytes(fileWork + "/kmer_histogram.txt");
  EXPECT_EQ(readBytes(memWork + "/kmer_histogram.txt"), histogram);
  EXPECT_EQ(readBytes(workFolderOf(cluster.out) + "/kmer_histogram.txt"), histogram);
  EXPECT_EQ(histogram.rfind("# occurrences\tk-mers\n", 0), 0u) << histogram.substr(0, 100);
  // The table files' work folder keeps the parts: olapplan reads them.
  std::vector<std::string> args;
  for (const std::string& e : folderEntries(fileWork))
    if (e.ends_with(".hash")) args.insert(args.end(), {"-input", fileWork + "/" + e, "-input",
                                                       fileWork + "/" + e.substr(0, e.size() - 5) + ".index"});
  ASSERT_FALSE(args.empty());
  const std::string planned = files.data.file("h.txt");
  args.insert(args.end(), {"-read", fileWork + "/reads.bin", "-shards", "2", "-histogram", planned});
  const RunResult plan = runTool("olapplan", args);
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(readBytes(planned), histogram);
  EXPECT_EQ(plan.out, readBytes(fileWork + "/plan.txt"));
  EXPECT_EQ(readBytes(inMemory.out.file("r.html")), readBytes(files.out.file("r.html")));

  // A histogram that cannot be written stops olapplan before its plan.
  args.back() = files.data.path();
  const RunResult refused = runTool("olapplan", args);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("olapplan: " + files.data.path(), 0), 0u) << refused.err;
}

// Names that cannot take the page are refused before any work, and a run
// that fails leaves no page, no MultiQC file and no draft of either.
TEST(OlaprunReport, RefusedNamesAndFailedRunsLeaveNothing) {
  TempDir data;
  const std::string fastq = data.file("reads.fq");
  writeBytes(fastq, overlappingFastq());
  fs::create_directory(data.file("taken_mqc.json"));
  struct Case {
    const char* what;
    std::string report;
    std::vector<std::string> more;
    std::string message;
  };
  const std::string out = data.file("out") + "/";
  const Case cases[] = {
      {"not .html", out + "page.htm", {}, "-report: \"" + out + "page.htm\" does not end in .html"},
      {"the PAF's name", data.file("p.html"), {"-paf", data.file("p.html")}, "are the same file"},
      {"the input's name", data.file("in.html"), {"-input", data.file("in.html")}, "would replace the input"},
      {"a folder that is missing", data.file("none/page.html"), {}, "cannot write into " + data.file("none")},
      {"a MultiQC name taken by a folder", data.file("taken.html"), {}, "it exists and is not a regular file"},
      {"a bad k-mer length, so the run fails", out + "page.html", {"-K", "0"}, "-K"},
  };
  writeBytes(data.file("in.html"), ">r\nACGT\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> more = c.more;
    more.insert(more.end(), {"-report", c.report});
    const RunResult r = runTool("olaprun", runArgs(fastq, out, more));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << "the run made its folder";
    EXPECT_EQ(folderEntries(data.path()), (std::vector<std::string>{"in.html", "reads.fq", "taken_mqc.json"}));
  }
  // A scan that fails once the work has begun: olaprun stops, and neither
  // the page nor its file nor their drafts stay.
  writeBytes(data.file("bad.fq"), "@r\nACGT\n+\nII\n");
  const RunResult r = runTool("olaprun", runArgs(data.file("bad.fq"), out, {"-report", out + "page.html"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(out));
}

// olapdump's page and file: beside -o by default, named by -mqc, none on
// standard output; both or neither.
TEST(OlapdumpReport, ThePageAndItsFileBothOrNeither) {
  TempDir dir;
  const std::string reads = dir.file("reads.bin"), list = dir.file("x.list");
  writeBytes(reads, readFileBytes({std::string(30, 'A'), std::string(30, 'C'), std::string(25, 'T')}));
  writeBytes(list, listFileBytes({{0, {{0, 0, 0}, {1, 5, 2}}}, {1, {{0, -5, 2}, {1, 0, 0}}}, {2, {{2, 0, 0}}}}));
  const std::string histogram = dir.file("h.txt");
  writeBytes(histogram, "1\t40\n2\t3\n9\t20\n10\t25\n11\t20\ntotal\t108\n");
  const std::vector<std::string> base{"-input", list, "-read", reads, "-format", "report"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };

  RunResult r = runTool("olapdump", with({"-o", dir.file("p.html"), "-histogram", histogram}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = readBytes(dir.file("p_mqc.json"));
  EXPECT_NE(json.find("\"p\": {\"reads\": 3, \"reads_with_neighbors\": 2,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"counts\": [[1, 40], [2, 3], [9, 20], [10, 25], [11, 20]]"), std::string::npos) << json;
  EXPECT_NE(readBytes(dir.file("p.html")).find("<h2>K-mer spectrum</h2>\n<svg "), std::string::npos);

  // On standard output: the page alone, unless -mqc names the file; the
  // sample is the list's.
  r = runTool("olapdump", base);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<title>olapkit report: x</title>"), std::string::npos);
  r = runTool("olapdump", with({"-mqc", dir.file("s_mqc.json"), "-sample", "S1"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readBytes(dir.file("s_mqc.json")).find("\"S1\": {"), std::string::npos);
  EXPECT_EQ(folderEntries(dir.path()),
            (std::vector<std::string>{"h.txt", "p.html", "p_mqc.json", "reads.bin", "s_mqc.json", "x.list"}));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  writeBytes(dir.file("cut.txt"), "1\t40\n2\t3\n");
  const Case cases[] = {
      {"a histogram cut short", with({"-o", dir.file("q.html"), "-histogram", dir.file("cut.txt")}),
       dir.file("cut.txt") + ": no total line at the end"},
      {"a histogram missing", with({"-o", dir.file("q.html"), "-histogram", dir.file("none.txt")}),
       dir.file("none.txt") + ": cannot open the k-mer count histogram"},
      {"a page that cannot be written", with({"-o", "/dev/full", "-mqc", dir.file("q_mqc.json")}), "/dev/full"},
      {"a MultiQC file in a missing folder", with({"-o", dir.file("q.html"), "-mqc", dir.file("no/q_mqc.json")}),
       dir.file("no/q_mqc.json")},
      {"-histogram without the report", {"-input", list, "-read", reads, "-histogram", histogram},
       "-histogram, -sample and -mqc make the report: give them with -format report"},
      {"-mqc to standard output", with({"-mqc", "-"}), "-mqc: give a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r = runTool("olapdump", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("olapdump: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"cut.txt", "h.txt", "p.html", "p_mqc.json",
                                                                   "reads.bin", "s_mqc.json", "x.list"}));
  }
}

}  // namespace
