// readpack's packing: FASTA/FASTQ inputs into a read file and a names file.
// Part of olapfastx (it reads through FastxReader).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reads/name_repeats.h"
#include "reads/names_file.h"
#include "reads/read_file_writer.h"

// Reads of up to this many bases have all their overlaps at offsets that a
// neighbor list can record (-127 to 127).
constexpr uint64_t kLongestListedRead = 128;

struct ReadPackCounts {
  uint64_t reads = 0;      // reads of the inputs (complements not counted)
  uint64_t longReads = 0;  // of them, longer than kLongestListedRead bases
  uint64_t longest = 0;    // bases of the longest read
  NameRepeats::Result repeated;  // reads whose name an earlier read has
};

// Reads every input in turn (FastxReader: "-" is standard input), each once
// front to back, and writes the reads into reads and their names into
// names, with the reverse complements (and their names again) after them
// when revcomp; the outputs are left for the caller to commit. An input's
// Failure stops the packing; so do more reads than 32-bit ids can name
// (half as many with revcomp), a Failure naming the input and the record.
ReadPackCounts packReads(const std::vector<std::string>& inputs, bool revcomp, ReadFileWriter& reads,
                         NamesFileWriter& names);

// The warnings about the packed reads, one "readpack: warning: ..." line
// each, or "": first repeated names, last (the line a user sees when the
// output scrolls by) reads too long for every overlap to be recorded.
std::string readPackWarnings(const ReadPackCounts& counts);
