// olapscan's checks of the ranges on its command line: the read ranges
// -st..-ed2, read-range mode's words, and its range within the read file.
#pragma once

#include "cli/option_table.h"
#include "cli/options.h"
#include "reads/mmap_reads.h"
#include "scan/neighbor_scan.h"

// The read ranges [-st, -ed) and [-st2, -ed2) select nothing, but must keep
// st <= st2 and ed <= ed2: a Failure naming the requirement otherwise.
void requireOrderedReadRanges(const Options& opt);

// Read-range mode (-list_st or -list_ed given) walks whole tables: the range
// must not end before it starts, no hash range goes with it, and the -input
// files come in pairs. A UsageError (or OptionError) otherwise.
void requireReadRangeInputs(const Options& opt, const OptionTable& table);

// Sets the read range [list_st, list_ed) of read-range mode within the read
// file (-list_ed 0 is its end); a Failure when it lies past the file's end.
void resolveReadRange(const Options& opt, const MMAPReads& reads, ScanParams& params);
