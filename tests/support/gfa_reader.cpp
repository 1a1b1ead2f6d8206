/*
 * Parses GFA text strictly into segments and edges, throwing std::runtime_error on malformed
 * input. Each line is split at tabs, its fields are checked against patterns, and its optional
 * fields go through one shared tag parser before the record is stored. Edge endpoints are resolved
 * only after the last line, since order in the file is free. Separate helpers turn an overlap into
 * counted runs and give a segment's sequence in either orientation.
 */
#include "gfa_reader.h"

#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

// Empty fields are kept, so "a", tab, tab, "b" gives three fields and a trailing tab gives an
// empty last one. The result has at least one field even for an empty line, so f[0] exists.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return f;
}

// The first character may be any printable one except space, '*' and '='; later ones may include
// those two.
const std::regex kName(R"([!-)+-<>-~][!-~]*)");
// Long runs of one character class are checked by loops: libstdc++'s regex
// recurses once per character and overflows the stack on a long sequence or
// tag value (a unitig's bases, its read path).
bool allOf(const std::string& v, bool (*ok)(unsigned char)) {
  // Without this an empty sequence or an empty Z value would pass, as the loop would find nothing
  // wrong.
  if (v.empty()) return false;
  for (const char c : v)
    if (!ok(static_cast<unsigned char>(c))) return false;
  return true;
}
bool sequenceChar(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '=' || c == '.'; }
bool textChar(unsigned char c) { return c >= ' ' && c <= '~'; }
// A lone "*" stands for a sequence that is not given; '*' inside a longer sequence is refused.
bool validSequence(const std::string& v) { return v == "*" || allOf(v, sequenceChar); }
const std::regex kOrient(R"([+-])");
// Accepts "*" as well as runs, so code that needs real runs must rule out "*" itself.
const std::regex kCigar(R"(\*|([0-9]+[MIDNSHPX=])+)");
const std::regex kPos(R"([0-9]+)");
const std::regex kTagHead(R"(([A-Za-z][A-Za-z0-9]):([AifZJHB]):)");

// Judges the value by its type letter. J is checked only as printable text, not parsed as JSON.
bool validValue(char type, const std::string& v) {
  static const std::regex a(R"([!-~])"), i(R"([-+]?[0-9]+)"),
      f(R"([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?)"), h(R"([0-9A-F]+)"),
      b(R"([cCsSiIf](,[-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?)+)");
  switch (type) {
    case 'A': return std::regex_match(v, a);
    case 'i': return std::regex_match(v, i);
    case 'f': return std::regex_match(v, f);
    case 'Z': case 'J': return allOf(v, textChar);
    case 'H': return std::regex_match(v, h);
    case 'B': return std::regex_match(v, b);
  }
  return false;
}

// Carries the line number so helpers can report errors without knowing it. The call never returns,
// so code after a failed check may rely on what was checked.
struct LineError {
  size_t line;
  [[noreturn]] void operator()(const std::string& what) const {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
  }
};

// Optional fields from index `from` on, each TAG:TYPE:VALUE, no tag twice.
std::map<std::string, std::string> tags(const std::vector<std::string>& f, size_t from, const LineError& fail) {
  std::map<std::string, std::string> out;
  // Holds bare tag names, while out is keyed by name and type. With out alone, LN:i and LN:Z on
  // one line would not count as a repeat.
  std::set<std::string> seen;
  for (size_t k = from; k < f.size(); ++k) {
    // TAG:TYPE: is the field's first five characters.
    const std::string head = f[k].substr(0, 5);
    std::smatch m;
    // Only the short head meets the regex, however long the value is. The match points into head,
    // so head must outlive the uses of m below.
    if (!std::regex_match(head, m, kTagHead)) fail("malformed optional field \"" + f[k] + "\"");
    const std::string value = f[k].substr(5);
    if (!seen.insert(m[1].str()).second) fail("tag " + m[1].str() + " twice");
    if (!validValue(m[2].str()[0], value)) fail("bad value of " + f[k]);
    out[m[1].str() + ":" + m[2].str()] = value;
  }
  return out;
}

// The message is built before the call even when ok is true. A message that reads f[1] therefore
// needs the field count checked in an earlier statement.
void need(bool ok, const std::string& what, const LineError& fail) {
  if (!ok) fail(what);
}

}  // namespace

