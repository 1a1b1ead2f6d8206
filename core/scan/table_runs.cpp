/*
 * Prices and cuts a table by arithmetic on bucket counts alone, touching no records. cutTable is
 * greedy: it lengthens a run bucket by bucket, pricing every extension with tableRunBytes, and
 * takes the room from partitionRoomWords when the caller fixes none.
 */
#include "scan/table_runs.h"

#include <algorithm>

#include "scan/record_table.h"

template <class Rec>
uint64_t partitionRoomWords(uint64_t occurrences) {
  using Table = RecordTable<Rec>;
  // For 300 occurrences this part gives 8 * 300 / 4 = 600 records of four bytes, or 4 * 300 / 8 =
  // 150 of eight.
  constexpr uint64_t kRoomBytes = sizeof(Rec) == 4 ? 8 : 4;
  return std::max(kRoomBytes * occurrences / sizeof(Rec), Table::roomForPlaces(Table::placesShareWords(occurrences)));
}

template <class Rec>
uint64_t tableRunBytes(uint64_t occurrences, uint64_t largestBucket, uint64_t roomPast) {
  using Table = RecordTable<Rec>;
  const uint64_t room = roomPast > 0 ? roomPast : Table::roomForPlaces(Table::placesShareWords(occurrences));
  // The room is raised where the largest bucket needs more than was asked for.
  return sizeof(Rec) * (occurrences + std::max(room, kOccurrenceWords<Rec> * largestBucket) + 1);
}

template <class Rec>
TableCut cutTable(const std::vector<uint64_t>& inBucket, uint64_t budget, uint64_t roomPast) {
  TableCut cut;
  for (size_t g = 0; g < inBucket.size();) {
    BucketRun run{g, g + 1};
    uint64_t occurrences = inBucket[g], largest = inBucket[g];
    for (++g; g < inBucket.size(); ++g) {
      const uint64_t more = occurrences + inBucket[g], larger = std::max(largest, inBucket[g]);
      // On a break g still points at the refused bucket, which opens the next run.
      if (tableRunBytes<Rec>(more, larger, roomPast > 0 ? roomPast : partitionRoomWords<Rec>(more)) > budget) break;
      occurrences = more;
      largest = larger;
      run.end = g + 1;
    }
    const uint64_t bytes = tableRunBytes<Rec>(occurrences, largest, roomPast > 0 ? roomPast : partitionRoomWords<Rec>(occurrences));
    cut.largestBytes = std::max(cut.largestBytes, bytes);
    // Only a run of one bucket can exceed the budget, since every extension was priced by this
    // same formula.
    cut.overBudget = cut.overBudget || bytes > budget;
    cut.runs.push_back(run);
  }
  return cut;
}

template uint64_t partitionRoomWords<uint32_t>(uint64_t);
template uint64_t partitionRoomWords<uint64_t>(uint64_t);
template uint64_t tableRunBytes<uint32_t>(uint64_t, uint64_t, uint64_t);
template uint64_t tableRunBytes<uint64_t>(uint64_t, uint64_t, uint64_t);
template TableCut cutTable<uint32_t>(const std::vector<uint64_t>&, uint64_t, uint64_t);
template TableCut cutTable<uint64_t>(const std::vector<uint64_t>&, uint64_t, uint64_t);
