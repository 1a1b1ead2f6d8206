// olaprun's progress lines on standard error: "olaprun: " and the text, the
// times since the start of the run and of the current stage, and the work
// folder's size at the end of each stage.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A size for people: "12.3 kB", "4.0 MB", "1.5 GB" (units of 1024).
std::string humanBytes(uint64_t n);
// A time or other figure with one decimal: "3.1".
std::string oneDecimal(double v);

class RunProgress {
 public:
  using Clock = std::chrono::steady_clock;
  double elapsed() const { return seconds(start_); }
  double stageElapsed() const { return seconds(stage_); }
  // A stage starts now.
  void begin() { stage_ = Clock::now(); }
  // "STAGE K/N done, T s": the k-th of a stage's n programs has finished.
  void done(const std::string& stage, size_t k, size_t n) const;
  // "STAGE finished in T s, work folder SIZE", with the work folder's size
  // at that moment (its inputs are still there, so the largest is the peak).
  void end(const std::string& stage, uint64_t workBytes);
  // The work folder held `bytes` at some moment of the current stage, more
  // than at its end (files that had no name, say).
  void reached(uint64_t bytes) { peak_ = std::max(peak_, bytes); }
  uint64_t peak() const { return peak_; }
  // One line on standard error; a Failure when it cannot be written.
  static void line(const std::string& text);

 private:
  static double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }
  Clock::time_point start_ = Clock::now();
  Clock::time_point stage_ = Clock::now();
  uint64_t peak_ = 0;
};
