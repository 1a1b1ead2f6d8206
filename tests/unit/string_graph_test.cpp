// The string graph on small read sets and graphs built in code: reads placed
// on a random genome go through a list file into the graph (containment,
// the duals, the transitive reduction, unitigs and their consensus), and
// hand-made graphs test the reduction's fuzz, tips, bubbles and the links
// between unitigs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graph/graph_cleaning.h"
#include "graph/graph_load.h"
#include "graph/read_graph.h"
#include "graph/transitive_reduction.h"
#include "graph/unitig_consensus.h"
#include "graph/unitigs.h"
#include "lists/neighbor_list_reader.h"
#include "reads/mmap_reads.h"
#include "sequences.h"
#include "test_support.h"
#include "views/list_dump.h"

namespace {

using namespace testing_support;

constexpr int kMinOverlap = 30;

// A read placed on the genome: its first base, its length, its strand, and
// substitutions (places in the read's own bases).
struct Placed {
  int start;
  int length;
  bool minus;
  std::vector<int> errors = {};
};

char otherBase(char c) { return c == 'A' ? 'C' : 'A'; }

// The read set of the placements packed as readpack -revcomp 1 would (the
// reads, then their complements) and its list, found by trying every offset
// of every pair: an overlap of kMinOverlap bases or more with at most a tenth
// of them mismatching, on each read's side.
struct ReadSet {
  TempDir dir;
  std::string genome;
  std::vector<std::string> texts;  // all 2N
  uint64_t forward = 0;
  std::vector<int> lengths;

  ReadSet(const std::string& g, const std::vector<Placed>& placed) : genome(g) {
    for (const Placed& p : placed) {
      std::string r = genome.substr(static_cast<size_t>(p.start), static_cast<size_t>(p.length));
      if (p.minus) r = reverseComplement(r);
      for (int e : p.errors) r[static_cast<size_t>(e)] = otherBase(r[static_cast<size_t>(e)]);
      texts.push_back(r);
    }
    forward = texts.size();
    for (size_t i = 0; i < forward; ++i) texts.push_back(reverseComplement(texts[i]));
    for (const auto& t : texts) lengths.push_back(static_cast<int>(t.size()));
    std::vector<ListRecord> records;
    for (uint32_t x = 0; x < texts.size(); ++x) {
      ListRecord rec{x, {}};
      for (uint32_t y = 0; y < texts.size(); ++y) {
        if (y == x || y % forward == x % forward) continue;
        const std::string &a = texts[x], &b = texts[y];
        for (int o = -(static_cast<int>(b.size()) - kMinOverlap); o <= static_cast<int>(a.size()) - kMinOverlap; ++o) {
          const int st1 = std::max(o, 0), st2 = std::max(-o, 0);
          const int len = std::min(static_cast<int>(a.size()) - st1, static_cast<int>(b.size()) - st2);
          int mismatches = 0;
          for (int k = 0; k < len; ++k) mismatches += a[static_cast<size_t>(st1 + k)] != b[static_cast<size_t>(st2 + k)];
          if (len >= kMinOverlap && mismatches * 10 <= len) {
            rec.entries.push_back({y, o, mismatches});
            break;
          }
        }
      }
      if (!rec.entries.empty()) records.push_back(rec);
    }
    writeBytes(dir.file("reads.bin"), readFileBytes(texts));
    writeBytes(dir.file("reads.list"), wideListFileBytes(records));
  }

  ReadGraph load(GraphLoadCounts& counts) const {
    NeighborListReader list(dir.file("reads.list").c_str(), texts.size());
    return loadReadGraph(list, lengths, forward, counts);
  }

