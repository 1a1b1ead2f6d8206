/*
 * Merges the sorted files through a min-heap holding at most one pending key per file, and counts
 * how often the smallest key changes.
 */
#include "lists/pair_key_union.h"

#include <functional>
#include <queue>
#include <utility>

#include "lists/unstored_pairs.h"

uint64_t countDistinctPairKeys(const std::vector<std::string>& files, uint64_t reads) {
  std::vector<UnstoredPairReader> inputs;
  inputs.reserve(files.size());
  for (const std::string& f : files) inputs.emplace_back(f, reads);

  using Head = std::pair<uint64_t, size_t>;  // a file's next key, the file
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  for (size_t i = 0; i < inputs.size(); ++i) {
    uint64_t key;
    if (inputs[i].next(key)) heads.push({key, i});
  }
  uint64_t distinct = 0;
  bool any = false;
  uint64_t last = 0;
  while (!heads.empty()) {
    const auto [key, i] = heads.top();
    heads.pop();
    // Equal keys leave the heap in a row, so comparing with the last one suffices: files {5, 9}
    // and {5} pop 5, 5, 9 and count 2.
    if (!any || key != last) ++distinct;
    any = true;
    last = key;
    uint64_t next;
    if (inputs[i].next(next)) heads.push({next, i});
  }
  return distinct;
}
