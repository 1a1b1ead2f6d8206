// A program's usage: what it says before and after the lines of the words
// its option table lists, each shown with its default.
#pragma once

#include <string>

#include "cli/option_table.h"

// The table is made over fresh settings, so that the defaults shown are the
// ones a command line starts from.
template <class Settings>
std::string usageText(const std::string& head, OptionTable (*optionTable)(Settings&), const std::string& tail) {
  Settings defaults;
  return head + optionTable(defaults).help() + tail;
}
