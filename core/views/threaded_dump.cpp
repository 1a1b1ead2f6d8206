#include "views/threaded_dump.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>

#include "base/ordered_pipeline.h"

namespace {

// Consecutive records of the list and, once a worker has been at it, their
// text.
struct Block {
  std::vector<uint32_t> readIds;
  std::vector<uint32_t> counts;  // entries per record
  std::vector<NeighborListReader::Entry> entries;
  bool last = false;             // the list ends (or stops being readable) after it
  std::exception_ptr readFault;  // the record after this block's last could not be read
  std::vector<char> text;
  std::exception_ptr formatFault;  // an entry of the block has no valid overlap
};

// The reader's part: the next records in file order into block; false
// when the list ends after them.
bool fill(NeighborListReader& list, size_t blockEntries, std::vector<NeighborListReader::Entry>& record,
          Block& block) {
  block.readIds.clear();
  block.counts.clear();
  block.entries.clear();
  block.readFault = nullptr;
  block.last = false;
  try {
    uint32_t readid;
    while (block.entries.size() < blockEntries && block.readIds.size() < blockEntries) {
      if (!list.next(readid, record)) {
        block.last = true;
        return false;
      }
      block.readIds.push_back(readid);
      block.counts.push_back(static_cast<uint32_t>(record.size()));
      block.entries.insert(block.entries.end(), record.begin(), record.end());
    }
  } catch (...) {
    // The records before it are shown first, as one thread shows them.
    block.readFault = std::current_exception();
    block.last = true;
  }
  return !block.last;
}

// A worker's part: the block's lines into text, then taken into the block.
void format(const ListEntryChecks& geometry, TextOut& text, const RecordLines& writer, Block& block) {
  ListEntries neighbors;
  std::vector<EntryOverlap> overlaps;
  const std::vector<int>& lengths = geometry.lengths();
  block.formatFault = nullptr;
  try {
    const NeighborListReader::Entry* at = block.entries.data();
    for (size_t r = 0; r < block.readIds.size(); ++r) {
      const uint32_t readid = block.readIds[r];
      neighbors.assign(at, at + block.counts[r]);
      at += block.counts[r];
      overlaps.clear();
      // The neighbors' lengths lie anywhere in the table: ask for all of
      // them before the first is needed.
      for (const auto& e : neighbors)
        if (e.neighbor < lengths.size()) __builtin_prefetch(lengths.data() + e.neighbor);
      for (const auto& e : neighbors) overlaps.push_back(geometry.overlap(readid, e.neighbor, e.info));
      writer(readid, neighbors, overlaps);
    }
  } catch (...) {
    block.formatFault = std::current_exception();
  }
  text.takeText(block.text);
}

}  // namespace

void dumpListInThreads(NeighborListReader& list, const ListEntryChecks& geometry, const MakeRecordLines& make,
                       const DumpThreads& how, TextOut& out) {
  // Every worker's writer is made here, before any thread starts, so that
  // what making one checks fails as it does with one thread.
  std::vector<std::unique_ptr<TextOut>> texts;
  std::vector<RecordLines> writers;
  for (unsigned i = 0; i < how.threads; ++i) {
    texts.push_back(std::make_unique<TextOut>(TextOut::InMemory{}));
    writers.push_back(make(*texts.back()));
  }
  std::vector<NeighborListReader::Entry> record;  // the reader's
  OrderedPipeline<Block> pipeline(how.threads, std::max<size_t>(2, kDumpBlocksPerThread * how.threads));
  pipeline.run([&](Block& block) { return fill(list, how.blockEntries, record, block); },
               [&](Block& block, unsigned worker) { format(geometry, *texts[worker], writers[worker], block); },
               [&](Block& block) {
                 // The texts in file order, each in one write; the first
                 // fault in file order ends it. An entry's fault lies
                 // before the record the reader stopped at.
                 if (block.formatFault) std::rethrow_exception(block.formatFault);
                 out.putBlock(std::string_view(block.text.data(), block.text.size()));
                 if (block.readFault) std::rethrow_exception(block.readFault);
               });
}
