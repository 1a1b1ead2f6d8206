/*
 * Builds one JSON text in memory and hands it to the output in a single put(). Its first part
 * describes a table and fills one row for MultiQC, matching row values to columns by key; its
 * second part, under "olapkit", holds the figures in full. The plan, the histogram and the
 * unstored pairs are optional, and their keys are written only when they are given. Two helpers
 * derive the JSON file's name and the sample's name from the path of the report page.
 */
#include "views/report_mqc.h"

#include <cstdio>

#include "cli/olapkit_version.h"
#include "plan/coverage_bound.h"

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string n(uint64_t v) { return std::to_string(v); }

// Gives a bare number without a percent sign, since it goes into the JSON unquoted: 1 of 3 is
// 33.3333. A whole of 0 gives 0.0000, as 0 / 0 would print something that is not a JSON number.
std::string percent(uint64_t part, uint64_t whole) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return buf;
}

// The pairs {0, 3} and {2, 5} become [[0, 3], [2, 5]]; an empty vector becomes [].
std::string pairs(const std::vector<std::pair<uint64_t, uint64_t>>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", [" : "[") + n(v[i].first) + ", " + n(v[i].second) + "]";
  return out + "]";
}

// A column of MultiQC's table: its key, title and what it means.
struct Column {
  // Must equal the key used in the data row. A key ending in _pct also gets a maximum of 100 and a
  // percent suffix.
  const char* key;
  const char* title;
  const char* description;
  const char* format;  // MultiQC's: how the column's numbers are shown
};
// The headers list all of these columns, whether or not the run has a value for them. A value
// added to the row needs its column here to get a title and a format.
const Column kColumns[] = {
    {"reads", "Reads", "reads counted (the forward reads with -revcomp 1)", "{:,.0f}"},
    {"reads_with_neighbors", "With neighbors", "reads with a neighbor other than themselves", "{:,.0f}"},
    {"with_neighbors_pct", "% with neighbors", "share of the reads with a neighbor", "{:,.2f}"},
    {"median_neighbors", "Median neighbors", "neighbors per read, over the reads with neighbors", "{:,.1f}"},
    {"entries", "Entries", "list entries, self entries too", "{:,.0f}"},
    {"max_cov", "max_cov", "coverage bound: k-mers of 3 * max_cov or more occurrences are skipped (0: none)", "{:,.0f}"},
    {"coverage_peak", "Coverage peak", "occurrence count of the k-mer spectrum's peak (0: none trusted)", "{:,.0f}"},
    {"skipped_kmers", "Skipped k-mers", "k-mers the coverage filter skipped", "{:,.0f}"},
    {"skipped_reads", "Skipped reads", "reads left without any k-mer by the coverage filter", "{:,.0f}"},
    {"unstored_pairs", "Not stored", "overlapping pairs whose offset or mismatch count the list cannot hold", "{:,.0f}"},
};

}  // namespace

