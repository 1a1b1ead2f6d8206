// The report page and its MultiQC file: the figures counted from a list as
// the summary counts them, a page that needs nothing from anywhere and marks
// the spectrum's valley, peak and cut where they lie, and a MultiQC row of
// the same figures.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plan/coverage_bound.h"
#include "views/report_counts.h"
#include "views/report_mqc.h"
#include "views/report_page.h"
#include "views/svg_plot.h"
#include "written_text.h"

namespace {

using testing_support::written;

struct Record {
  uint32_t read;
  std::vector<std::pair<uint32_t, NeighborInfo>> entries;
};

// The records counted, their overlaps measured as olapdump measures them.
ReportCounts counted(const std::vector<Record>& records, const std::vector<int>& lengths) {
  const ListEntryChecks checks("list", lengths);
  ReportCounts counts;
  for (const Record& r : records) {
    ListEntries entries;
    std::vector<EntryOverlap> overlaps;
    for (const auto& [neighbor, info] : r.entries) {
      entries.push_back({neighbor, info});
      overlaps.push_back(checks.overlap(r.read, neighbor, info));
    }
    counts.read(r.read, entries, overlaps);
  }
  return counts;
}

using Bins = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(ReportCounts, CountsNeighborsLengthsAndRatesOverTheEntriesTheSummaryCounts) {
  const std::vector<int> lengths{100, 100, 100, 100, 100, 100};
  // Read 0: itself and two others; read 1: itself and one other; read 2:
  // itself only; read 3: no record; read 4: three others.
  const std::vector<Record> records{
      {0, {{0, NeighborInfo(0, 0)}, {1, NeighborInfo(10, 0)}, {4, NeighborInfo(-40, 1)}}},
      {1, {{0, NeighborInfo(-10, 5)}, {1, NeighborInfo(0, 0)}}},
      {2, {{2, NeighborInfo(0, 0)}}},
      {4, {{0, NeighborInfo(40, 1)}, {1, NeighborInfo(50, 6)}, {5, NeighborInfo(10, 90)}}},
  };
  const ListFigures f = counted(records, lengths).figures(5, false);
  EXPECT_EQ(f.reads, 5u);
  EXPECT_EQ(f.entries, 9u);
  EXPECT_EQ(f.selfEntries, 3u);
  // Reads 2 and 3 have none, read 1 one, read 0 two, read 4 three.
  EXPECT_EQ(f.neighbors, (Bins{{0, 2}, {1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(f.readsWithNeighbors(), 3u);
  EXPECT_EQ(f.twiceMedianNeighbors(), 4u);
  EXPECT_EQ(f.maxNeighbors(), 3u);
  // Overlaps of 90, 60, 90, 60, 50 and 90 bases.
  EXPECT_EQ(f.overlapLengths, (Bins{{50, 1}, {60, 2}, {90, 3}}));
  // 0/90; 1/60 and 1/60 (1.7%); 5/90 (5.6%), 6/50 (12%), 90/90.
  EXPECT_EQ(f.mismatchRates, (std::array<uint64_t, kMismatchRateBinCount>{1, 0, 2, 0, 1, 2}));
}

TEST(ReportCounts, TheMedianOverReadsWithNeighborsAsTheSummaryHasIt) {
  struct Case {
    std::vector<uint64_t> perRead;  // neighbors of reads 0, 1, ...
    uint64_t twiceMedian;
  };
  const Case cases[] = {
      {{}, 0}, {{0, 0}, 0}, {{4}, 8}, {{1, 2}, 3}, {{0, 1, 2, 9}, 4}, {{5, 1, 1, 1}, 2}, {{3, 1, 2, 4}, 5},
  };
  for (const Case& c : cases) {
    std::vector<Record> records;
    const std::vector<int> lengths(40, 100);
    for (uint32_t r = 0; r < c.perRead.size(); ++r) {
      Record rec{r, {}};
      for (uint32_t k = 0; k < c.perRead[r]; ++k) rec.entries.push_back({20 + k, NeighborInfo(1, 0)});
      if (!rec.entries.empty()) records.push_back(rec);
    }
    EXPECT_EQ(counted(records, lengths).figures(c.perRead.size(), false).twiceMedianNeighbors(), c.twiceMedian)
        << ::testing::PrintToString(c.perRead);
  }
}

// A phage at about 22x: error k-mers falling from count 1 to a valley, the
// genome's hill after it.
std::vector<CountBin> phageHistogram() {
  std::map<uint32_t, uint64_t> s{{1, 120000}, {2, 900}, {3, 80}};
  for (uint32_t c = 1; c < 120; ++c) {
    const double p = std::exp(-22.0 + c * std::log(22.0) - std::lgamma(c + 1.0));
    const auto n = static_cast<uint64_t>(std::llround(100000 * p));
    if (n > 0) s[c] += n;
  }
  std::vector<CountBin> bins;
  for (const auto& [c, n] : s) bins.push_back({c, n});
  return bins;
}

ReportInputs inputs(const ListFigures& figures, const ShardPlan* plan, const std::vector<CountBin>* histogram) {
  ReportInputs in;
  in.sample = "phage";
  in.figures = figures;
  in.summary = "version:              olapkit x\nreads:                3\n";
  in.plan = plan;
  in.histogram = histogram;
  return in;
}

ListFigures someFigures() {
  const std::vector<int> lengths{100, 100, 100};
  return counted({{0, {{0, NeighborInfo(0, 0)}, {1, NeighborInfo(10, 1)}}}, {1, {{0, NeighborInfo(-10, 1)}}}},
                 lengths)
      .figures(3, false);
}

// The x of the dashed mark line drawn in a colour.
double markX(const std::string& page, const std::string& colour) {
  const size_t stroke = page.find("stroke=\"" + colour + "\" stroke-width=\"2\" stroke-dasharray");
  if (stroke == std::string::npos) return -1;
  const std::string head = "<line x1=\"";
  const size_t line = page.rfind(head, stroke);
  if (line == std::string::npos) return -1;
  return std::stod(page.substr(line + head.size()));
}

TEST(ReportPage, HoldsEverythingItShowsAndMarksTheSpectrum) {
  const std::vector<CountBin> histogram = phageHistogram();
  const CoverageChoice choice = autoMaxCov(histogram);
  ASSERT_GT(choice.peak, 0u);
  ShardPlan plan;
  plan.reads = 6;
  plan.max_cov = choice.max_cov;
  plan.skipped.kmers = 7;
  plan.skipped.reads = 1;
  const std::string page = written([&](TextOut& out) { writeReportPage(out, inputs(someFigures(), &plan, &histogram)); });

  // Nothing is fetched: no script, no link, no image, no font, no address.
  for (const char* outside : {"<script", "://", "src=", "href=", "url(", "@import", "@font-face", "<link", "<img"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("</html>\n"), std::string::npos);
  size_t plots = 0;
  for (size_t at = page.find("<svg "); at != std::string::npos; at = page.find("<svg ", at + 1)) ++plots;
  EXPECT_EQ(plots, 4u);  // spectrum, neighbors per read, overlap lengths, mismatch rates
  for (const std::string& label :
       {"valley " + std::to_string(choice.valley), "coverage peak " + std::to_string(choice.peak),
        "max_cov cut " + std::to_string(3 * plan.max_cov), std::string("skipped 7 k-mers"),
        std::string("1 of the 6 reads of the read file"), std::string("reads:                3")})
    EXPECT_NE(page.find(label), std::string::npos) << label;
  // On the log axis the marks lie in the order of their counts, the cut
  // three times the peak as far right as the peak is from a third of it.
  const double valley = markX(page, "#2e7d32"), peak = markX(page, "#c62828"), cut = markX(page, "#6a1b9a");
  ASSERT_GT(valley, 0);
  EXPECT_LT(valley, peak);
  EXPECT_LT(peak, cut);
  const double perDecade = (cut - peak) / std::log10(3.0);
  EXPECT_NEAR(peak - valley, perDecade * std::log10(double(choice.peak) / choice.valley), 1.0);
}

TEST(ReportPage, SaysWhatItWasNotGivenAndEscapesNames) {
  ReportInputs in = inputs(someFigures(), nullptr, nullptr);
  in.sample = "a<b>&\"c\"";
  in.summary = "x < y & z\n";
  const std::string page = written([&](TextOut& out) { writeReportPage(out, in); });
  EXPECT_NE(page.find("No k-mer count histogram was given."), std::string::npos);
  EXPECT_EQ(page.find("max_cov cut"), std::string::npos);
  EXPECT_EQ(page.find("coverage filter"), std::string::npos);
  EXPECT_NE(page.find("olapkit report: a&lt;b&gt;&amp;&quot;c&quot;"), std::string::npos);
  EXPECT_NE(page.find("x &lt; y &amp; z"), std::string::npos);
  EXPECT_EQ(page.find("a<b>"), std::string::npos);
}

TEST(ReportMqc, ARowOfTheFiguresUnderTheOlapkitSection) {
  const std::vector<CountBin> histogram = phageHistogram();
  ShardPlan plan;
  plan.reads = 6;
  plan.max_cov = autoMaxCov(histogram).max_cov;
  plan.skipped.kmers = 7;
  plan.skipped.reads = 1;
  ReportInputs in = inputs(someFigures(), &plan, &histogram);
  in.unstoredPairs = 4;
  in.sample = "kp\"30";
  const std::string json = written([&](TextOut& out) { writeReportMqc(out, in); });
  for (const std::string& part :
       {std::string("\"id\": \"olapkit\""), std::string("\"section_name\": \"olapkit\""),
        std::string("\"plot_type\": \"table\""),
        "\"kp\\\"30\": {\"reads\": 3, \"reads_with_neighbors\": 2, \"with_neighbors_pct\": 66.6667, "
        "\"median_neighbors\": 1, \"entries\": 3, \"max_cov\": " +
            std::to_string(plan.max_cov) + ", \"coverage_peak\": " + std::to_string(autoMaxCov(histogram).peak) +
            ", \"skipped_kmers\": 7, \"skipped_reads\": 1, \"unstored_pairs\": 4}",
        std::string("\"neighbors_per_read\": [[0, 1], [1, 2]]"), std::string("\"overlap_lengths\": [[90, 2]]"),
        std::string("\"counts\": [[1, 120000], [2, 900]")})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  // Without a plan or a histogram their columns stay out of the row.
  const std::string bare = written([&](TextOut& out) { writeReportMqc(out, inputs(someFigures(), nullptr, nullptr)); });
  EXPECT_NE(bare.find("\"phage\": {\"reads\": 3, \"reads_with_neighbors\": 2, \"with_neighbors_pct\": 66.6667, "
                      "\"median_neighbors\": 1, \"entries\": 3}"),
            std::string::npos)
      << bare;
  EXPECT_EQ(bare.find("kmer_spectrum"), std::string::npos);
}

TEST(ReportMqc, NamesBesideThePageAndTheSampleOfAPage) {
  const std::pair<const char*, const char*> beside[] = {
      {"out/kp30.html", "out/kp30_mqc.json"}, {"kp.htm", "kp_mqc.json"}, {"a.b/page", "a.b/page_mqc.json"},
      {".html", ".html_mqc.json"}};
  for (const auto& [page, mqc] : beside) EXPECT_EQ(mqcNameBeside(page), mqc) << page;
  const std::pair<const char*, const char*> samples[] = {
      {"out/kp30.html", "kp30"}, {"kp30", "kp30"}, {"/a/b.c.htm", "b.c"}, {"x/.html", ".html"}};
  for (const auto& [page, sample] : samples) EXPECT_EQ(sampleOfPage(page), sample) << page;
}

TEST(SvgPlot, AxesAndNumbers) {
  const std::pair<double, const char*> numbers[] = {{0, "0"},      {7, "7"},        {1000, "1k"},
                                                    {2500, "2.5k"}, {1e6, "1M"},    {20000000, "20M"},
                                                    {3e9, "3G"},    {0.5, "0.5"}};
  for (const auto& [v, text] : numbers) EXPECT_EQ(shortNumber(v), text) << v;
  XYPlot plot;
  plot.xLog = plot.yLog = true;
  plot.points = {{1, 5}, {40, 120000}};
  const std::string svg = svgPlot(plot);
  // Log axes tick at powers of ten: 1 to 100 across, 1 to 1M up.
  for (const char* tick : {">1<", ">10<", ">100<", ">1k<", ">100k<", ">1M<"})
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  EXPECT_EQ(svg.find(">1000<"), std::string::npos);
  EXPECT_EQ(escapeHtml("<a href='x'>&</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;");
}

}  // namespace
