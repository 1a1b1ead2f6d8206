// The histogram of a k-mer table's occurrence counts as a text file: what
// the report draws the k-mer spectrum from (olaprun writes it in its work
// folder, olapplan -histogram beside a plan, olapdump -histogram reads it).
#pragma once

#include <string>
#include <vector>

#include "kmers/kmer_counts.h"

// A comment line naming the columns, then one line per count with entries:
// the count and its number of index entries, tab-separated, ascending by
// count; last, "total" and the sum of the entries, so that a file cut short
// is told from a smaller histogram.
std::string formatCountHistogram(const std::vector<CountBin>& histogram);

// A histogram as formatCountHistogram writes it. Lines starting with '#'
// are comments. A line that is not two whole numbers separated by a tab, a
// count not above the one before, an entry count of 0, a missing total line
// or one that is not the sum, anything after it, or a file that cannot be
// read is a Failure naming the file (and the line).
std::vector<CountBin> readCountHistogramFile(const std::string& path);
