// olapdump's option words and the request made from them.
#pragma once

#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/options.h"
#include "views/list_dump.h"

// The words as the user gives them; the request is made from them.
struct DumpOptions {
  Options suite;
  bool revcomp = false;
  const char* format = "tsv";
  const char* pairs = "both";
  const char* cigar = "match";
  bool gfaSeq = true;
  bool gzip = false;
  unsigned threads = 1;
  char* out = nullptr;
  char* names = nullptr;
  char* plan = nullptr;
  std::vector<std::string> unstored;
  char* histogram = nullptr;
  char* sample = nullptr;
  char* mqc = nullptr;
};

OptionTable optionTable(DumpOptions& o);

// What a command line asks olapdump for.
struct DumpCommand {
  ListDumpRequest request;
  const char* out = nullptr;  // the output file; null: standard output
  bool gzip = false;          // the output gzip-compressed (BGZF)
  // report: the MultiQC file, written beside OUT unless named; empty: none.
  std::string mqc;
};

// The command of a command line; a UsageError (or OptionError) for one that
// olapdump cannot run with.
DumpCommand parseDumpCommand(int argc, char** argv);