  VertexBases bases() const {
    return [this](Vertex v, std::string&) -> std::string_view {
      return texts[readOf(v) + (isMinus(v) ? forward : 0)];
    };
  }
};

std::string genomeOf(uint32_t seed, size_t length) {
  std::mt19937 rng(seed);
  return randomBases(rng, length);
}

// Reads every `step` bases, strands alternating, each `length` long.
std::vector<Placed> tiling(int from, int to, int step, int length) {
  std::vector<Placed> p;
  bool minus = false;
  for (int s = from; s + length <= to; s += step, minus = !minus) p.push_back({s, length, minus});
  return p;
}

struct LayoutCase {
  const char* name;
  std::vector<Placed> placed;
  uint64_t contained;       // reads inside another
  size_t unitigs;           // after the reduction
  // Per unitig, longest first: the genome range it spells (on either strand).
  std::vector<std::pair<int, int>> spans;
};

std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  cases.push_back({"a tiling", tiling(0, 400, 9, 60), 0, 1, {{0, 393}}});
  {
    auto p = tiling(0, 400, 9, 60);
    p.push_back({100, 40, true});   // inside the reads around it
    p.push_back({9, 60, true});     // a copy of read 1 on the other strand
    cases.push_back({"contained reads and an equal copy", p, 2, 1, {{0, 393}}});
  }
  {
    auto p = tiling(0, 400, 9, 60);
    // Errors that most reads over the place do not have.
    p[5].errors = {3, 40};
    p[6].errors = {30};
    p[20].errors = {0, 59};
    cases.push_back({"read errors out-voted", p, 0, 1, {{0, 393}}});
  }
  {
    auto p = tiling(0, 200, 9, 60);
    for (const Placed& q : tiling(230, 450, 9, 60)) p.push_back(q);
    cases.push_back({"a gap no overlap spans", p, 0, 2, {{230, 443}, {0, 195}}});
  }
  return cases;
}

TEST(StringGraph, LayoutsGiveTheirGenomeBackAsUnitigs) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.name);
    const ReadSet set(genomeOf(5, 500), c.placed);
    GraphLoadCounts counts;
    ReadGraph g = set.load(counts);
    EXPECT_EQ(counts.contained, c.contained);
    EXPECT_EQ(counts.withoutDual, 0u);
    // Every arc with its dual.
    for (Vertex v = 0; v < g.vertices(); ++v)
      for (const Arc& a : g.out(v)) EXPECT_NE(g.findArc(flip(a.to), flip(v)), SIZE_MAX);
    reduceTransitiveArcs(g, 0);
    // A read of a tiling is left with the next one only, each way.
    const uint64_t live = c.placed.size() - c.contained;
    EXPECT_EQ(g.arcCount(), 2 * (live - c.unitigs));
    const auto unitigs = buildUnitigs(g);
    ASSERT_EQ(unitigs.size(), c.unitigs);
    size_t reads = 0;
    for (size_t u = 0; u < unitigs.size(); ++u) {
      reads += unitigs[u].path.size();
      const std::string seq = unitigConsensus(unitigs[u], set.bases());
      const auto [from, to] = c.spans[u];
      const std::string want = set.genome.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
      EXPECT_TRUE(seq == want || seq == reverseComplement(want)) << "unitig " << u << ": " << seq;
    }
    EXPECT_EQ(reads, live);
  }
}

TEST(StringGraph, OverlapsListedOnOneSideOnlyAreLeftOut) {
  const ReadSet set(genomeOf(7, 300), tiling(0, 300, 20, 60));
  // The list without read 3's record: its arcs are gone, and with them the
  // duals the other reads gave.
  std::vector<ListRecord> records = parseListFile(readBytes(set.dir.file("reads.list")));
  records.erase(std::remove_if(records.begin(), records.end(), [](const ListRecord& r) { return r.read == 3; }),
                records.end());
  writeBytes(set.dir.file("cut.list"), wideListFileBytes(records));
  NeighborListReader list(set.dir.file("cut.list").c_str(), set.texts.size());
  GraphLoadCounts counts;
  const ReadGraph g = loadReadGraph(list, set.lengths, set.forward, counts);
  EXPECT_GT(counts.withoutDual, 0u);
  EXPECT_EQ(g.outDegree(vertexOf(3, false)) + g.outDegree(vertexOf(3, true)), 0u);
  for (Vertex v = 0; v < g.vertices(); ++v)
    for (const Arc& a : g.out(v)) EXPECT_NE(readOf(a.to), 3u);
}

