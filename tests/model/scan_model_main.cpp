// scan_model [--pairs] MODE options...: the model of olapscan (MODE olapscan)
// or olaptune (MODE olaptune), for benchmarks and checks on the same inputs.
// --pairs prints the number of visited pairs on standard error at the end.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "cli/options.h"
#include "cli/program_main.h"
#include "scan/scan_run.h"
#include "scan_model.h"

namespace {

const char kUsage[] =
    "usage: scan_model [--pairs] olapscan|olaptune OPTIONS...\n"
    "Runs the plain model of the scan with the options of the named program.\n"
    "--pairs: print \"pairs visited: N\" on standard error at the end.\n";

bool printPairs = false;

// argv[0] is the mode word, the options follow it.
int run(int argc, char** argv) {
  bool tune = std::strcmp(argv[0], "olaptune") == 0;
  if (!tune && std::strcmp(argv[0], "olapscan") != 0)
    throw UsageError(std::string("unknown mode ") + argv[0]);
  // The scans' own words too: -wide picks the layout the model writes.
  Options opt;
  OptionTable table = suiteOptionTable(opt);
  addScanOnlyOptions(table, opt);
  table.parse(argc, argv);
  requireScanOptions(opt);
  uint64_t visited = 0;
  runScanModel(tune, opt, &visited);
  if (printPairs) std::fprintf(stderr, "pairs visited: %" PRIu64 "\n", visited);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--pairs") == 0) {
    printPairs = true;
    --argc;
    ++argv;
  }
  if (argc < 2) return runProgram("scan_model", kUsage, 1, argv, run);
  return runProgram("scan_model", kUsage, argc - 1, argv + 1, run);
}
