// The pixels of a PNG file, for tests that look at what a browser drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB per pixel, row by row
};

// An 8-bit RGB, RGBA, grey or grey-alpha PNG without interlacing (what
// Chromium's screenshots are); a std::runtime_error for anything else or a
// damaged file.
Pixels readPng(const std::string& bytes);

}  // namespace testing_support