void writeReportMqc(TextOut& out, const ReportInputs& in) {
  const ListFigures& f = in.figures;
  // Without a histogram c keeps its defaults; the peak and the valley are written only where
  // in.histogram is set.
  const CoverageChoice c = in.histogram ? autoMaxCov(*in.histogram) : CoverageChoice{};
  const uint64_t with = f.readsWithNeighbors();
  const uint64_t twice = f.twiceMedianNeighbors();
  char median[32];
  // Splitting the doubled median in integers avoids rounding: 5 prints as 2.5 and 4 as 2.
  std::snprintf(median, sizeof median, "%llu%s", static_cast<unsigned long long>(twice / 2), twice % 2 ? ".5" : "");
  // Only what is known goes into the row: MultiQC leaves the rest blank.
  std::vector<std::pair<std::string, std::string>> row{{"reads", n(f.reads)},
                                                       {"reads_with_neighbors", n(with)},
                                                       {"with_neighbors_pct", percent(with, f.reads)},
                                                       {"median_neighbors", median},
                                                       {"entries", n(f.entries)}};
  if (in.plan) row.push_back({"max_cov", std::to_string(in.plan->max_cov)});
  if (in.histogram) row.push_back({"coverage_peak", n(c.peak)});
  if (in.plan) {
    row.push_back({"skipped_kmers", n(in.plan->skipped.kmers)});
    // An unset read count is written as 0 too, so this column alone does not tell the two cases
    // apart.
    row.push_back({"skipped_reads", n(in.plan->skipped.reads.value_or(0))});
  }
  if (in.unstoredPairs) row.push_back({"unstored_pairs", n(*in.unstoredPairs)});

  std::string j = "{\n  \"id\": \"olapkit\",\n  \"section_name\": \"olapkit\",\n";
  j += "  \"description\": " +
       quoted(std::string("Overlapping reads found by olapkit ") + kOlapkitVersion +
              ": the neighbor lists' counts (olapdump -format report).") +
       ",\n";
  j += "  \"plot_type\": \"table\",\n  \"pconfig\": {\"id\": \"olapkit_table\", \"title\": \"olapkit\"},\n";
  j += "  \"headers\": {";
  bool first = true;
  for (const Column& col : kColumns) {
    // The separator goes before each header but the first, because JSON allows no comma after the
    // last one.
    j += std::string(first ? "\n" : ",\n") + "    " + quoted(col.key) + ": {\"title\": " + quoted(col.title) +
         ", \"description\": " + quoted(col.description) + ", \"min\": 0" +
         (std::string(col.key).ends_with("_pct") ? ", \"max\": 100, \"suffix\": \"%\"" : "") +
         ", \"format\": " + quoted(col.format) + "}";
    first = false;
  }
  j += "\n  },\n  \"data\": {\n    " + quoted(in.sample) + ": {";
  // The values go in without quotes, so whatever is put into the row must already read as a JSON
  // number.
  for (size_t i = 0; i < row.size(); ++i) j += (i ? ", " : "") + quoted(row[i].first) + ": " + row[i].second;
  j += "}\n  },\n";
  // Everything the page draws, for other readers (MultiQC passes over it).
  j += "  \"olapkit\": {\n    \"version\": " + quoted(kOlapkitVersion) + ",\n    \"sample\": " + quoted(in.sample) +
       ",\n    \"revcomp\": " + (f.revcomp ? "true" : "false") + ",\n";
  j += "    \"self_entries\": " + n(f.selfEntries) + ",\n";
  j += "    \"neighbors_per_read\": " + pairs(f.neighbors) + ",\n";
  j += "    \"overlap_lengths\": " + pairs(f.overlapLengths) + ",\n";
  j += "    \"mismatch_rates\": {";
  for (size_t b = 0; b < kMismatchRateBinCount; ++b)
    j += (b ? ", " : "") + quoted(kMismatchRateBins[b]) + ": " + n(f.mismatchRates[b]);
  j += "}";
  // Each optional block from here on brings its own leading comma, so any mix of them joins up
  // correctly. skipped_from is the lowest occurrence count that is skipped: a max_cov of 50 gives
  // 150, while 0 means that nothing is skipped.
  if (in.plan)
    j += ",\n    \"coverage_filter\": {\"max_cov\": " + std::to_string(in.plan->max_cov) +
         ", \"skipped_from\": " + n(in.plan->max_cov > 0 ? 3ULL * in.plan->max_cov : 0) +
         ", \"skipped_kmers\": " + n(in.plan->skipped.kmers) +
         ", \"skipped_occurrences\": " + n(in.plan->skipped.occurrences) +
         ", \"skipped_reads\": " + n(in.plan->skipped.reads.value_or(0)) + ", \"read_file_reads\": " +
         n(in.plan->reads) + "}";
  if (in.histogram) {
    std::vector<std::pair<uint64_t, uint64_t>> h;
    for (const CountBin& b : *in.histogram) h.push_back({b.count, b.entries});
    j += ",\n    \"kmer_spectrum\": {\"valley\": " + n(c.valley) + ", \"peak\": " + n(c.peak) +
         ", \"counts\": " + pairs(h) + "}";
  }
  if (in.unstoredPairs) j += ",\n    \"unstored_pairs\": " + n(*in.unstoredPairs);
  j += "\n  }\n}\n";
  out.put(j);
}

std::string mqcNameBeside(const std::string& page) {
  for (const char* ext : {".html", ".htm"}) {
    const std::string e(ext);
    // The strict size test leaves a name that is nothing but the extension whole, so .html gives
    // .html_mqc.json. The comparison minds case: a.HTML gives a.HTML_mqc.json.
    if (page.size() > e.size() && page.compare(page.size() - e.size(), e.size(), e) == 0)
      return page.substr(0, page.size() - e.size()) + "_mqc.json";
  }
  return page + "_mqc.json";
}

std::string sampleOfPage(const std::string& page) {
  // The folder is cut off before the extension, so out/run1.html gives run1. A path that ends in a
  // slash gives an empty name.
  const size_t slash = page.rfind('/');
  std::string base = slash == std::string::npos ? page : page.substr(slash + 1);
  for (const char* ext : {".html", ".htm"}) {
    const std::string e(ext);
    if (base.size() > e.size() && base.compare(base.size() - e.size(), e.size(), e) == 0)
      return base.substr(0, base.size() - e.size());
  }
  return base;
}
