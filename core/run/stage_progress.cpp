#include "run/stage_progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

StageProgress::StageProgress(std::vector<uint64_t> totals, double interval)
    : totals_(std::move(totals)), walked_(totals_.size(), 0), interval_(interval), next_(interval) {
  for (uint64_t t : totals_) total_ += t;
}

void StageProgress::update(size_t job, uint64_t done) {
  if (job >= totals_.size()) return;
  done = std::min(done, totals_[job]);
  // A program's lines come in order, but a late one must not move back.
  if (done <= walked_[job]) return;
  done_ += done - walked_[job];
  walked_[job] = done;
}

void StageProgress::finished(size_t job) {
  if (job < totals_.size()) update(job, totals_[job]);
}

bool StageProgress::due(double now) {
  if (now < next_) return false;
  // On the interval's beat, however late the asking came; beats missed
  // while no one asked are not made up.
  while (next_ <= now) next_ += interval_;
  return true;
}

std::string StageProgress::text() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%llu of %llu k-mers (%.1f%%)", static_cast<unsigned long long>(done_),
                static_cast<unsigned long long>(total_),
                total_ ? 100.0 * static_cast<double>(done_) / static_cast<double>(total_) : 100.0);
  return buf;
}
