// The command-line record shared by the core programs (olapscan, olaptune,
// kmerfuse, olapfuse) and the suite's table of option words.
#pragma once

#include <string>
#include <vector>

#include "cli/option_table.h"

// All core programs accept the same option words; each reads the fields it
// needs, and some words no program reads (ignoredSuiteWords). String fields
// point into argv and are never copied.
struct Options {
  char* readFName = nullptr;           // -read
  std::vector<char*> inputFNames;      // -input, repeatable, in order given
  char* confMatFName = nullptr;        // -confMat
  int K = 10;                          // -K
  int h = 20;                          // -h   minimum overlap in bases
  float e = 0.3f;                      // -e   largest mismatch fraction
  unsigned int nhash = 1;              // -nhash
  unsigned int ihash_st = 0;           // -ihash_st
  unsigned int ihash_ed = 1;           // -ihash_ed
  int blocksize = 1000;                // -blocksize
  int max_cov = 0;                     // -max_cov
  int min_cov = 0;                     // -min_cov
  int cov = 0;                         // -cov
  unsigned int read_st = 0;            // -st
  unsigned int read_ed = 0;            // -ed
  unsigned int read_st2 = 0;           // -st2
  unsigned int read_ed2 = 0;           // -ed2
  char* fpre = nullptr;                // -fpre
  char* fsuf = nullptr;                // -fsuf
  bool save_stats = false;             // -save_stats
  float h_rate = 0.0f;                 // -h_rate
  // The scans' own words (olapscan and olaptune only).
  unsigned int progress = 0;           // -progress  seconds between progress lines, 0: none
  char* unstoredFName = nullptr;       // -unstored
  unsigned int wide = 0;               // -wide  1: write the wide list layout
  unsigned int threads = 1;            // -threads  olapscan: threads of the scan
  // olapscan's read range (declared by olapscan alone).
  unsigned int list_st = 0;            // -list_st
  unsigned int list_ed = 0;            // -list_ed  0: the end of the read file

  Options() = default;
  // The suite's table over argv; throws UnknownOption or OptionError (see
  // OptionTable::parse).
  Options(int argc, char** argv);

  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
};

// Declares every word of the suite's table with its target in o and the
// values it takes; none is listed in a usage until the program lists it.
OptionTable suiteOptionTable(Options& o);

// The words of the suite's table that every program accepts and ignores,
// in the order declared.
std::vector<std::string> ignoredSuiteWords();

// Adds the words only the scans take: -progress, -unstored and -wide.
void addScanOnlyOptions(OptionTable& table, Options& o);
