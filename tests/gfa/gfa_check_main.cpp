// gfa_check FILE [H E]: reads FILE with the strict GFA 1.0 reader and checks
// every L and C line against the segments' bases: an L line's overlap is
// the end of its first segment against the start of its second (each
// running past the other), a C line's is the contained segment whole at its
// position in the container; the CIGAR is one M run of at least H bases
// whose mismatches are the line's NM:i, at most a fraction E of them. Prints
// the counts, or the first fault with exit status 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "gfa_reader.h"

using namespace testing_support;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: gfa_check FILE [H E]\n");
    return 2;
  }
  const long long h = argc == 4 ? std::atoll(argv[2]) : 1;
  const double e = argc == 4 ? std::atof(argv[3]) : 1.0;
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error("cannot open");
    std::stringstream text;
    text << in.rdbuf();
    const Gfa g = parseGfa(text.str());
    if (g.version != "1.0") throw std::runtime_error("no header H VN:Z:1.0");
    long long links = 0, containments = 0;
    for (size_t k = 0; k < g.edges.size(); ++k) {
      const GfaEdge& edge = g.edges[k];
      const std::string where = std::string(1, edge.type) + " " + edge.from + " " + edge.to + ": ";
      const auto runs = cigarRuns(edge.overlap);
      if (runs.size() != 1 || runs[0].second != 'M') throw std::runtime_error(where + "not one M run");
      const long long len = runs[0].first;
      const std::string a = orientedSequence(g.segments.at(edge.from), edge.fromOrient);
      const std::string b = orientedSequence(g.segments.at(edge.to), edge.toOrient);
      if (a == "*" || b == "*") throw std::runtime_error(where + "no bases to check against");
      std::string sa, sb;
      if (edge.type == 'L') {
        if (len >= static_cast<long long>(a.size()) || len >= static_cast<long long>(b.size()))
          throw std::runtime_error(where + "no dovetail: the overlap covers a whole segment");
        sa = a.substr(a.size() - len);
        sb = b.substr(0, len);
        ++links;
      } else {
        if (len != static_cast<long long>(b.size()) || edge.pos + len > static_cast<long long>(a.size()))
          throw std::runtime_error(where + "the contained segment does not lie whole inside the container");
        sa = a.substr(edge.pos, len);
        sb = b;
        ++containments;
      }
      long long nm = 0;
      for (size_t i = 0; i < sa.size(); ++i) nm += sa[i] != sb[i];
      if (!edge.tags.count("NM:i") || std::stoll(edge.tags.at("NM:i")) != nm)
        throw std::runtime_error(where + std::to_string(nm) + " mismatches, not the NM:i given");
      if (len < h || nm > e * len) throw std::runtime_error(where + "overlap too short or too many mismatches");
    }
    std::printf("%s: valid GFA 1.0: %zu segments, %lld L lines, %lld C lines, each fitting the bases\n", argv[1],
                g.segments.size(), links, containments);
    return 0;
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "gfa_check: %s: %s\n", argv[1], ex.what());
    return 1;
  }
}
