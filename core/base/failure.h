// Exceptions that end a run with one line on standard error.
#pragma once

#include <stdexcept>
#include <string>

// A problem with an input, an output or the data: the message names the file
// (or the object) and what is wrong; the program's name is put in front of it.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Data this way of working cannot serve exactly, where another way of the
// suite does (the cluster road's jobs, where only the table files serve):
// the program ends with kDeclinedStatus rather than 1, so that a caller can
// go the other way.
struct Declined : Failure {
  using Failure::Failure;
};
inline constexpr int kDeclinedStatus = 3;

// A command line that the program cannot run with; the usage text follows it.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An option word with no value or a value outside what the word takes: the
// message names the word and the value; a pointer to --help follows it.
struct OptionError : UsageError {
  using UsageError::UsageError;
};

// A word that is no option word of the program; what() is the word itself.
struct UnknownOption : UsageError {
  using UsageError::UsageError;
};

// An input that cannot be opened. what() is the fixed message that callers
// and scripts match ("Could not open file 1." and the like); the path and the
// system's reason travel beside it so the user learns which file and why.
struct OpenError : std::runtime_error {
  OpenError(const std::string& message, std::string file, int errnum)
      : std::runtime_error(message), path(std::move(file)), error(errnum) {}
  std::string path;
  int error;  // errno of the failed call, 0 when there is none
};
