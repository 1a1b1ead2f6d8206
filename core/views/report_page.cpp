/*
 * Builds the HTML report as one string and hands it to the output in a single put(). Each section
 * comes from its own function, which reads the same ReportInputs and returns finished markup, so
 * the order of the page is simply the order of the calls in writeReportPage(). Free text such as
 * the sample name and the summary passes through escapeHtml() once, while the SVG of svgPlot() and
 * svgBars() goes in as it is. Where the plan, the histogram or the unstored pairs are not given,
 * their rows, sentences and shading are left out or replaced by a note.
 */
#include "views/report_page.h"

#include <cstdio>
#include <string>

#include "cli/olapkit_version.h"
#include "plan/coverage_bound.h"
#include "views/svg_plot.h"

namespace {

std::string count(uint64_t v) {
  // Thousands apart, as the eye reads large counts.
  std::string digits = std::to_string(v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 has six left
    // after the 1 and gives 1,234,567. The test i > 0 keeps 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string percentOf(uint64_t part, uint64_t whole) {
  // A share of nothing is shown as a dash; the division would print a value that is not a number.
  if (whole == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return buf;
}

// Escapes both cells, so callers pass plain text; markup or entities in it would show up
// literally.
std::string row(const std::string& what, const std::string& value) {
  return "<tr><th>" + escapeHtml(what) + "</th><td>" + escapeHtml(value) + "</td></tr>\n";
}

const char kStyle[] =
    "body{font-family:sans-serif;margin:2em auto;max-width:800px;color:#222;background:#fff}"
    "h1{font-size:1.6em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse}th,td{padding:3px 10px;border-bottom:1px solid #eee;text-align:left;"
    "vertical-align:top}td{font-variant-numeric:tabular-nums}p.note{color:#555}"
    "pre{background:#f6f6f6;padding:8px;overflow-x:auto;font-size:12px}svg{display:block;margin:6px 0}";

std::string countsTable(const ReportInputs& in) {
  const ListFigures& f = in.figures;
  const uint64_t with = f.readsWithNeighbors();
  std::string t = "<table>\n";
  t += row("reads", count(f.reads) + (f.revcomp ? " forward reads (-revcomp 1: their neighbors on both strands "
                                                  "are counted)"
                                                : ""));
  t += row("reads with neighbors", count(with) + " (" + percentOf(with, f.reads) + " of the reads)");
  // The subtraction is unsigned, so f.reads must be at least the number of reads with neighbors,
  // or the result wraps to a huge count.
  t += row("reads without neighbors", count(f.reads - with) + " (" + percentOf(f.reads - with, f.reads) + ")");
  if (with > 0) {
    uint64_t least = 0;
    // The pairs ascend by neighbor count, so the first one above 0 holds the minimum; with > 0
    // ensures that there is one.
    for (const auto& [n, r] : f.neighbors)
      if (n > 0) {
        least = n;
        break;
      }
    const uint64_t twice = f.twiceMedianNeighbors();
    t += row("neighbors per read", "min " + count(least) + ", median " + count(twice / 2) +
                                       (twice % 2 ? ".5" : "") + ", max " + count(f.maxNeighbors()) +
                                       " (over reads with neighbors; self entries not counted)");
  }
  t += row("list entries", count(f.entries) + " (" + count(f.selfEntries) + " of them self entries)");
  if (in.plan) {
    const ShardPlan& p = *in.plan;
    // The skipped counts are shown only for a bound above 0. The cut lies at three times the
    // bound, so a max_cov of 40 reads as 120 or more occurrences.
    if (p.max_cov == 0) {
      t += row("coverage filter", "off (max_cov 0): no k-mer skipped");
    } else {
      t += row("coverage filter", "max_cov " + std::to_string(p.max_cov) + ": skipped " + count(p.skipped.kmers) +
                                      " k-mers of " + count(3ULL * p.max_cov) + " or more occurrences (" +
                                      count(p.skipped.occurrences) + " occurrences)");
      const uint64_t skipped = p.skipped.reads.value_or(0);
      // The share is taken of p.reads, the plan's count for the read file, and not of f.reads,
      // which covers only the forward reads with revcomp.
      t += row("skipped reads", count(skipped) + " of the " + count(p.reads) + " reads of the read file (" +
                                    percentOf(skipped, p.reads) +
                                    ") occur only in skipped k-mers and have no neighbors");
    }
  }
  if (in.unstoredPairs)
    t += row("not stored", count(*in.unstoredPairs) +
                               " overlapping pairs: their offset or mismatch count does not fit the list format");
  return t + "</table>\n";
}

std::string spectrum(const ReportInputs& in) {
  std::string s = "<h2>K-mer spectrum</h2>\n";
  // The heading stays and a note takes the plot's place; everything below may then dereference
  // in.histogram.
  if (!in.histogram) return s + "<p class=\"note\">No k-mer count histogram was given.</p>\n";
  const CoverageChoice c = autoMaxCov(*in.histogram);
  XYPlot plot;
  plot.title = "k-mers per occurrence count, both axes logarithmic";
  plot.xLabel = "occurrences of a k-mer (log)";
  plot.yLabel = "k-mers (log)";
  plot.xLog = plot.yLog = true;
  // Both axes are logarithmic, so svgPlot() leaves out bins with a count or an entry number of 0,
  // and the line runs straight between the points on either side.
  for (const CountBin& b : *in.histogram) plot.points.push_back({double(b.count), double(b.entries)});
  std::string words;
  // A peak of 0 means that autoMaxCov() trusted none. Valley and peak are then not drawn, and
  // c.untrusted supplies the reason for the text.
  if (c.peak > 0) {
    plot.bands.push_back({1, double(c.valley), "#eeeeee"});
    plot.marks.push_back({double(c.valley), "valley " + std::to_string(c.valley), "#2e7d32"});
    plot.marks.push_back({double(c.peak), "coverage peak " + std::to_string(c.peak), "#c62828"});
    words = "The counts fall from the error k-mers (shaded) to the valley at " + std::to_string(c.valley) +
            " occurrences; the genome's k-mers peak at " + std::to_string(c.peak) + ".";
  } else {
    words = "No trustworthy coverage peak: " + c.untrusted + ".";
  }
  if (in.plan && in.plan->max_cov > 0) {
    const double cut = 3.0 * in.plan->max_cov;
    // The end 1e300 stands for no upper limit: svgPlot() clamps it to the axis, and bands do not
    // widen the axis. The mark at the cut does, so the cut stays in view even when it lies beyond
    // the largest count.
    plot.bands.push_back({cut, 1e300, "#ede7f6"});
    plot.marks.push_back({cut, "max_cov cut " + count(3ULL * in.plan->max_cov), "#6a1b9a"});
    words += " The scans skip the k-mers of " + count(3ULL * in.plan->max_cov) + " or more occurrences (3 × max_cov " +
             std::to_string(in.plan->max_cov) + ", shaded): " + count(in.plan->skipped.kmers) + " k-mers.";
  } else if (in.plan) {
    words += " max_cov 0: no k-mer is skipped.";
  }
  return s + svgPlot(plot) + "<p>" + escapeHtml(words) + "</p>\n";
}

std::string neighborsPlot(const ReportInputs& in) {
  const ListFigures& f = in.figures;
  XYPlot plot;
  plot.title = "reads per number of neighbors";
  plot.xLabel = "neighbors of a read (self not counted)";
  plot.yLabel = "reads";
  plot.bars = true;
  // The axis starts at 0 neighbors, where the reads without any stand.
  if (f.neighbors.empty() || f.neighbors.front().first > 0) plot.points.push_back({0, 0});
  for (const auto& [n, r] : f.neighbors) plot.points.push_back({double(n), double(r)});
  // This is the height of the bar at 0, as figures() puts the reads without neighbors there.
  const uint64_t without = f.reads - f.readsWithNeighbors();
  std::string words = count(without) + " of the " + count(f.reads) + " reads have no neighbor (the bar at 0)";
  if (in.plan && in.plan->max_cov > 0)
    words += "; the coverage filter left " + count(in.plan->skipped.reads.value_or(0)) +
             " reads of the read file without any k-mer";
  return "<h2>Neighbors per read</h2>\n" + svgPlot(plot) + "<p>" + escapeHtml(words) + ".</p>\n";
}

std::string lengthsPlot(const ReportInputs& in) {
  const ListFigures& f = in.figures;
  std::string s = "<h2>Overlap lengths</h2>\n";
  // Empty when the list holds no entries or only self entries.
  if (f.overlapLengths.empty()) return s + "<p class=\"note\">No overlap between two reads.</p>\n";
  XYPlot plot;
  plot.title = "list entries per overlap length";
  plot.xLabel = "overlap length (bases)";
  plot.yLabel = "entries";
  plot.bars = true;
  // Lengths that no entry has are not in overlapLengths, so they show as gaps between the bars.
  for (const auto& [len, n] : f.overlapLengths) plot.points.push_back({double(len), double(n)});
  return s + svgPlot(plot) + "<p>The entries other than self entries, by the length of their gapless overlap.</p>\n";
}

std::string ratesPlot(const ReportInputs& in) {
  const ListFigures& f = in.figures;
  BarPlot plot;
  plot.title = "list entries per mismatch rate";
  plot.yLabel = "entries";
  uint64_t others = 0;
  // Empty bins get a bar of height 0, so the bins keep their places from one report to the next.
  // ReportCounts::read() puts each entry other than a self entry into exactly one bin, which makes
  // the sum their total.
  for (size_t b = 0; b < kMismatchRateBinCount; ++b) {
    plot.bars.push_back({kMismatchRateBins[b], double(f.mismatchRates[b])});
    others += f.mismatchRates[b];
  }
  return "<h2>Mismatch rates</h2>\n" + svgBars(plot) + "<p>Mismatches over overlap length of the " + count(others) +
         " entries other than self entries.</p>\n";
}

}  // namespace

void writeReportPage(TextOut& out, const ReportInputs& in) {
  // Kept unescaped here, because it is escaped at both places of use; doing it twice would show
  // entities in the heading.
  const std::string title = "olapkit report: " + in.sample;
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     escapeHtml(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" +
                     escapeHtml(title) + "</h1>\n<p class=\"note\">Overlapping reads found by olapkit " +
                     kOlapkitVersion + ".</p>\n<h2>Counts</h2>\n";
  page += countsTable(in);
  page += spectrum(in);
  page += neighborsPlot(in);
  page += lengthsPlot(in);
  page += ratesPlot(in);
  // The summary is laid out as plain text, and the pre element keeps its line breaks and spacing.
  page += "<h2>Summary</h2>\n<pre>" + escapeHtml(in.summary) + "</pre>\n</body>\n</html>\n";
  out.put(page);
}