TEST(StringGraph, AReadIsContainedAlsoWhenOnlyItsContainerListsIt) {
  auto placed = tiling(0, 300, 20, 60);
  placed.push_back({50, 40, false});  // read 13, inside read 2 (40 .. 100)
  const ReadSet set(genomeOf(9, 300), placed);
  std::vector<ListRecord> records = parseListFile(readBytes(set.dir.file("reads.list")));
  const uint32_t inside = static_cast<uint32_t>(placed.size() - 1);
  records.erase(std::remove_if(records.begin(), records.end(),
                               [&](const ListRecord& r) { return r.read % set.forward == inside; }),
                records.end());
  writeBytes(set.dir.file("cut.list"), wideListFileBytes(records));
  NeighborListReader list(set.dir.file("cut.list").c_str(), set.texts.size());
  GraphLoadCounts counts;
  const ReadGraph g = loadReadGraph(list, set.lengths, set.forward, counts);
  EXPECT_EQ(counts.contained, 1u);
  EXPECT_EQ(g.state(inside), ReadGraph::ReadState::Contained);
}

// Graphs by hand: reads of 100 bases, each edge given once as an arc and
// added with its dual.
struct Edge {
  Vertex from, to;
  uint32_t overlap;
};

ReadGraph graphOf(uint32_t reads, const std::vector<Edge>& edges, std::vector<int> lengths = {}) {
  if (lengths.empty()) lengths.assign(reads, 100);
  std::map<Vertex, std::vector<Arc>> out;
  for (const Edge& e : edges) {
    out[e.from].push_back({e.to, e.overlap});
    if (flip(e.to) != e.from || flip(e.from) != e.to) out[flip(e.to)].push_back({flip(e.from), e.overlap});
  }
  ReadGraph g(lengths);
  for (uint32_t r = 0; r < reads; ++r) g.addRead(r, out[vertexOf(r, false)], out[vertexOf(r, true)]);
  g.finishBuild();
  return g;
}

Vertex P(uint32_t r) { return vertexOf(r, false); }
Vertex M(uint32_t r) { return vertexOf(r, true); }

struct ReductionCase {
  const char* name;
  std::vector<Edge> edges;
  uint32_t fuzz;
  uint64_t dropped;  // arcs, duals counted
};

