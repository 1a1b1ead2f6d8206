// The FASTA/FASTQ reader, plain and gzip: every record read as readpack
// reads them. A malformed input must end in a Failure; every record given
// back holds only the bases readpack stores and a name without blanks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/failure.h"
#include "fastx/fastx_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemFile file("fastx");
  file.write(data, size);
  try {
    // The reader takes its descriptor over and closes it.
    FastxReader reader(::dup(file.fd()), "fuzz");
    FastxRecord rec;
    uint64_t n = 0;
    while (reader.next(rec)) {
      if (++n != reader.records()) std::abort();
      for (char b : rec.bases)
        if (b != 'A' && b != 'C' && b != 'G' && b != 'T' && b != 'N') std::abort();
      if (rec.name.find_first_of(" \t\n") != std::string::npos) std::abort();
    }
  } catch (const Failure&) {
  }
  return 0;
}
