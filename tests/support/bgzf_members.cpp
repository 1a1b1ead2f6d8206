/*
 * Decodes gzip bytes in two independent ways. One path hands the whole string to zlib, which
 * parses headers and trailers itself. The other walks the members by the size in each header,
 * inflates the raw payload between header and trailer, and compares CRC and length by hand.
 */
#include "bgzf_members.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace testing_support {

namespace {
// The casts to unsigned char stop a byte of 0x80 or more from sign-extending. Callers must know
// that at + 1 is in range.
unsigned le16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16; }

// Raw deflate data [at, at + n) inflated; false when it is not exactly one
// complete deflate stream.
bool inflateRaw(const std::string& b, size_t at, size_t n, std::string& out) {
  // Negative window bits mean bare deflate: zlib expects no header and verifies no checksum, so
  // bgzfMembers has to.
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + at));
  z.avail_in = static_cast<uInt>(n);
  int rc = Z_OK;
  char chunk[1 << 16];
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Leftover input means the stream ended before the payload did, which is refused too.
  return rc == Z_STREAM_END && z.avail_in == 0;
}
}  // namespace

std::string gunzipAll(const std::string& bytes) {
  std::string out;
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  char chunk[1 << 16];
  while (z.avail_in > 0) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    if (rc == Z_STREAM_END) {
      // The reset keeps next_in and avail_in, so decoding resumes right behind the finished
      // member.
      inflateReset(&z);  // the next member
    } else if (rc != Z_OK) {
      ADD_FAILURE() << "malformed gzip stream at byte " << z.total_in << ": " << rc;
      break;
    }
  }
  inflateEnd(&z);
  return out;
}

// An empty input gives an empty result with *problem untouched; a failure drops the members
// already read.
std::vector<BgzfMember> bgzfMembers(const std::string& b, std::string* problem) {
  std::vector<BgzfMember> members;
  size_t at = 0;
  auto fail = [&](const std::string& what) {
    *problem = "member at byte " + std::to_string(at) + ": " + what;
    return std::vector<BgzfMember>{};
  };
  while (at < b.size()) {
    // 18 header bytes plus 8 trailer bytes; this also keeps the fixed header reads below in
    // bounds.
    if (b.size() - at < 26) return fail("cut short");
    const unsigned char* h = reinterpret_cast<const unsigned char*>(b.data() + at);
    if (h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || (h[3] & 4) == 0) return fail("no gzip header with FEXTRA");
    if (le16(b, at + 10) != 6 || h[12] != 'B' || h[13] != 'C' || le16(b, at + 14) != 2)
      return fail("no BC field");
    // The field stores the size less one: 0x1b gives 28, leaving 28 - 26 = 2 bytes of deflate
    // data.
    const size_t size = le16(b, at + 16) + size_t{1};
    if (size > b.size() - at || size < 26) return fail("its size runs past the end");
    std::string text;
    if (!inflateRaw(b, at + 18, size - 26, text)) return fail("its deflate data is not one whole stream");
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    if (le32(b, at + size - 8) != crc) return fail("CRC does not match");
    if (le32(b, at + size - 4) != text.size()) return fail("ISIZE does not match");
    members.push_back({at, size, text.size()});
    at += size;
  }
  return members;
}

bool endsWithBgzfEof(const std::string& b) {
  static const unsigned char eof[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                        2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The length test must come first, or size() - 28 would wrap around.
  return b.size() >= 28 && std::memcmp(b.data() + b.size() - 28, eof, 28) == 0;
}

}  // namespace testing_support
