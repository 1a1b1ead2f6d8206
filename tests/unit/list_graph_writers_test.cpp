// The assembly views (GFA, contained reads) and the PAF's pair and CIGAR
// choices, on reads whose every overlap is found by brute force.
#include "views/list_graph_writers.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/text_out.h"
#include "gfa_reader.h"
#include "reads/mmap_reads.h"
#include "sequences.h"
#include "test_support.h"
#include "views/list_text_writers.h"
#include "written_text.h"

namespace {

using testing_support::Gfa;
using testing_support::TempDir;

constexpr int kMinOverlap = 20;
constexpr double kMaxRate = 0.1;

struct Record {
  uint32_t read;
  ListEntries entries;
  std::vector<EntryOverlap> overlaps;
};

// Reads of a random genome on both strands, a few with a substitution, one
// contained in another on each strand, one a copy of another (equal length,
// end to end),
// followed by their reverse complements as readpack -revcomp 1 packs them;
// the records of the forward reads hold every read they overlap, at the
// offset with the fewest mismatches.
struct Data {
  TempDir dir;
  std::vector<std::string> reads;  // 2N: forward reads, then complements
  std::vector<int> lengths;
  std::vector<std::string> names;
  std::vector<Record> records;  // of the forward reads
  uint64_t forward = 0;
  std::unique_ptr<MMAPReads> file;
};

void makeData(Data& d) {
  std::mt19937 rng(11);
  std::string genome;
  for (int i = 0; i < 400; ++i) genome += "ACGT"[rng() % 4];
  std::vector<std::string> fwd;
  for (int i = 0; i < 24; ++i) {
    const int len = 40 + static_cast<int>(rng() % 21);
    const int at = static_cast<int>(rng() % (genome.size() - len));
    std::string r = genome.substr(at, len);
    if (i % 3 == 0) r[rng() % len] = r[0] == 'A' ? 'C' : 'A';
    fwd.push_back(i % 2 ? testing_support::reverseComplement(r) : r);
  }
  fwd.push_back(fwd[3].substr(5, 30));  // contained in read 3
  fwd.push_back(fwd[4]);                // read 4 again: the copy is contained
  fwd.push_back(testing_support::reverseComplement(fwd[5].substr(3, 35)));  // inside read 5's complement
  d.forward = fwd.size();
  d.reads = fwd;
  for (const std::string& r : fwd) d.reads.push_back(testing_support::reverseComplement(r));
  for (const std::string& r : d.reads) d.lengths.push_back(static_cast<int>(r.size()));
  for (uint64_t i = 0; i < d.reads.size(); ++i) d.names.push_back("r" + std::to_string(i % d.forward));
  testing_support::writeBytes(d.dir.file("reads.bin"), testing_support::readFileBytes(d.reads));
  d.file = std::make_unique<MMAPReads>(d.dir.file("reads.bin").c_str());
  const ListEntryChecks checks("list", d.lengths);
  for (uint32_t x = 0; x < d.forward; ++x) {
    Record rec{x, {}, {}};
    for (uint32_t y = 0; y < d.reads.size(); ++y) {
      const std::string &a = d.reads[x], &b = d.reads[y];
      int best = -1000, bestErr = 0, bestLen = 1;
      for (int o = -(static_cast<int>(b.size()) - 1); o < static_cast<int>(a.size()); ++o) {
        const int st1 = std::max(o, 0), st2 = std::max(-o, 0);
        const int len = std::min(static_cast<int>(a.size()) - st1, static_cast<int>(b.size()) - st2);
        if (len < kMinOverlap) continue;
        int err = 0;
        for (int k = 0; k < len; ++k) err += a[st1 + k] != b[st2 + k];
        if (err > kMaxRate * len) continue;
        if (best == -1000 || err * bestLen < bestErr * len) best = o, bestErr = err, bestLen = len;
      }
      if (best == -1000) continue;
      rec.entries.push_back({y, NeighborInfo(best, bestErr)});
      rec.overlaps.push_back(checks.overlap(x, y, NeighborInfo(best, bestErr)));
    }
    d.records.push_back(rec);
  }
}

const Data& data() {
  static const Data* d = [] {
    auto* made = new Data;
    makeData(*made);
    return made;
  }();
  return *d;
}

using testing_support::written;

std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream l(line);
    std::string field;
    while (std::getline(l, field, '\t')) f.push_back(field);
    out.push_back(f);
  }
  return out;
}

uint32_t idOf(const std::string& name) { return static_cast<uint32_t>(std::stoul(name.substr(1))); }

std::string paf(bool once, bool eqx) {
  const Data& d = data();
  const auto nameOf = [&](uint32_t id) { return std::string_view(d.names[id]); };
  return written([&](TextOut& out) {
    PafWriter w(out, d.lengths, nameOf, d.forward, PafStyle{once, eqx, d.file.get(), {}});
    for (const Record& r : d.records) w.read(r.read, r.entries, r.overlaps);
  });
}

