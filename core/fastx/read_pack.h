// readpack's packing: FASTA/FASTQ inputs into a read file and a names file.
// Part of olapfastx (it reads through FastxReader).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fastx/fastq_copy.h"
#include "reads/name_repeats.h"
#include "reads/names_file.h"
#include "reads/read_file_writer.h"
#include "reads/read_mates.h"

// Reads of up to this many bases have all their overlaps at offsets that a
// neighbor list can record (-127 to 127).
constexpr uint64_t kLongestListedRead = 128;

struct ReadPackCounts {
  uint64_t reads = 0;      // reads of the inputs (complements not counted)
  uint64_t longReads = 0;  // of them, longer than kLongestListedRead bases
  uint64_t longest = 0;    // bases of the longest read
  NameRepeats::Result repeated;  // reads whose name an earlier read has (after renaming mates)
  size_t inputs = 0;
  MateLayout mates = MateLayout::None;
  uint64_t matePairs = 0;     // pairs of mates
  uint64_t renamedPairs = 0;  // of them, named alike and so renamed NAME/1, NAME/2
  bool fastqWritten = false;  // the mates went to MatePacking::fastq too
  bool fastqWithoutQualities = false;  // not written: FASTA mates have no qualities
};

// What packReads does with mates.
struct MatePacking {
  // -1: the reads are mates when their names say so (findMates); 0: never;
  // 1: they must be, a Failure otherwise.
  int mates = -1;
  // With mates, the reads are written here as FASTQ under the names file's
  // names (committed); otherwise it is left unwritten. May be null.
  FastqCopy* fastq = nullptr;
};

// Reads every input in turn (FastxReader: "-" is standard input), each once
// front to back, and writes the reads into reads and their names into
// names, with the reverse complements (and their names again) after them
// when revcomp; the outputs are left for the caller to commit. An input's
// Failure stops the packing; so do more reads than 32-bit ids can name
// (half as many with revcomp), a Failure naming the input and the record.
// Mates (two inputs, or one interleaved, see read_mates.h) keep names of
// their own: a pair named alike becomes NAME/1 and NAME/2.
ReadPackCounts packReads(const std::vector<std::string>& inputs, bool revcomp, ReadFileWriter& reads,
                         NamesFileWriter& names, const MatePacking& mates = {});

// The warnings about the packed reads, one "readpack: warning: ..." line
// each, or "": first the mates' note (a "readpack: note: " line), then
// repeated names, last (the line a user sees when the output scrolls by)
// reads too long for every overlap to be recorded.
std::string readPackWarnings(const ReadPackCounts& counts);
