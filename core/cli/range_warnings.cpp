/*
 * Both warnings are built here as text only; the functions see just the two ends, so the caller
 * must know that the end option was left out.
 */
#include "cli/range_warnings.h"

namespace {

// 0 gives "no k-mer", 1 "one k-mer", 5 "5 k-mers".
std::string count(unsigned n, const char* one, const char* many) {
  return n == 0 ? std::string("no ") + one : n == 1 ? std::string("one ") + one : std::to_string(n) + " " + many;
}

}  // namespace

std::string defaultHashEndWarning(const char* program, unsigned st, unsigned ed) {
  // The ends are compared before subtracting because unsigned values wrap: 5 to 1 would count
  // 4294967292 k-mers.
  return std::string(program) + ": warning: -ihash_ed not given: scanning hash ids " + std::to_string(st) +
         " to " + std::to_string(ed) + " only (" + count(ed > st ? ed - st : 0, "k-mer", "k-mers") +
         "); -ihash_ed N sets the end of the range\n";
}

std::string defaultReadEndWarning(const char* program, unsigned st, unsigned ed) {
  return std::string(program) + ": warning: -ed not given: merging read ids " + std::to_string(st) + " to " +
         std::to_string(ed) + " only (" + count(ed > st ? ed - st : 0, "read", "reads") +
         (ed > st ? "" : ", so the list file is empty") + "); -ed N sets the end of the read range\n";
}
