// Checks of a command line's words that a program makes once its table has
// parsed them: the words it cannot do without, and ranges whose end 0
// stands for the end of a file.
#pragma once

#include <string>

// A UsageError "missing WHAT" unless the word was given; what names the word
// and what it stands for: "-read (the read file)".
void requireGiven(bool given, const std::string& what);

// An OptionError when the range [st, ed) ends before it starts, in the words
// OptionTable::ordered uses; an end of 0 (the end of the file) never does.
void requireOpenEndedRange(const char* stWord, unsigned st, const char* edWord, unsigned ed);
