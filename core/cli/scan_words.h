// What olapscan and olaptune share on their command lines: the table of
// their words, the usage line both give a word, and the paragraphs on what
// a list entry holds.
#pragma once

#include <initializer_list>

#include "cli/option_table.h"
#include "cli/options.h"

// The suite's words, the scans' own (-progress, -unstored, -wide), and the
// hash range [-ihash_st, -ihash_ed) in order.
OptionTable scanOptionTable(Options& o);

// Lists the words in the usage, in the order given, each with the line both
// scans give it: -input, -read, -ihash_st, -ihash_ed, -h, -e, -K, -progress
// (whose line names the program), -unstored, -wide, -fpre and -fsuf; a
// std::logic_error for another word.
void showScanWords(OptionTable& t, const char* program, std::initializer_list<const char*> words);

// The usage's paragraphs on a list entry's fields: what reads longer than
// 127 bases lose to them, -unstored, and the wide layout of -wide 1.
extern const char kListEntryText[];
