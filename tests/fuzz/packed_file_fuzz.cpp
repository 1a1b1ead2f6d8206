// The packed file: any input is read back as packed reads whose every base
// and kept byte can be read and that compare with themselves as equal, or
// refused with a Failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "fuzz_input.h"
#include "reads/packed_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemFile file("packed");
  const std::string& path = file.write(data, size);
  PackedFile packed;
  try {
    packed = readPackedFile(path, 1);
  } catch (const Failure&) {
    return 0;
  }
  const PackedReads& reads = *packed.reads;
  if (reads.lengths().size() != packed.header.reads) std::abort();
  std::string scratch;
  for (uint32_t id = 0; id < reads.lengths().size(); ++id) {
    const int length = reads.lengths()[id];
    if (length < 0) std::abort();
    if (reads.mismatchesUpTo(id, 0, id, 0, length, length, scratch) != 0) std::abort();
  }
  return 0;
}
