// The neighbor list loader: a list file read back through its window as
// olapfuse reads it, ids asked in ascending order. A damaged file must end
// in a Failure, never in a crash, a wrong map or an endless read.
//
// Input: flags, the number of reads (0: no limit), eight request anchors
// (4 bytes each, little-endian), then the list file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "failure.h"
#include "fuzz_input.h"
#include "le_bytes.h"
#include "neighbor_set_loader.h"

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
  try {
    NeighborSetLoader loader(path.c_str(), nReads);
    for (uint32_t id : requests) {
      std::shared_ptr<NeighborMap> m = loader.get(id);
      if (!m) std::abort();
      for (const auto& [nb, info] : *m) {
        if (nb >= nReads) std::abort();
        (void)info;
      }
    }
  } catch (const Failure&) {
  }
  return 0;
}
