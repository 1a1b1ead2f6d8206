// Every reader of the neighbor list file on one input: the loader's window
// as olapfuse reads it (ids asked in ascending order, as maps and as views),
// the checked pass and the text views of olapdump, olapfuse's merge, and the
// join of olaprun; classic and wide lists alike, told by their first bytes.
// A damaged file must end in a Failure, never in a crash, a wrong answer or
// an endless read.
//
// Input: flags (bits 0-1: the text format, bit 2: reverse complements), the
// number of reads (0: no limit), eight request anchors (4 bytes each,
// little-endian), then the list file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include <string>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "base/output_file.h"
#include "fuzz_input.h"
#include "lists/list_join.h"
#include "lists/list_merge.h"
#include "lists/neighbor_list_reader.h"
#include "lists/neighbor_set_loader.h"
#include "views/list_dump.h"

namespace {
// A folder for outputs that are never committed (so never left behind).
const std::string& scratchFolder() {
  static const std::string dir = [] {
    char name[] = "/tmp/neighbor_list_fuzz.XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    return std::string(name);
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t header = 2 + 8 * 4;
  if (size < header) return 0;
  static fuzzing::MemFile file("list");
  const std::string& path = file.write(data + header, size - header);

  std::vector<uint32_t> requests;
  for (uint32_t id = 0; id < 200; ++id) requests.push_back(id);
  for (int k = 0; k < 8; ++k) {
    const uint32_t a = load_u32(data + 2 + 4 * k);
    requests.push_back(a);
    if (a < std::numeric_limits<uint32_t>::max()) requests.push_back(a + 1);
  }
  std::sort(requests.begin(), requests.end());

  const unsigned long long nReads = data[1] == 0 ? std::numeric_limits<unsigned long long>::max() : data[1];
  // The view olapfuse merges from: its entries must be in ascending id, each
  // id once.
  try {
    NeighborSetLoader loader(path.c_str(), nReads);
    for (uint32_t id : requests) {
      const NeighborEntries e = loader.view(id);
      for (uint32_t i = 0; i < e.count; ++i) {
        if (e.id(i) >= nReads) std::abort();
        if (i > 0 && e.id(i) <= e.id(i - 1)) std::abort();
        (void)e.info(i);
      }
    }
  } catch (const Failure&) {
  }
  // olapdump: one checked pass, every entry measured and written as text.
  {
    const uint32_t reads = data[1] == 0 ? 256 : data[1];
    const bool revcomp = (data[0] & 4) != 0 && reads % 2 == 0;
    std::vector<int> lengths(reads);
    for (uint32_t i = 0; i < reads; ++i) lengths[i] = 1 + static_cast<int>((i * 37) % 150);
    if (revcomp)
      for (uint32_t i = 0; i < reads / 2; ++i) lengths[reads / 2 + i] = lengths[i];
    const ListFormat formats[] = {ListFormat::Tsv, ListFormat::Paf, ListFormat::Summary, ListFormat::Paf};
    try {
      NeighborListReader list(path.c_str(), reads);
      TextOut out((scratchFolder() + "/dump").c_str());
      ListDumpInputs in;
      in.lengths = &lengths;
      in.revcomp = revcomp;
      in.unstoredPairs = 3;
      dumpList(list, formats[data[0] & 3], in, out);
    } catch (const Failure&) {
    }
  }
  // olapfuse's merge of the file with itself, as windows of two loaders:
  // every entry checked against read lengths, equal entries walked past.
  try {
    const uint32_t reads = data[1] == 0 ? 256 : data[1];
    std::vector<int> lengths(reads);
    for (uint32_t i = 0; i < reads; ++i) lengths[i] = 1 + static_cast<int>((i * 53) % 400);
    NeighborSetLoader first(path.c_str(), reads), second(path.c_str(), reads);
    const std::vector<NeighborSetLoader*> inputs = {&first, &second};
    ListMerger merger(lengths, inputs);
    for (uint32_t id = 0; id < reads; ++id) {
      const NeighborEntries e = merger.mergeRead(id);
      for (uint32_t i = 1; i < e.count; ++i)
        if (e.id(i) <= e.id(i - 1)) std::abort();
    }
  } catch (const Failure&) {
  }
  // olaprun's join: the whole file checked, then copied.
  try {
    OutputFile out(scratchFolder() + "/joined");
    const uint64_t reads = data[1] == 0 ? (1ULL << 32) : data[1];
    joinLists({{path, {0, static_cast<uint32_t>(std::min<uint64_t>(reads, 0xffffffffu))}}}, reads, out);
  } catch (const Failure&) {
  }
  return 0;
}
