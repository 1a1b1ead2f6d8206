// Joins neighbor list files that cover consecutive read ranges into one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/id_range.h"
#include "base/output_file.h"

// A list file whose records all belong to the reads of range.
struct ListPiece {
  std::string path;
  IdRange range;
};

// Appends the records of every piece, in the order given, to out. Pieces of
// consecutive ascending ranges give the list file of the whole range, since
// a list file is its records in ascending read id. Each piece is checked
// first by the shared record checks (ListRecordChecks: complete records,
// read ids strictly ascending, reads and neighbors below nReads, and the
// writers' form: at least one neighbor, neighbor ids strictly ascending),
// and its read ids must lie inside the piece's range; otherwise a Failure
// names the piece, the record and what is wrong. The pieces must share one
// layout (neighbor_list_file.h); a wide join holds the file header once. poll() is called now and then (to stop early).
void joinLists(const std::vector<ListPiece>& pieces, uint64_t nReads, OutputFile& out,
               const std::function<void()>& poll = {});
