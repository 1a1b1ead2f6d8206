/*
 * Turns a missing word or a reversed range into an exception that runProgram reports.
 */
#include "cli/word_checks.h"

#include "base/failure.h"

void requireGiven(bool given, const std::string& what) {
  if (!given) throw UsageError("missing " + what);
}

void requireOpenEndedRange(const char* stWord, unsigned st, const char* edWord, unsigned ed) {
  // 5 to 5 passes as an empty range, 5 to 4 throws.
  if (ed != 0 && st > ed)
    throw OptionError(std::string(stWord) + " " + std::to_string(st) + " " + edWord + " " + std::to_string(ed) +
                      ": the range ends before it starts (" + stWord + " may not exceed " + edWord + ")");
}
