/*
 * Stops a run whose range words contradict each other or reach outside the read file, and hands
 * the accepted range on in ScanParams; the first two checks need only the parsed command line, the
 * last one the opened read file for its count.
 */
#include "range_checks.h"

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "cli/word_checks.h"

void requireOrderedReadRanges(const Options& opt) {
  if (opt.read_st > opt.read_st2)
    throw Failure("read ranges: requirement st1 <= st2 failed (-st " + std::to_string(opt.read_st) +
                  " is above -st2 " + std::to_string(opt.read_st2) + ")");
  if (opt.read_ed > opt.read_ed2)
    throw Failure("read ranges: requirement ed1 <= ed2 failed (-ed " + std::to_string(opt.read_ed) +
                  " is above -ed2 " + std::to_string(opt.read_ed2) + ")");
}

void requireReadRangeInputs(const Options& opt, const OptionTable& table) {
  requireOpenEndedRange("-list_st", opt.list_st, "-list_ed", opt.list_ed);
  if (table.given("-ihash_st") || table.given("-ihash_ed"))
    throw UsageError("-ihash_st and -ihash_ed do not go with -list_st or -list_ed: read-range scans walk whole tables");
  // No -input at all passes here, as 0 is even.
  if (opt.inputFNames.size() % 2 != 0)
    throw UsageError("read-range scans take -input in pairs (a hash file, then its index file); " +
                     std::to_string(opt.inputFNames.size()) + " -input files given");
}

void resolveReadRange(const Options& opt, const MMAPReads& reads, ScanParams& params) {
  // With 1000 reads, -list_st 200 alone gives [200, 1000).
  const unsigned long long ed = opt.list_ed != 0 ? opt.list_ed : reads.nRead;
  // When -list_ed is 0 the end equals the read count, so only the start can be too large, and the
  // message names -list_st.
  const char* word = opt.list_ed != 0 ? "-list_ed" : "-list_st";
  const unsigned long long past = opt.list_ed != 0 ? opt.list_ed : opt.list_st;
  // A start equal to the end passes and gives an empty range.
  if (ed > reads.nRead || opt.list_st > ed)
    throw Failure(reads.path() + ": " + word + " " + std::to_string(past) + " lies past the end of the read file (" +
                  std::to_string(reads.nRead) + " reads)");
  params.listRange = true;
  params.read_st = opt.list_st;
  params.read_ed = static_cast<uint32_t>(ed);
}
