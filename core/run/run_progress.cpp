/*
 * Turns sizes and times into short text and writes progress lines. Both done and end send their
 * text through line, and end first raises the running peak to the work folder's size if that is
 * larger.
 */
#include "run/run_progress.h"

#include <algorithm>
#include <cstdio>

#include "run/stderr_text.h"

// Sizes under 1 MB print as kB, however small: 512 gives "0.5 kB" and 0 gives "0.0 kB".
std::string humanBytes(uint64_t n) {
  char buf[32];
  if (n >= (1ULL << 30))
    std::snprintf(buf, sizeof buf, "%.1f GB", n / double(1ULL << 30));
  else if (n >= (1ULL << 20))
    std::snprintf(buf, sizeof buf, "%.1f MB", n / double(1ULL << 20));
  else
    std::snprintf(buf, sizeof buf, "%.1f kB", n / 1024.0);
  return buf;
}

std::string oneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void RunProgress::done(const std::string& stage, size_t k, size_t n) const {
  line(stage + " " + std::to_string(k) + "/" + std::to_string(n) + " done, " + oneDecimal(elapsed()) + " s");
}

void RunProgress::end(const std::string& stage, uint64_t workBytes) {
  peak_ = std::max(peak_, workBytes);
  line(stage + " finished in " + oneDecimal(seconds(stage_)) + " s, work folder " + humanBytes(workBytes));
}

void RunProgress::line(const std::string& text) { writeToStderr("olaprun: " + text + "\n"); }
