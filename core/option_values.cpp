/*
 * Separates a program's own option pairs from argv, leaving the rest laid out like argv with the
 * program name first, and turns option values into numbers, throwing a UsageError for text that is
 * not wholly a number in range.
 */
#include "option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "failure.h"

OwnOptions takeOwnOptions(int argc, char** argv, std::initializer_list<const char*> own) {
  OwnOptions out;
  out.rest.push_back(argv[0]);
  for (int i = 1; i < argc; i += 2) {
    bool mine = false;
    for (const char* w : own) mine = mine || std::strcmp(w, argv[i]) == 0;
    if (mine && i + 1 < argc) {
      out.values[argv[i]] = argv[i + 1];
      continue;
    }
    out.rest.push_back(argv[i]);
    if (i + 1 < argc) out.rest.push_back(argv[i + 1]);
  }
  return out;
}

uint64_t wholeNumber(const char* word, const char* value, uint64_t min, uint64_t max) {
  auto bad = [&]() -> UsageError {
    return UsageError(std::string(word) + ": expected a whole number from " + std::to_string(min) +
                      " to " + std::to_string(max) + ", got \"" + value + "\"");
  };
  // Nineteen digits reach at most 10^19 - 1, below 2^64, so the sum built below cannot wrap.
  // Leading zeros count toward the length.
  if (!*value || std::strlen(value) > 19) throw bad();
  uint64_t v = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') throw bad();
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (v < min || v > max) throw bad();
  return v;
}

double decimalNumber(const char* word, const char* value, double min, double max) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(value, &end);
  // *end rejects text left after the number, as in "0.5x". isfinite is needed for "nan", which
  // strtod accepts and which would pass both range comparisons.
  if (!*value || *end || errno == ERANGE || !std::isfinite(v) || v < min || v > max) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", min, max);
    throw UsageError(std::string(word) + ": expected a number from " + range + ", got \"" +
                     value + "\"");
  }
  return v;
}