// An unordered pair of forward reads and the strand of their overlap.
using Pair = std::tuple<uint32_t, uint32_t, char>;
Pair pairOf(uint32_t a, uint32_t b, char strand) { return {std::min(a, b), std::max(a, b), strand}; }

// Every overlap of two forward reads (on either strand), each pair once.
std::set<Pair> overlappingPairs() {
  const Data& d = data();
  std::set<Pair> pairs;
  for (const Record& r : d.records)
    for (const auto& e : r.entries) {
      if (e.neighbor == r.read) continue;
      pairs.insert(pairOf(r.read, static_cast<uint32_t>(forwardRead(e.neighbor, d.forward)),
                          e.neighbor >= d.forward ? '-' : '+'));
    }
  return pairs;
}

TEST(ListGraphWriters, PairsOnceShowsEachPairOnceFromTheSmallerRead) {
  const auto both = rows(paf(false, false)), once = rows(paf(true, false));
  const std::set<Pair> pairs = overlappingPairs();
  ASSERT_GT(pairs.size(), 30u);
  std::multiset<Pair> seen;
  for (const auto& f : once) {
    ASSERT_EQ(f.size(), 14u);
    EXPECT_LE(idOf(f[0]), idOf(f[5])) << f[0] << " " << f[5];
    seen.insert(pairOf(idOf(f[0]), idOf(f[5]), f[4][0]));
  }
  EXPECT_EQ(seen, std::multiset<Pair>(pairs.begin(), pairs.end()));
  // Both: the same lines and their mirror images.
  std::vector<std::vector<std::string>> kept;
  for (const auto& f : both)
    if (idOf(f[0]) <= idOf(f[5])) kept.push_back(f);
  EXPECT_EQ(kept, once);
  EXPECT_EQ(both.size(), 2 * once.size());

  // TSV: the forward reads' records, the entries of neighbors not below the
  // read on the forward strand.
  const Data& d = data();
  const std::string tsv = written([&](TextOut& out) {
    for (const Record& r : d.records) writeTsv(out, r.read, r.entries, r.overlaps, d.forward);
  });
  size_t entries = 0;
  for (const auto& f : rows(tsv)) {
    EXPECT_LE(std::stoul(f[0]), forwardRead(static_cast<uint32_t>(std::stoul(f[1])), d.forward));
    ++entries;
  }
  EXPECT_EQ(entries, pairs.size() + d.forward);  // and each read's entry for itself
}

TEST(ListGraphWriters, CigarTagsDescribeTheGaplessAlignment) {
  const Data& d = data();
  const auto match = rows(paf(false, false)), eqx = rows(paf(false, true));
  ASSERT_EQ(match.size(), eqx.size());
  int minus = 0, mismatched = 0;
  for (size_t i = 0; i < eqx.size(); ++i) {
    const auto& m = match[i];
    const auto& f = eqx[i];
    EXPECT_EQ(std::vector<std::string>(m.begin(), m.end() - 1), std::vector<std::string>(f.begin(), f.end() - 1));
    EXPECT_EQ(m[13], "cg:Z:" + m[10] + "M");
    ASSERT_EQ(f[13].substr(0, 5), "cg:Z:");
    const std::string& query = d.reads[idOf(f[0])];
    const std::string& target = d.reads[idOf(f[5])];
    const int qs = std::stoi(f[2]), ts = std::stoi(f[7]), te = std::stoi(f[8]);
    const bool rc = f[4] == "-";
    minus += rc;
    // Runs go along the target's forward strand; on '-' the query's bases
    // come backwards, complemented.
    int t = ts, x = 0;
    for (const auto& [count, op] : testing_support::cigarRuns(f[13].substr(5))) {
      ASSERT_TRUE(op == '=' || op == 'X') << f[13];
      for (long long k = 0; k < count; ++k, ++t) {
        ASSERT_LT(t, te);
        const char q = rc ? testing_support::reverseComplement(std::string(1, query[qs + (te - 1 - t)]))[0]
                          : query[qs + (t - ts)];
        EXPECT_EQ(op == '=', q == target[t]) << f[0] << " " << f[5] << " " << f[13];
        x += op == 'X';
      }
    }
    EXPECT_EQ(t, te);
    EXPECT_EQ("NM:i:" + std::to_string(x), f[12]);
    EXPECT_EQ(std::stoi(f[9]), std::stoi(f[10]) - x);  // column 10 stays exact
    mismatched += x > 0;
  }
  EXPECT_GT(minus, 0);
  EXPECT_GT(mismatched, 0);
}

