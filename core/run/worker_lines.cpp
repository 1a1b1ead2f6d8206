/*
 * Recognizes the programs' lines by their fixed text alone, keeping no state between calls. The
 * progress parser is strict and hands back both numbers or nothing, while the warning and note
 * tests look only for set phrases and leave the text around them unchecked.
 */
#include "run/worker_lines.h"

#include <charconv>

namespace {

// A whole number that is all of `text`.
std::optional<uint64_t> wholeNumber(std::string_view text) {
  uint64_t v = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so "12x" is refused by the end
  // check; a number beyond 64 bits is refused through ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<RangeProgress> parseProgressLine(std::string_view line) {
  constexpr std::string_view kTail = " k-mers", kOf = " of ", kMiddle = ": progress: ";
  bool known = false;
  for (std::string_view program : {"olapscan", "olaptune"})
    if (line.substr(0, program.size()) == program) {
      line.remove_prefix(program.size());
      known = true;
      break;
    }
  if (!known || line.substr(0, kMiddle.size()) != kMiddle) return std::nullopt;
  line.remove_prefix(kMiddle.size());
  if (line.size() < kTail.size() || line.substr(line.size() - kTail.size()) != kTail) return std::nullopt;
  line.remove_suffix(kTail.size());
  // Of "olapscan: progress: 5 of 20 k-mers" only "5 of 20" is left here, which gives done 5 and
  // total 20.
  const size_t of = line.find(kOf);
  if (of == std::string_view::npos) return std::nullopt;
  const auto done = wholeNumber(line.substr(0, of));
  const auto total = wholeNumber(line.substr(of + kOf.size()));
  if (!done || !total) return std::nullopt;
  return RangeProgress{*done, *total};
}

bool isWarningLine(std::string_view line) { return line.find(": warning: ") != std::string_view::npos; }

bool isLongReadWarning(std::string_view line) {
  constexpr std::string_view kHead = "readpack: warning: ", kLong = " reads are longer than ";
  return line.substr(0, kHead.size()) == kHead && line.find(kLong) != std::string_view::npos;
}

bool isMatesNote(std::string_view line) {
  constexpr std::string_view kHead = "readpack: note: the reads are ", kMates = " pairs of mates ";
  return line.substr(0, kHead.size()) == kHead && line.find(kMates) != std::string_view::npos;
}

bool isLongReadWarningOrMatesNote(std::string_view line) { return isLongReadWarning(line) || isMatesNote(line); }
