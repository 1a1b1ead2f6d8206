// The file of the pairs of reads that a scan found overlapping at an
// alignment no list entry can hold (olapscan and olaptune -unstored FILE).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"

// The file holds one 8-byte little-endian key per pair, (smaller read id <<
// 32) | larger read id, in ascending order, each pair once; nothing else.
// The files of runs over different hash ranges may share pairs: their union
// counts each pair once.

// Writes keys (ascending, distinct) into out; out is then closed or
// committed by the caller.
void writeUnstoredPairs(OutputFile& out, const std::vector<uint64_t>& keys);

// The keys of such a file. A size that is no multiple of 8, or keys not in
// strictly ascending order, is a Failure naming the file.
std::vector<uint64_t> readUnstoredPairs(const std::string& path);