Gfa parseGfa(const std::string& text) {
  Gfa g;
  // Empty text passes and yields an empty Gfa.
  if (!text.empty() && text.back() != '\n') throw std::runtime_error("the last line has no line end");
  std::istringstream in(text);
  std::string line;
  size_t n = 0;
  bool headerSeen = false;
  while (std::getline(in, line)) {
    // Counted before anything is skipped, so comment lines keep the reported numbers in step with
    // the file.
    const LineError fail{++n};
    need(!line.empty(), "empty line", fail);
    if (line[0] == '#') continue;
    const std::vector<std::string> f = splitTabs(line);
    need(f[0].size() == 1, "record type \"" + f[0] + "\"", fail);
    switch (f[0][0]) {
      case 'H': {
        const auto t = tags(f, 1, fail);
        if (t.count("VN:Z")) {
          need(!headerSeen || g.version == t.at("VN:Z"), "conflicting VN:Z", fail);
          g.version = t.at("VN:Z");
        }
        headerSeen = true;
        break;
      }
      case 'S': {
        need(f.size() >= 3, "an S line needs a name and a sequence", fail);
        need(std::regex_match(f[1], kName), "bad segment name \"" + f[1] + "\"", fail);
        need(validSequence(f[2]), "bad sequence of " + f[1], fail);
        need(!g.segments.count(f[1]), "segment " + f[1] + " defined twice", fail);
        const auto t = tags(f, 3, fail);
        // A length of -1 marks an unknown one, which LN:i below may fill in. "*" with LN:i:12 gets
        // length 12, while ACGT with LN:i:5 is refused because 4 is already known.
        GfaSegment s{f[1], f[2], f[2] == "*" ? -1 : static_cast<long long>(f[2].size())};
        if (t.count("LN:i")) {
          const long long ln = std::stoll(t.at("LN:i"));
          need(ln >= 0, "negative LN:i", fail);
          need(s.length < 0 || s.length == ln, "LN:i " + t.at("LN:i") + " differs from the sequence's length", fail);
          s.length = ln;
        }
        // The vector keeps file order beside the lookup by name. Both are filled only after every
        // check on the line has passed, so they stay in step.
        g.segmentOrder.push_back(f[1]);
        g.segments.emplace(f[1], s);
        break;
      }
      case 'L':
      case 'C': {
        const bool c = f[0][0] == 'C';
        // A C line has one field more than an L line, the position ahead of the overlap.
        need(f.size() >= (c ? 7u : 6u), std::string(c ? "a C" : "an L") + " line has too few fields", fail);
        GfaEdge e;
        e.type = f[0][0];
        e.from = f[1];
        e.to = f[3];
        for (size_t k : {1, 3}) need(std::regex_match(f[k], kName), "bad segment name \"" + f[k] + "\"", fail);
        for (size_t k : {2, 4}) need(std::regex_match(f[k], kOrient), "bad orientation \"" + f[k] + "\"", fail);
        e.fromOrient = f[2][0];
        e.toOrient = f[4][0];
        // Index of the overlap field: 5 on an L line, 6 on a C line once the position is taken.
        // Tags start right after it.
        size_t next = 5;
        if (c) {
          need(std::regex_match(f[5], kPos), "bad position \"" + f[5] + "\"", fail);
          e.pos = std::stoll(f[5]);
          next = 6;
        }
        need(std::regex_match(f[next], kCigar), "bad overlap \"" + f[next] + "\"", fail);
        e.overlap = f[next];
        e.tags = tags(f, next + 1, fail);
        g.edges.push_back(e);
        break;
      }
      case 'P': {
        need(f.size() >= 4, "a P line has too few fields", fail);
        break;
      }
      default:
        fail("unknown record type \"" + f[0] + "\"");
    }
  }
  // Links may name segments defined further down, never missing ones.
  for (size_t k = 0; k < g.edges.size(); ++k)
    for (const std::string& s : {g.edges[k].from, g.edges[k].to})
      if (!g.segments.count(s)) throw std::runtime_error(std::string(1, g.edges[k].type) + " line " +
                                                         std::to_string(k + 1) + " names no segment \"" + s + "\"");
  return g;
}

// Splits the overlap into (count, operation) pairs in their written order: "12M3I" gives (12, M)
// and (3, I). "*" throws, since it holds no runs.
std::vector<std::pair<long long, char>> cigarRuns(const std::string& cigar) {
  if (cigar == "*" || !std::regex_match(cigar, kCigar)) throw std::runtime_error("no CIGAR: \"" + cigar + "\"");
  std::vector<std::pair<long long, char>> runs;
  long long count = 0;
  for (char ch : cigar) {
    if (ch >= '0' && ch <= '9') {
      // Digits arrive highest first: for "12M", 1 becomes 1 * 10 + 2 = 12 before M closes the run.
      count = count * 10 + (ch - '0');
    } else {
      runs.emplace_back(count, ch);
      count = 0;
    }
  }
  return runs;
}

// Any orient other than '+' gives the reverse complement: AACG is reversed to GCAA, then
// complemented to CGTT. Characters other than A, C, G and T keep their value, so "*" comes back as
// "*".
std::string orientedSequence(const GfaSegment& s, char orient) {
  if (orient == '+') return s.sequence;
  std::string rc(s.sequence.rbegin(), s.sequence.rend());
  for (char& ch : rc) {
    switch (ch) {
      case 'A': ch = 'T'; break;
      case 'C': ch = 'G'; break;
      case 'G': ch = 'C'; break;
      case 'T': ch = 'A'; break;
      default: break;
    }
  }
  return rc;
}

}  // namespace testing_support