std::string gfa(bool once, bool sequences) {
  const Data& d = data();
  const auto nameOf = [&](uint32_t id) { return std::string_view(d.names[id]); };
  return written([&](TextOut& out) {
    GfaWriter w(out, *d.file, d.lengths, nameOf, d.forward, once, sequences);
    for (const Record& r : d.records) w.read(r.read, r.entries, r.overlaps);
  });
}

int mismatches(const std::string& a, const std::string& b) {
  int n = 0;
  for (size_t k = 0; k < a.size(); ++k) n += a[k] != b[k];
  return n;
}

// Checks every L and C line of g against the bases; counts the lines and
// returns the pairs they join.
std::multiset<Pair> checkedEdges(const Gfa& g, int& links, int& containments, int& minusContainments) {
  std::multiset<Pair> seen;
  for (const auto& e : g.edges) {
    const auto runs = testing_support::cigarRuns(e.overlap);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, 'M');
    const long long len = runs[0].first;
    const std::string a = orientedSequence(g.segments.at(e.from), e.fromOrient);
    const std::string b = orientedSequence(g.segments.at(e.to), e.toOrient);
    const int nm = std::stoi(e.tags.at("NM:i"));
    EXPECT_GE(len, kMinOverlap);
    EXPECT_LE(nm, kMaxRate * len);
    if (e.type == 'L') {
      ++links;
      // A dovetail: a's end against b's start, each running past the other.
      EXPECT_LT(len, static_cast<long long>(a.size()));
      EXPECT_LT(len, static_cast<long long>(b.size()));
      if (len < static_cast<long long>(a.size())) {
        EXPECT_EQ(mismatches(a.substr(a.size() - len), b.substr(0, len)), nm) << e.from << " " << e.to;
      }
    } else {
      ++containments;
      minusContainments += e.toOrient == '-';
      EXPECT_EQ(e.fromOrient, '+');
      EXPECT_EQ(len, static_cast<long long>(b.size()));
      EXPECT_LE(e.pos + len, static_cast<long long>(a.size()));
      if (e.pos + len <= static_cast<long long>(a.size())) {
        EXPECT_EQ(mismatches(a.substr(e.pos, len), b), nm) << "C " << e.from << " " << e.to << " " << e.pos;
      }
    }
    seen.insert(pairOf(idOf(e.from), idOf(e.to), e.fromOrient == e.toOrient ? '+' : '-'));
  }
  return seen;
}

TEST(ListGraphWriters, GfaIsValidAndEveryLinkFitsTheReads) {
  const Data& d = data();
  const std::set<Pair> pairs = overlappingPairs();
  const Gfa g = testing_support::parseGfa(gfa(true, true));
  EXPECT_EQ(g.version, "1.0");
  ASSERT_EQ(g.segments.size(), d.forward);
  for (uint64_t i = 0; i < d.forward; ++i) EXPECT_EQ(g.segments.at(d.names[i]).sequence, d.reads[i]);
  int links = 0, containments = 0, minusContainments = 0;
  EXPECT_EQ(checkedEdges(g, links, containments, minusContainments), std::multiset<Pair>(pairs.begin(), pairs.end()));
  EXPECT_GT(links, 10);
  EXPECT_GE(containments, 3);  // the cut reads and the copy at least
  EXPECT_GE(minusContainments, 1);

  // Both sides: every edge twice, each fitting the reads (containers seen
  // from the contained read's side too).
  const Gfa both = testing_support::parseGfa(gfa(false, true));
  int links2 = 0, containments2 = 0, minus2 = 0;
  std::multiset<Pair> twice;
  for (const Pair& p : pairs) twice.insert({p, p});
  EXPECT_EQ(checkedEdges(both, links2, containments2, minus2), twice);
  EXPECT_EQ(containments2, 2 * containments);
  EXPECT_EQ(minus2, 2 * minusContainments);

  // Without sequences: '*' and the lengths.
  const Gfa bare = testing_support::parseGfa(gfa(true, false));
  for (uint64_t i = 0; i < d.forward; ++i) {
    EXPECT_EQ(bare.segments.at(d.names[i]).sequence, "*");
    EXPECT_EQ(bare.segments.at(d.names[i]).length, d.lengths[i]);
  }
}

