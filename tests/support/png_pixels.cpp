/*
 * Decodes a PNG held in memory into one packed 0xRRGGBB value per pixel. A walk over the chunks
 * takes the size and format from IHDR and gathers the IDAT bytes; these are then inflated in one
 * call, and the row filters are undone from top to bottom, since a row may depend on the one
 * above. Chunk checksums are stepped over without being compared, and alpha is dropped.
 */
#include "png_pixels.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace {

uint32_t be32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("PNG cut short");
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// Ties go to a, then b, as the PNG standard demands. For a=8, b=11, c=10, p is 9 and both a and c
// are 1 away, so a wins.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

Pixels readPng(const std::string& b) {
  if (b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) throw std::runtime_error("not a PNG");
  Pixels px;
  int channels = 0;
  std::string data;
  for (size_t at = 8; at < b.size();) {
    const uint32_t len = be32(b, at);
    const std::string type = b.substr(at + 4, 4);
    if (at + 12 + len > b.size()) throw std::runtime_error("PNG chunk cut short");
    const std::string body = b.substr(at + 8, len);
    if (type == "IHDR") {
      px.width = be32(body, 0);
      px.height = be32(body, 4);
      const int depth = uint8_t(body[8]), colour = uint8_t(body[9]), interlace = uint8_t(body[12]);
      // Bytes per pixel for the colour type; 0 marks one not handled, such as a palette.
      channels = colour == 2 ? 3 : colour == 6 ? 4 : colour == 0 ? 1 : colour == 4 ? 2 : 0;
      if (depth != 8 || channels == 0 || interlace != 0) throw std::runtime_error("a PNG of a kind not read here");
    } else if (type == "IDAT") {
      // The IDAT bodies form one zlib stream that may be split anywhere, so they are joined before
      // inflating.
      data += body;
    } else if (type == "IEND") {
      break;
    }
    // 12 is the length, type and checksum fields, 4 bytes each.
    at += 12 + len;
  }
  const size_t stride = size_t(px.width) * channels;
  // Each row is led by its filter byte: 2 by 2 RGB pixels take (6 + 1) * 2 = 14 bytes.
  std::string raw((stride + 1) * px.height, '\0');
  uLongf rawSize = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK ||
      rawSize != raw.size())
    throw std::runtime_error("PNG image data damaged");
  // The row above the first counts as zeros.
  std::vector<uint8_t> prev(stride, 0), cur(stride);
  px.rgb.reserve(size_t(px.width) * px.height);
  for (uint32_t y = 0; y < px.height; ++y) {
    const uint8_t filter = uint8_t(raw[y * (stride + 1)]);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(raw.data()) + y * (stride + 1) + 1;
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= size_t(channels) ? cur[i - channels] : 0, up = prev[i],
                c = i >= size_t(channels) ? prev[i - channels] : 0;
      const int pred = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? up : filter == 3 ? (a + up) / 2 : paeth(a, up, c);
      if (filter > 4) throw std::runtime_error("PNG filter unknown");
      // The sum wraps modulo 256: 250 + 10 gives 4.
      cur[i] = uint8_t(in[i] + pred);
    }
    for (uint32_t x = 0; x < px.width; ++x) {
      const uint8_t* p = cur.data() + size_t(x) * channels;
      px.rgb.push_back(channels >= 3 ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]
                                     : (uint32_t(p[0]) << 16) | (uint32_t(p[0]) << 8) | p[0]);
    }
    prev.swap(cur);
  }
  return px;
}

}  // namespace testing_support
