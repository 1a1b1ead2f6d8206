// Option words that a program adds to the suite's table, read strictly: a
// value that is no valid number stops the run instead of reading as 0.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// The "-word value" pairs of argv whose word is one of `own`, taken out; the
// other words (after argv[0]) stay in `rest` for the Options record. A word
// given twice keeps its last value.
struct OwnOptions {
  std::map<std::string, char*> values;
  std::vector<char*> rest;
  const char* get(const std::string& word) const {
    auto it = values.find(word);
    return it == values.end() ? nullptr : it->second;
  }
};
OwnOptions takeOwnOptions(int argc, char** argv, std::initializer_list<const char*> own);

// value as a whole number in [min, max] (decimal digits only); otherwise a
// UsageError naming word, the allowed range and the value.
uint64_t wholeNumber(const char* word, const char* value, uint64_t min, uint64_t max);

// value as a decimal number in [min, max]; otherwise a UsageError.
double decimalNumber(const char* word, const char* value, double min, double max);
