// olapgraph's option words and the request made from them.
#pragma once

#include "cli/option_table.h"
#include "graph/string_graph_run.h"

// The words as the user gives them; the request is made from them.
struct GraphOptions {
  char* input = nullptr;
  char* read = nullptr;
  char* names = nullptr;
  bool revcomp = false;
  char* out = nullptr;
  char* contained = nullptr;
  unsigned fuzz = 10;
  float dropRatio = 0;
  bool tips = false;
  unsigned tipReads = 4;
  bool bubbles = false;
  unsigned bubbleBases = 0;
  bool isolated = false;
  unsigned threads = 1;
  bool gzip = false;
};

OptionTable optionTable(GraphOptions& o);

// What a command line asks olapgraph for.
struct GraphCommand {
  StringGraphRequest request;
  const char* out = nullptr;        // the GFA; null: standard output
  bool gzip = false;                // the GFA gzip-compressed (BGZF)
  const char* contained = nullptr;  // the contained reads' names, or none
};

// The command of a command line; a UsageError (or OptionError) for one that
// olapgraph cannot run with.
GraphCommand parseGraphCommand(int argc, char** argv);
