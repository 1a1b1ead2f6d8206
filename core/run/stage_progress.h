// The progress of a stage of programs that each walk a range of k-mers,
// condensed into one figure for the whole stage: the programs say how far
// they are every few seconds each, and a line per program and tick would
// bury everything else olaprun says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StageProgress {
 public:
  // totals[i]: the k-mers of job i's range; a line is due at most every
  // `interval` seconds.
  StageProgress(std::vector<uint64_t> totals, double interval);

  // Job i has walked `done` k-mers of its range (more than its range counts
  // as all of it: the figure is the plan's, not the program's).
  void update(size_t job, uint64_t done);
  // Job i has finished: all of its range is walked, final line or not.
  void finished(size_t job);

  // Whether a line is due at `now` (seconds since the stage began): one
  // per interval, the first after one interval. Asking for it marks it said.
  bool due(double now);
  // "D of N k-mers (P%)".
  std::string text() const;

  uint64_t done() const { return done_; }
  uint64_t total() const { return total_; }

 private:
  std::vector<uint64_t> totals_;
  std::vector<uint64_t> walked_;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
  double interval_;
  double next_;
};
