// The command-line record shared by every program of the suite.
#pragma once

#include <vector>

// All programs accept the same option words; each reads the fields it needs.
// String fields point into argv and are never copied.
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
  int progress = 0;                    // -progress  seconds between progress lines; 0: none
  char* unstored = nullptr;            // -unstored  file of the pairs a list cannot hold

  // Parses "-word value" pairs. An unknown word prints
  // "Unrecognized option: word" on standard error and exits with status 1.
  Options(int argc, char** argv);

  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
};

// Conversions of option values, exactly as atoi/atof read them (no error is
// ever reported; a value without leading digits is 0).
int optionInt(const char* value);
float optionFloat(const char* value);
