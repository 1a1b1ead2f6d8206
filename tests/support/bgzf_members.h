// Reads gzip output back for the tests: the whole stream through zlib, as
// gzip -d reads it, and the BGZF framing member by member.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// Every gzip member of bytes, decompressed and joined; a test failure (and
// what was read) when the stream is malformed or ends inside a member.
std::string gunzipAll(const std::string& bytes);

struct BgzfMember {
  size_t offset = 0;   // in the file
  size_t size = 0;     // the member's bytes, as its BC field says
  size_t text = 0;     // ISIZE: the text it holds
};

// The members of a BGZF file; empty with *problem set when one lacks the BC
// field, its size runs past the end, or its CRC or size do not match its text.
std::vector<BgzfMember> bgzfMembers(const std::string& bytes, std::string* problem);

// Whether bytes ends with the empty member that closes a BGZF file.
bool endsWithBgzfEof(const std::string& bytes);

}  // namespace testing_support
