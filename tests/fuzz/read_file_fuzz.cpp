// The read file: mapped, every read taken as a view the way the scans and
// olapfuse take them, all lengths at once as olapdump takes them, and every
// read packed two bits a base as the scans hold them, comparing as its
// bytes do. A damaged file must end in a Failure, never in a read outside
// the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/failure.h"
#include "fuzz_input.h"
#include "lists/neighbor_info.h"
#include "reads/mmap_reads.h"
#include "reads/packed_reads.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemFile file("reads");
  const std::string& path = file.write(data, size);
  try {
    MMAPReads reads(path.c_str());
    if (reads.nRead > (size - 8) / 8) std::abort();
    const unsigned long long n = reads.nRead < 4096 ? reads.nRead : 4096;
    for (unsigned long long i = 0; i < n; ++i) {
      try {
        DNASeq v = reads.view(static_cast<unsigned>(i));
        if (v.seq_len < 0) std::abort();
        fuzzing::touch(v.seq, static_cast<size_t>(v.seq_len) + 1);  // the text and its NUL
      } catch (const Failure&) {
      }
    }
    // The readers of every read at once.
    const double mean = reads.meanLength();
    if (!(mean >= 0) || mean > double(size)) std::abort();
    try {
      const std::vector<int> lengths = reads.lengths();
      if (lengths.size() != reads.nRead) std::abort();
      const PackedReads packed(reads, 2);
      if (packed.lengths() != lengths) std::abort();
      std::string scratch;
      for (unsigned long long i = 0; i + 1 < n; ++i) {
        const int common = lengths[i] < lengths[i + 1] ? lengths[i] : lengths[i + 1];
        if (common == 0) continue;
        const DNASeq a = reads.view(static_cast<unsigned>(i)), b = reads.view(static_cast<unsigned>(i + 1));
        const int bytes = countMismatchesUpTo(a.seq, b.seq, common, common);
        const uint32_t id = static_cast<uint32_t>(i);
        if (packed.mismatchesUpTo(id, 0, id + 1, 0, common, common, scratch) != bytes) std::abort();
      }
    } catch (const Failure&) {
    }
    // Ids past the table give nothing, quietly.
    if (reads.nRead < 0xFFFFFFFFu && reads[static_cast<unsigned>(reads.nRead)] != nullptr) std::abort();
  } catch (const Failure&) {
  }
  return 0;
}
