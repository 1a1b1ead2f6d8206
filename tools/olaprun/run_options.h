// olaprun's option words and the settings made from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "run/run_stages.h"

// The words as the user gives them; RunSettings is made from them.
struct RunOptions {
  std::vector<std::string> inputs;
  std::string fpre;
  std::string fsuf = "overlaps";
  unsigned K = 20, h = 40;
  float e = 0.1f;
  int max_cov = -1;  // automatic
  // Reads come from both strands: without their complements about half the
  // overlaps go unseen.
  bool revcomp = true;
  int mates = -1;  // auto
  const char* pairs = "both";
  std::string paf;  // empty: PREFIX + SUFFIX + ".paf"; "-": standard output
  std::string report;  // empty: no report page
  std::string gfa;  // empty: none; "-": standard output
  bool keep = false;
  int wide = -1;  // auto
  unsigned j = 0, threads = 0, parts = 0, shards = 0, merges = 0;  // 0: the default; threads is -j
  std::string memory;  // empty: the default
};

// Bytes of a -memory SIZE: a whole number, or one followed by K, M or G
// (powers of 1024, either case). An OptionError for anything else or 0.
uint64_t parseMemorySize(const std::string& text);

OptionTable optionTable(RunOptions& o);

// The settings of a command line; a UsageError (or OptionError) for one that
// olaprun cannot run with. -j defaults to the usable cores, -parts, -shards
// and -merges to -j.
RunSettings parseSettings(int argc, char** argv);
