// The pack record: a small text file beside a read file (its name + ".pack")
// saying how readpack packed it, so that a reader need not be told again
// whether the second half of the reads are the complements of the first.
// The read file itself stays as other programs read it. Lines of
// "word value", each ending in '\n':
//   reads N      the read file's read count
//   bytes B      the read file's size
//   revcomp 0|1  1: read N/2 + i is the reverse complement of read i
//   mates halves|interleaved   only for mates: how the forward reads pair
//                (read_mates.h); no line, no mates
// Words a reader does not know are skipped, so later records can say more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "reads/read_mates.h"

struct PackRecord {
  uint64_t reads = 0;
  uint64_t bytes = 0;
  bool revcomp = false;
  MateLayout mates = MateLayout::None;
};

// Where the record of a read file lies.
std::string packRecordPath(const std::string& readFile);

// The record's text.
std::string packRecordText(const PackRecord& record);

// The record of readFile, or none when there is no such file (a read file of
// an older readpack, or one made by hand). A record that cannot be read, is
// cut off or malformed is a Failure naming it.
std::optional<PackRecord> readPackRecord(const std::string& readFile);

// Whether the read file (of nRead reads and `bytes` bytes) holds the
// complements: the option when given, else the record's, else no. A record
// of another read file (its count or size differ), or an option the record
// contradicts, is a Failure naming the record.
bool packedRevcomp(const std::string& readFile, uint64_t nRead, uint64_t bytes, std::optional<bool> option);

// The mates of the read file (nRead reads, complements included when
// revcomp) as its record says; none without a record. Mates of an odd count
// of forward reads are a Failure naming the record.
ReadMates packedMates(const std::string& readFile, uint64_t nRead, bool revcomp);
