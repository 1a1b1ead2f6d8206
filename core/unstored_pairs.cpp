/*
 * Writes pair keys as a bare run of 8-byte values and reads such a file back. The writer relies on
 * its caller for the order, while the reader checks it key by key and returns keys only when the
 * whole file has passed.
 */
#include "unstored_pairs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "le_bytes.h"

void writeUnstoredPairs(OutputFile& out, const std::vector<uint64_t>& keys) {
  for (uint64_t key : keys) out.writeU64(key);
}

std::vector<uint64_t> readUnstoredPairs(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw Failure(path + ": cannot open the file of unstored pairs: " + std::strerror(errno));
  std::vector<uint64_t> keys;
  unsigned char buf[8 * 4096];
  uint64_t at = 0;
  size_t carry = 0;  // bytes of a key begun in the previous block
  for (;;) {
    const size_t got = std::fread(buf + carry, 1, sizeof buf - carry, f);
    const size_t have = carry + got;
    size_t i = 0;
    for (; i + 8 <= have; i += 8, at += 8) {
      const uint64_t key = load_u64(buf + i);
      if (!keys.empty() && key <= keys.back()) {
        std::fclose(f);
        throw Failure(path + ": pair at byte " + std::to_string(at) +
                      " is not above the one before it (pairs must ascend, each once)");
      }
      keys.push_back(key);
    }
    // A read may end inside a key: of 13 bytes, one key is taken and 5 bytes move to the front,
    // where the next read continues them. Bytes still carried when nothing more comes mean a cut
    // file.
    carry = have - i;
    std::memmove(buf, buf + i, carry);
    if (got == 0) break;
  }
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw Failure(path + ": read failed");
  if (carry != 0)
    throw Failure(path + ": the file of unstored pairs is cut off at byte " + std::to_string(at + carry) +
                  " (8 bytes per pair)");
  return keys;
}
