// Strict conversions of option values: the whole text must be the value the
// user meant, or the conversion reports nothing and the caller refuses it.
// A value the user did not write (atoi's "2x" as 2, "abc" as 0) would run
// the program with settings nobody asked for.
#pragma once

#include <cstdint>
#include <optional>

// Decimal digits with an optional leading '-' or '+', nothing else (no
// space, no base prefix), within [min, max].
std::optional<int64_t> strictWhole(const char* text, int64_t min, int64_t max);

// A finite decimal number: optional sign, digits with at most one point
// (at least one digit), optional exponent "e" or "E" with optional sign and
// digits; within [min, max]. "nan", "inf", hexadecimal forms and a decimal
// comma are refused.
std::optional<double> strictDecimal(const char* text, double min, double max);

// 1, true, yes, on give true; 0, false, no, off give false (case does not
// matter); anything else nothing.
std::optional<bool> strictSwitch(const char* text);
