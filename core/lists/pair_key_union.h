// The union of files of read pairs, each pair one 8-byte little-endian key
// (smaller read id << 32 | larger read id), each file sorted ascending
// without repeats: the scans write the pairs they could not store so, one
// file per scan, and a pair found by several scans counts once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The number of distinct keys over all files, by a merge of the sorted
// files, each read through UnstoredPairReader (unstored_pairs.h): any
// number of files under a small descriptor limit, and a file that is no
// such list of pairs of reads below `reads` is that reader's Failure.
uint64_t countDistinctPairKeys(const std::vector<std::string>& files, uint64_t reads);
