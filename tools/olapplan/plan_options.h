// olapplan's option words: the suite's, with its own cut of the run and a
// -max_cov that also takes "auto".
#pragma once

#include "cli/option_table.h"
#include "cli/options.h"

struct PlanOptions {
  Options suite;
  unsigned shards = 1;
  unsigned merges = 1;
  int max_cov = -1;  // automatic
  bool longest = false;
  char* histogram = nullptr;  // where the k-mer count histogram goes, or nowhere
};

OptionTable optionTable(PlanOptions& o);
