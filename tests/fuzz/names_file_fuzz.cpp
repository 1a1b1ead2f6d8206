// The names file: mapped and split into lines for a read count taken from
// the input, every name then read. A file of another read count or with a
// tab in a name must end in a Failure, never in a read outside the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "fuzz_input.h"
#include "reads/names_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemFile file("names");
  const std::string& path = file.write(data, size);
  const unsigned long long newlines = static_cast<unsigned long long>(std::count(data, data + size, '\n'));
  // The line counts a file of this size can match, and a few it cannot.
  const unsigned long long counts[] = {newlines, newlines + 1, newlines + 2, size > 0 ? data[0] : 0u, 0};
  for (unsigned long long nRead : counts) {
    try {
      ReadNames names(path.c_str(), nRead, "reads.bin");
      for (unsigned long long i = 0; i < nRead; ++i) {
        const std::string_view name = names.name(static_cast<uint32_t>(i));
        if (name.find('\n') != std::string_view::npos || name.find('\t') != std::string_view::npos) std::abort();
        fuzzing::touch(name.data(), name.size());
      }
    } catch (const Failure&) {
    }
  }
  return 0;
}
