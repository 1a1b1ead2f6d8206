#include "cli/option_values.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> strictWhole(const char* text, int64_t min, int64_t max) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!isDigit(*p)) return std::nullopt;
  // A minus sign is no way to write a value of a range without negatives.
  if (negative && min >= 0) return std::nullopt;
  // Accumulated as the magnitude and refused as soon as it passes the
  // range's bound on that side, so no run of digits can overflow.
  const uint64_t limit = negative ? uint64_t(0) - static_cast<uint64_t>(min)
                                  : static_cast<uint64_t>(std::max<int64_t>(max, 0));
  uint64_t magnitude = 0;
  for (; isDigit(*p); ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (magnitude > limit / 10 || magnitude * 10 + digit > limit) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (*p) return std::nullopt;
  const int64_t value =
      negative ? static_cast<int64_t>(uint64_t(0) - magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<double> strictDecimal(const char* text, double min, double max) {
  // The syntax is checked here; strtod alone would also take "nan", "inf",
  // hexadecimal forms and leading space.
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  int digits = 0;
  for (; isDigit(*p); ++p) ++digits;
  if (*p == '.') {
    ++p;
    for (; isDigit(*p); ++p) ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '-' || *p == '+') ++p;
    if (!isDigit(*p)) return std::nullopt;
    while (isDigit(*p)) ++p;
  }
  if (*p) return std::nullopt;
  errno = 0;
  const double value = std::strtod(text, nullptr);
  if (errno == ERANGE || !std::isfinite(value) || value < min || value > max) return std::nullopt;
  return value;
}

std::optional<bool> strictSwitch(const char* text) {
  for (const char* on : {"1", "true", "yes", "on"})
    if (strcasecmp(text, on) == 0) return true;
  for (const char* off : {"0", "false", "no", "off"})
    if (strcasecmp(text, off) == 0) return false;
  return std::nullopt;
}
