// The lines a program of the suite writes to standard error while olaprun
// runs it: progress lines (olaprun condenses them), warnings (shown as they
// come) and the rest (its messages, kept for the report of a failure).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct RangeProgress {
  uint64_t done = 0;   // k-mers of the program's range walked so far
  uint64_t total = 0;  // k-mers in its range
  bool operator==(const RangeProgress&) const = default;
};

// "olapscan: progress: D of N k-mers" (or "olaptune: ..."), exactly; any other
// line is no progress line.
std::optional<RangeProgress> parseProgressLine(std::string_view line);

// A line holding ": warning: ".
bool isWarningLine(std::string_view line);

// readpack's warning that reads are longer than a classic list's offsets
// reach: olaprun acts on it itself (wide lists) unless told -wide 0.
bool isLongReadWarning(std::string_view line);
// readpack's note on mates, which olaprun tells in its own words.
bool isMatesNote(std::string_view line);
// Either of the two.
bool isLongReadWarningOrMatesNote(std::string_view line);

// Cuts bytes that come in pieces into lines (without their line ends). A
// line longer than kLongest is cut there, so a program that never ends a
// line cannot make olaprun hold all it says.
class LineSplitter {
 public:
  static constexpr size_t kLongest = 64 * 1024;

  template <class F>
  void feed(std::string_view bytes, F&& onLine) {
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      const size_t take = std::min(end == std::string_view::npos ? bytes.size() : end, kLongest - partial_.size());
      partial_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      const bool ended = !bytes.empty() && bytes.front() == '\n';
      if (ended) bytes.remove_prefix(1);
      if (ended || partial_.size() == kLongest) {
        onLine(std::string_view(partial_));
        partial_.clear();
      }
    }
  }
  // The last line, when the program ended without a line end.
  template <class F>
  void finish(F&& onLine) {
    if (!partial_.empty()) onLine(std::string_view(partial_));
    partial_.clear();
  }

 private:
  std::string partial_;
};
