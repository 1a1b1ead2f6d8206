// The read file's layout, shared by its reader and its writer: the read
// count (8 bytes), then per read the offset (8 bytes) in the text area of the
// byte just before its text, then the text area: a spare byte, then each
// read's bases followed by a NUL. All integers little-endian, packed.
#pragma once

#include <cstdint>

namespace read_file {

constexpr uint64_t kCountBytes = 8;
constexpr uint64_t kOffsetBytes = 8;

// Where the text area starts in a file of nRead reads.
constexpr uint64_t textAreaStart(uint64_t nRead) { return kCountBytes + kOffsetBytes * nRead; }

}  // namespace read_file
