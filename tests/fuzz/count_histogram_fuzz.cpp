// The k-mer count histogram file: any input is read back as a histogram of
// ascending counts with entries, whose own text reads back the same, or
// refused with a Failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "fuzz_input.h"
#include "kmers/count_histogram_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemFile file("histogram");
  static fuzzing::MemFile again("again");
  const std::string& path = file.write(data, size);
  std::vector<CountBin> bins;
  try {
    bins = readCountHistogramFile(path);
  } catch (const Failure&) {
    return 0;
  }
  for (size_t i = 0; i < bins.size(); ++i)
    if (bins[i].entries == 0 || (i > 0 && bins[i].count <= bins[i - 1].count)) std::abort();
  const std::string text = formatCountHistogram(bins);
  if (readCountHistogramFile(again.write(text.data(), text.size())) != bins) std::abort();
  return 0;
}
