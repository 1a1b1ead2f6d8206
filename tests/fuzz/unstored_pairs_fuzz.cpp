// The file of unstored pairs: the input read by the one reader (key by key
// and whole) for a read count taken from the input, and as one of two files
// of the union. A file that is no ascending list of pairs of those reads
// must end in a Failure; the keys read must ascend and pair two reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "fuzz_input.h"
#include "lists/pair_key_union.h"
#include "lists/unstored_pairs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemFile file("unstored");
  const std::string& path = file.write(data, size);
  const uint64_t counts[] = {uint64_t{1} << 32, size > 0 ? uint64_t{data[0]} : 0u, 2};
  for (uint64_t reads : counts) {
    try {
      UnstoredPairReader in(path, reads);
      bool any = false;
      uint64_t last = 0;
      for (uint64_t key; in.next(key);) {
        if ((any && key <= last) || (key >> 32) >= (key & 0xffffffffu) || (key & 0xffffffffu) >= reads) std::abort();
        any = true;
        last = key;
      }
    } catch (const Failure&) {
    }
    try {
      const std::vector<uint64_t> keys = readUnstoredPairs(path, reads);
      if (countDistinctPairKeys({path, path}, reads) != keys.size()) std::abort();
    } catch (const Failure&) {
    }
  }
  return 0;
}
