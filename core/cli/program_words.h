// A program's words go through its option table, made by a function
// OptionTable optionTable(Settings&) over the settings they set: the usage
// lists them, and the command line is parsed by it.
#pragma once

#include <string>

#include "cli/option_table.h"

// The usage: head, the lines of the words the table lists, tail. The table
// is made over fresh settings, so that the defaults shown are the ones a
// command line starts from.
template <class Settings>
std::string usageText(const std::string& head, OptionTable (*optionTable)(Settings&), const std::string& tail) {
  Settings defaults;
  return head + optionTable(defaults).help() + tail;
}

// Sets s from argv through the table (which throws as OptionTable::parse
// does) and returns the table, which knows the words given.
template <class Settings>
OptionTable parseWords(Settings& s, OptionTable (*optionTable)(Settings&), int argc, char** argv) {
  OptionTable table = optionTable(s);
  table.parse(argc, argv);
  return table;
}
