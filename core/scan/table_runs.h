// The k-mer table built in memory cut into runs of hash buckets, each run's
// records and places within a share of the memory budget: one run when the
// whole table fits, else as few runs as fit.
#pragma once

#include <cstdint>
#include <vector>

#include "kmers/kmer_records_build.h"

// Bytes of one run of `occurrences` occurrences whose largest bucket holds
// `largestBucket`: a Rec a record, and past them the room the build's
// rounds and the pairing's places take (roomPast records, 0: a share's
// places as RecordTable::placesShareWords gives them).
template <class Rec>
uint64_t tableRunBytes(uint64_t occurrences, uint64_t largestBucket, uint64_t roomPast);

// Records of room past a partition's records: a partition costs two
// passes over the reads and one more per round of its build, so it takes
// eight bytes of room an occurrence (two thirds of an occurrence while
// built with four-byte records, half with eight), most of its build in one
// or two rounds, rather than the whole table's third.
template <class Rec>
uint64_t partitionRoomWords(uint64_t occurrences);

struct TableCut {
  std::vector<BucketRun> runs;
  uint64_t largestBytes = 0;  // of the largest run
  bool overBudget = false;    // a bucket alone takes more than the budget
};

// Consecutive buckets (inBucket: each one's occurrences) taken into a run
// while its bytes (with roomPast words past it, 0: partitionRoomWords)
// stay within budget; every run takes one bucket at least.
template <class Rec>
TableCut cutTable(const std::vector<uint64_t>& inBucket, uint64_t budget, uint64_t roomPast);
