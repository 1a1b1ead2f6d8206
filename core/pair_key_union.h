// The union of files of read pairs, each pair one 8-byte little-endian key
// (smaller read id << 32 | larger read id), each file sorted ascending
// without repeats: the scans write the pairs they could not store so, one
// file per scan, and a pair found by several scans counts once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The number of distinct keys over all files, by a merge of the sorted
// files. Each file is opened only while a block of it is read, so any
// number of files can be merged under a small descriptor limit. A file that
// cannot be read, whose size is not a multiple of 8, whose keys are not
// strictly ascending, or whose key is no pair of two different read ids
// below `reads`, is a Failure naming the file (and the key).
uint64_t countDistinctPairKeys(const std::vector<std::string>& files, uint64_t reads);
