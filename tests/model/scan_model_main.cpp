// scan_model MODE options...: the model of olapscan (MODE olapscan) or
// olaptune (MODE olaptune), for benchmarks and checks on the same inputs.
#include <cstring>

#include "failure.h"
#include "neighbor_scan.h"
#include "options.h"
#include "program_main.h"
#include "scan_model.h"

namespace {

const char kUsage[] =
    "usage: scan_model olapscan|olaptune OPTIONS...\n"
    "Runs the plain model of the scan with the options of the named program.\n";

// argv[0] is the mode word, the options follow it.
int run(int argc, char** argv) {
  bool tune = std::strcmp(argv[0], "olaptune") == 0;
  if (!tune && std::strcmp(argv[0], "olapscan") != 0)
    throw UsageError(std::string("unknown mode ") + argv[0]);
  Options opt(argc, argv);
  requireScanOptions(opt);
  runScanModel(tune, opt);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return runProgram("scan_model", kUsage, 1, argv, run);
  return runProgram("scan_model", kUsage, argc - 1, argv + 1, run);
}
