#include "scan/table_runs.h"

#include <algorithm>

#include "scan/record_table.h"

uint64_t partitionRoomWords(uint64_t occurrences) {
  return std::max(2 * occurrences, RecordTable::placesShareWords(occurrences));
}

uint64_t tableRunBytes(uint64_t occurrences, uint64_t largestBucket, uint64_t roomPast) {
  const uint64_t room = roomPast > 0 ? roomPast : RecordTable::placesShareWords(occurrences);
  return 4 * (occurrences + std::max(room, 3 * largestBucket) + 1);
}

TableCut cutTable(const std::vector<uint64_t>& inBucket, uint64_t budget, uint64_t roomPast) {
  TableCut cut;
  for (size_t g = 0; g < inBucket.size();) {
    BucketRun run{g, g + 1};
    uint64_t occurrences = inBucket[g], largest = inBucket[g];
    for (++g; g < inBucket.size(); ++g) {
      const uint64_t more = occurrences + inBucket[g], larger = std::max(largest, inBucket[g]);
      if (tableRunBytes(more, larger, roomPast > 0 ? roomPast : partitionRoomWords(more)) > budget) break;
      occurrences = more;
      largest = larger;
      run.end = g + 1;
    }
    const uint64_t bytes = tableRunBytes(occurrences, largest, roomPast > 0 ? roomPast : partitionRoomWords(occurrences));
    cut.largestBytes = std::max(cut.largestBytes, bytes);
    cut.overBudget = cut.overBudget || bytes > budget;
    cut.runs.push_back(run);
  }
  return cut;
}
