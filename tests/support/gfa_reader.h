// A strict reader of GFA 1.0 text for the tests, written from the format's
// rules: tab-separated records of type H, S, L, C, P (and # comments);
// required fields checked against their patterns, optional fields as
// TAG:TYPE:VALUE with the value checked for its type, no tag twice on one
// line, every segment named once, every L and C line naming segments that
// exist, LN:i agreeing with a given sequence. Anything else is an error
// naming the line.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct GfaSegment {
  std::string name;
  std::string sequence;  // "*" when not given
  long long length = -1;  // LN:i, or the sequence's length; -1 if neither
};

// An L line (from, fromOrient, to, toOrient, overlap) or a C line (container,
// containerOrient, contained, containedOrient, pos, overlap).
struct GfaEdge {
  char type;  // 'L' or 'C'
  std::string from;
  char fromOrient;
  std::string to;
  char toOrient;
  long long pos = -1;   // C lines only
  std::string overlap;  // the CIGAR, or "*"
  std::map<std::string, std::string> tags;  // "NM:i" -> "3"
};

struct Gfa {
  std::string version;  // VN:Z of the header, "" if none
  std::map<std::string, GfaSegment> segments;
  std::vector<std::string> segmentOrder;
  std::vector<GfaEdge> edges;
};

// Parses the text; throws std::runtime_error("line N: ...") at the first
// fault.
Gfa parseGfa(const std::string& text);

// The CIGAR's operations as (count, op) runs; throws for "*" or a malformed
// one.
std::vector<std::pair<long long, char>> cigarRuns(const std::string& cigar);

// A segment's bases on an orientation: '-' is the reverse complement.
std::string orientedSequence(const GfaSegment& s, char orient);

}  // namespace testing_support
