// What the report page shows of a neighbor list, counted over the entries
// the summary counts: the forward reads' entries, self entries aside.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kmers/kmer_counts.h"
#include "plan/shard_plan.h"
#include "views/list_text_writers.h"

struct ListFigures {
  uint64_t reads = 0;  // the reads counted (the forward ones with revcomp)
  bool revcomp = false;
  uint64_t entries = 0, selfEntries = 0;
  // Reads per number of neighbors other than themselves, ascending by the
  // number, reads without any counted at 0; the reads add up to `reads`.
  std::vector<std::pair<uint64_t, uint64_t>> neighbors;
  // Entries other than self entries per overlap length, ascending.
  std::vector<std::pair<uint64_t, uint64_t>> overlapLengths;
  std::array<uint64_t, kMismatchRateBinCount> mismatchRates{};

  uint64_t readsWithNeighbors() const;
  // Over the reads with neighbors (the summary's median), twice the median
  // so that a half stays whole; 0 when no read has one.
  uint64_t twiceMedianNeighbors() const;
  uint64_t maxNeighbors() const;
};

class ReportCounts {
 public:
  void read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps);
  // reads: the reads counted, as the summary's (forward reads with revcomp).
  ListFigures figures(uint64_t reads, bool revcomp) const;

 private:
  uint64_t entries_ = 0, selfEntries_ = 0;
  std::map<uint64_t, uint64_t> perRead_;  // reads per neighbor count, reads with neighbors only
  std::vector<uint64_t> lengths_;         // entries per overlap length
  std::array<uint64_t, kMismatchRateBinCount> rates_{};
};

// Everything the report page and its MultiQC file show.
struct ReportInputs {
  std::string sample;  // what MultiQC names the row, the page's title
  ListFigures figures;
  std::string summary;  // the summary's text, as olapdump writes it
  // What the run's plan says (max_cov, what the coverage filter skipped),
  // when given.
  const ShardPlan* plan = nullptr;
  std::optional<uint64_t> unstoredPairs;
  // The k-mers' occurrence counts, when given: the spectrum.
  const std::vector<CountBin>* histogram = nullptr;
};
