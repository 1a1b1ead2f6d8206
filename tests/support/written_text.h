// What a text writer puts into a file, for tests of the text formats.
#pragma once

#include <string>

#include "base/text_out.h"
#include "test_support.h"

namespace testing_support {

// Runs write(out) on a TextOut of a scratch file and returns the file.
template <typename Write>
std::string written(Write write) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  {
    TextOut out(path.c_str());
    write(out);
    out.finish();
  }
  return readBytes(path);
}

}  // namespace testing_support
