/*
 * Tallies a neighbor list read by read and turns the tallies into the figures the report writers
 * show. read() separates self entries from the rest and counts the rest by mismatch rate, overlap
 * length and neighbors per read. figures() copies these tallies and adds the reads that had no
 * neighbor; the median and maximum are worked out from its ascending pairs.
 */
#include "views/report_counts.h"

void ReportCounts::read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps) {
  entries_ += neighbors.size();
  uint64_t others = 0;
  for (size_t i = 0; i < neighbors.size(); ++i) {
    if (neighbors[i].neighbor == readid) {
      ++selfEntries_;
      continue;
    }
    ++others;
    const EntryOverlap& o = overlaps[i];
    ++rates_[mismatchRateBin(o.nerr, o.len)];
    const size_t len = static_cast<size_t>(o.len);
    if (len >= lengths_.size()) lengths_.resize(len + 1, 0);
    ++lengths_[len];
  }
  if (others > 0) ++perRead_[others];
}

ListFigures ReportCounts::figures(uint64_t reads, bool revcomp) const {
  ListFigures f;
  f.reads = reads;
  f.revcomp = revcomp;
  f.entries = entries_;
  f.selfEntries = selfEntries_;
  f.mismatchRates = rates_;
  uint64_t with = 0;
  for (const auto& [n, r] : perRead_) with += r;
  // Reads without neighbors never enter perRead_, so their number is a difference: with 10 reads
  // and 7 counted, {0, 3} goes first, which keeps the pairs ascending.
  if (reads > with) f.neighbors.push_back({0, reads - with});
  f.neighbors.insert(f.neighbors.end(), perRead_.begin(), perRead_.end());
  for (size_t len = 0; len < lengths_.size(); ++len)
    if (lengths_[len]) f.overlapLengths.push_back({len, lengths_[len]});
  return f;
}

uint64_t ListFigures::readsWithNeighbors() const {
  uint64_t with = 0;
  for (const auto& [n, r] : neighbors)
    if (n > 0) with += r;
  return with;
}

uint64_t ListFigures::twiceMedianNeighbors() const {
  const uint64_t with = readsWithNeighbors();
  if (with == 0) return 0;
  // The values at sorted positions (with - 1) / 2 and with / 2.
  const uint64_t lo = (with - 1) / 2, hi = with / 2;
  uint64_t seen = 0, a = 0, b = 0;
  bool haveA = false;
  // For the pairs {1, 2} and {4, 2}, lo is 1 and hi is 2: a becomes 1, b becomes 4, and the result
  // 5 stands for a median of 2.5.
  for (const auto& [n, r] : neighbors) {
    if (n == 0) continue;
    seen += r;
    if (!haveA && seen > lo) {
      a = n;
      haveA = true;
    }
    if (seen > hi) {
      b = n;
      break;
    }
  }
  return a + b;
}

uint64_t ListFigures::maxNeighbors() const { return neighbors.empty() ? 0 : neighbors.back().first; }