TEST(StringGraph, TransitiveReductionWithinTheFuzz) {
  const std::vector<ReductionCase> cases = {
      // 0 -> 1 -> 2 adds 10 + 10 bases, 0 -> 2 directly 20.
      {"exact", {{P(0), P(1), 90}, {P(1), P(2), 90}, {P(0), P(2), 80}}, 0, 2},
      // The direct arc adds 23: three bases off.
      {"off by 3, fuzz 2", {{P(0), P(1), 90}, {P(1), P(2), 90}, {P(0), P(2), 77}}, 2, 0},
      {"off by 3, fuzz 3", {{P(0), P(1), 90}, {P(1), P(2), 90}, {P(0), P(2), 77}}, 3, 2},
      // Across strands: 0+ -> 1- -> 2+ and 0+ -> 2+.
      {"on both strands", {{P(0), M(1), 90}, {M(1), P(2), 90}, {P(0), P(2), 80}}, 0, 2},
      // The middle read leads elsewhere: no path 0 -> 1 -> 2.
      {"no path", {{P(0), P(1), 90}, {P(1), M(2), 90}, {P(0), P(2), 80}}, 0, 0},
      // 0 -> 1 is itself transitive (through 3), and 1 -> 2 still finds
      // 0 -> 2 so: a missed 3 -> 2 overlap leaves no other path.
      {"through a transitive arc",
       {{P(0), P(3), 95}, {P(3), P(1), 95}, {P(0), P(1), 90}, {P(1), P(2), 90}, {P(0), P(2), 80}}, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadGraph g = graphOf(4, c.edges);
    const size_t before = g.arcCount();
    EXPECT_EQ(reduceTransitiveArcs(g, c.fuzz), c.dropped);
    EXPECT_EQ(g.arcCount(), before - c.dropped);
    for (Vertex v = 0; v < g.vertices(); ++v)
      for (const Arc& a : g.out(v)) EXPECT_NE(g.findArc(flip(a.to), flip(v)), SIZE_MAX);
  }
}

// A chain 0 -> 1 -> ... -> n - 1, each read 10 bases past the one before.
std::vector<Edge> chain(uint32_t from, uint32_t to) {
  std::vector<Edge> e;
  for (uint32_t r = from; r + 1 < to; ++r) e.push_back({P(r), P(r + 1), 90});
  return e;
}

std::vector<Edge> plus(std::vector<Edge> a, const std::vector<Edge>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct CleaningCase {
  const char* name;
  uint32_t reads;
  std::vector<Edge> edges;
  std::vector<std::vector<uint32_t>> tips;     // the reads of each, from its dead end
  std::vector<std::vector<uint32_t>> bubbles;  // the weaker branches
  size_t unitigsAfter;                         // once both are cut
};

TEST(StringGraph, TipsAndBubbles) {
  const std::vector<CleaningCase> cases = {
      {"a plain chain", 10, chain(0, 10), {}, {}, 1},
      // Read 10 hangs off read 1's end: one read, then nothing.
      {"a tip of one read", 11, plus(chain(0, 10), {{P(1), P(10), 60}}), {{10}}, {}, 1},
      // On the other strand: 10- leads into 3-, so 3+ leads into 10+ (and
      // 4 .. 9 are more reads than a tip has).
      {"a tip on the other strand", 11, plus(chain(0, 10), {{M(10), M(3), 60}}), {{10}}, {}, 1},
      // Two reads 10, 11 off read 1: a tip of two reads (within 4).
      {"a tip of two reads", 12, plus(chain(0, 10), {{P(1), P(10), 60}, {P(10), P(11), 90}}), {{11, 10}}, {}, 1},
      // Reads 3 and 10 both lead from 2 to 4.
      {"a bubble",
       11,
       plus(plus(chain(0, 3), chain(3, 10)), {{P(2), P(3), 90}, {P(2), P(10), 90}, {P(10), P(4), 90}}),
       {},
       {{10}},
       1},
      // The branch through 10, 11 holds more reads: 3 goes.
      {"a bubble with a longer branch",
       12,
       plus(plus(chain(0, 3), chain(3, 10)),
            {{P(2), P(3), 90}, {P(2), P(10), 95}, {P(10), P(11), 95}, {P(11), P(4), 95}}),
       {},
       {{3}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadGraph g = graphOf(c.reads, c.edges);
    const auto tips = findTips(g, 4);
    EXPECT_EQ(tips, c.tips);
    const auto bubbles = findBubbles(g, 200);
    EXPECT_EQ(bubbles, c.bubbles);
    cutReads(g, tips);
    cutReads(g, bubbles);
    EXPECT_EQ(buildUnitigs(g).size(), c.unitigsAfter);
  }
}

TEST(StringGraph, BubblesLongerThanTheLimitStay) {
  ReadGraph g = graphOf(11, plus(plus(chain(0, 3), chain(3, 10)), {{P(2), P(3), 90}, {P(2), P(10), 90}, {P(10), P(4), 90}}));
  // Each branch adds 20 bases past read 2 up to read 4.
  EXPECT_EQ(findBubbles(g, 19).size(), 0u);
  EXPECT_EQ(findBubbles(g, 20).size(), 1u);
}

TEST(StringGraph, UnitigsAndTheirLinks) {
  // 0 -> 1 -> 2 forks into 3 -> 4 and 5- -> 6-: three unitigs and two
  // links out of the first one's end.
  ReadGraph g = graphOf(7, plus(chain(0, 3), {{P(2), P(3), 80}, {P(3), P(4), 90}, {P(2), M(5), 70}, {M(5), M(6), 90}}));
  const auto unitigs = buildUnitigs(g);
  ASSERT_EQ(unitigs.size(), 3u);
  // Longest first: 0, 1, 2 (120 bases), then the two branches.
  EXPECT_EQ(unitigs[0].path, (std::vector<Vertex>{P(0), P(1), P(2)}));
  EXPECT_EQ(unitigs[0].length, 120u);
  EXPECT_EQ(unitigs[0].start, (std::vector<uint64_t>{0, 10, 20}));
  const auto links = unitigLinks(g, unitigs);
  ASSERT_EQ(links.size(), 2u);
  std::set<std::tuple<uint32_t, bool, uint32_t, bool, uint32_t>> got;
  for (const auto& l : links) got.insert({l.from, l.fromMinus, l.to, l.toMinus, l.overlap});
  // The branch through 3 starts with 3+; the one through 5 may be read
  // 5-, 6- (entered at its start) or 6+, 5+ (entered from its end, flipped).
  uint32_t three = unitigs[1].path.front() == P(3) || unitigs[1].path.back() == M(3) ? 1 : 2;
  uint32_t five = 3 - three;
  const bool threeMinus = unitigs[three].path.front() != P(3);
  const bool fiveMinus = unitigs[five].path.front() != M(5);
  std::set<std::tuple<uint32_t, bool, uint32_t, bool, uint32_t>> want{{0, false, three, threeMinus, 80},
                                                                      {0, false, five, fiveMinus, 70}};
  EXPECT_EQ(got, want);
}

TEST(StringGraph, ACycleIsOneUnitigLinkedToItself) {
  ReadGraph g = graphOf(4, plus(chain(0, 4), {{P(3), P(0), 90}}));
  const auto unitigs = buildUnitigs(g);
  ASSERT_EQ(unitigs.size(), 1u);
  EXPECT_EQ(unitigs[0].path.size(), 4u);
  const auto links = unitigLinks(g, unitigs);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].from, 0u);
  EXPECT_EQ(links[0].to, 0u);
  EXPECT_EQ(links[0].fromMinus, links[0].toMinus);
}

struct ConsensusCase {
  const char* name;
  std::vector<std::string> reads;  // each on '+'
  std::vector<uint64_t> starts;
  std::string want;
};

TEST(StringGraph, ConsensusIsThePerBaseMajority) {
  const std::vector<ConsensusCase> cases = {
      {"one read", {"ACGT"}, {0}, "ACGT"},
      {"an error out-voted", {"ACGTAC", "ACCTAC", "ACGTAC"}, {0, 0, 0}, "ACGTAC"},
      {"staggered", {"AAAACC", "AACCGG", "CCGGTT"}, {0, 2, 4}, "AAAACCGGTT"},
      // Two reads disagree: the first read's base.
      {"a tie", {"ACGT", "ATGT"}, {0, 0}, "ACGT"},
      {"a tie the first read is not in", {"AN", "AC", "AG"}, {0, 0, 0}, "AC"},
      {"no base", {"ANA"}, {0}, "ANA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unitig t;
    for (size_t i = 0; i < c.reads.size(); ++i) {
      t.path.push_back(P(static_cast<uint32_t>(i)));
      t.start.push_back(c.starts[i]);
      t.length = std::max<uint64_t>(t.length, c.starts[i] + c.reads[i].size());
    }
    const VertexBases bases = [&](Vertex v, std::string&) -> std::string_view { return c.reads[readOf(v)]; };
    EXPECT_EQ(unitigConsensus(t, bases), c.want);
  }
}

TEST(StringGraph, N50) {
  EXPECT_EQ(n50({}), 0u);
  EXPECT_EQ(n50({10}), 10u);
  EXPECT_EQ(n50({2, 3, 4, 5, 6}), 5u);  // 6 + 5 = 11 of 20
  EXPECT_EQ(n50({1, 1, 8}), 8u);
}

}  // namespace