// GFA 1.0 gives a segment without bases as '*': an empty field is no
// sequence. With the bases and without, a read of 0 bases reads back as '*'
// and its length.
TEST(ListGraphWriters, GfaGivesAReadOfNoBasesAsStar) {
  TempDir dir;
  const std::vector<std::string> reads = {"ACGTTGCA", "", "GGA", ""};
  testing_support::writeBytes(dir.file("reads.bin"), testing_support::readFileBytes(reads));
  const MMAPReads file(dir.file("reads.bin").c_str());
  std::vector<int> lengths;
  for (const std::string& r : reads) lengths.push_back(static_cast<int>(r.size()));
  const std::vector<std::string> names = {"a", "empty", "b", ""};  // the last named by its id
  const auto nameOf = [&](uint32_t id) { return std::string_view(names[id]); };
  const struct {
    bool sequences;
    std::vector<std::string> want;  // each read's sequence field
  } cases[] = {
      {true, {"ACGTTGCA", "*", "GGA", "*"}},
      {false, {"*", "*", "*", "*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequences ? "with bases" : "without bases");
    const std::string text = written([&](TextOut& out) {
      GfaWriter(out, file, lengths, nameOf, reads.size(), true, c.sequences);
    });
    const Gfa g = testing_support::parseGfa(text);
    ASSERT_EQ(g.segmentOrder, (std::vector<std::string>{"a", "empty", "b", "3"})) << text;
    for (size_t i = 0; i < reads.size(); ++i) {
      const auto& s = g.segments.at(g.segmentOrder[i]);
      EXPECT_EQ(s.sequence, c.want[i]) << text;
      EXPECT_EQ(s.length, lengths[i]) << text;
    }
  }
}

TEST(ListGraphWriters, GfaRefusesNamesThatAreNoSegmentNames) {
  const Data& d = data();
  for (const char* bad : {"r1", "*x", "=x", "a b"}) {
    std::vector<std::string> names = d.names;
    names[2] = bad;  // "r1" repeats read 1's name
    const auto nameOf = [&](uint32_t id) { return std::string_view(names[id]); };
    const std::string message = testing_support::failureOf([&] {
      TempDir dir;
      TextOut out(dir.file("g.gfa").c_str());
      GfaWriter(out, *d.file, d.lengths, nameOf, d.forward, true, true);
    });
    EXPECT_NE(message.find("read 2: its name \"" + std::string(bad) + "\""), std::string::npos) << message;
  }
}

TEST(ListGraphWriters, ContainedReadsAreThoseInsideAnotherRead) {
  const Data& d = data();
  // By brute force: read x lies inside another read y (either strand) when
  // an entry covers x whole, and, for two reads of one length, x's id is the
  // larger.
  std::set<uint32_t> expected;
  for (const Record& r : d.records)
    for (size_t i = 0; i < r.entries.size(); ++i) {
      const uint64_t y = forwardRead(r.entries[i].neighbor, d.forward);
      if (y == r.read) continue;
      const EntryOverlap& o = r.overlaps[i];
      const int lx = d.lengths[r.read], ly = d.lengths[y];
      if (o.len == lx && (lx < ly || (lx == ly && r.read > y))) expected.insert(r.read);
      if (o.len == ly && (ly < lx || (lx == ly && y > r.read))) expected.insert(static_cast<uint32_t>(y));
    }
  EXPECT_TRUE(expected.count(static_cast<uint32_t>(d.forward - 3)));  // the cut read
  EXPECT_TRUE(expected.count(static_cast<uint32_t>(d.forward - 2)));  // the copy, not read 4
  EXPECT_TRUE(expected.count(static_cast<uint32_t>(d.forward - 1)));  // the complement's cut
  EXPECT_FALSE(expected.count(4));
  ContainedReads contained(d.lengths, d.forward);
  for (const Record& r : d.records) contained.read(r.read, r.entries, r.overlaps);
  const auto nameOf = [&](uint32_t id) { return std::string_view(d.names[id]); };
  std::string want;
  for (uint32_t id : expected) want += d.names[id] + "\n";
  EXPECT_EQ(written([&](TextOut& out) { contained.write(out, nameOf); }), want);
}

TEST(ListGraphWriters, PlaceOverlapTellsDovetailsFromContainments) {
  // {st1, st2, len, nerr}, forward reads, lengths.
  const struct {
    EntryOverlap o;
    uint64_t x, y;
    int l1, l2;
    OverlapPlace want;
  } cases[] = {
      {{10, 0, 40, 0}, 0, 1, 50, 50, OverlapPlace::Dovetail},
      {{0, 10, 40, 0}, 0, 1, 50, 50, OverlapPlace::Dovetail},
      {{5, 0, 30, 1}, 0, 1, 50, 30, OverlapPlace::NeighborContained},
      {{0, 5, 30, 1}, 0, 1, 30, 50, OverlapPlace::ReadContained},
      {{0, 0, 50, 0}, 0, 1, 50, 50, OverlapPlace::NeighborContained},  // equal: the larger id is inside
      {{0, 0, 50, 0}, 1, 0, 50, 50, OverlapPlace::ReadContained},
      {{0, 0, 50, 0}, 3, 3, 50, 50, OverlapPlace::Self},  // a read against its own complement
  };
  for (const auto& c : cases) EXPECT_EQ(placeOverlap(c.o, c.x, c.y, c.l1, c.l2), c.want);
}

}  // namespace
