#include "repeat_genome.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace repeat_genome {

uint64_t Random::below(uint64_t n) {
  // Draws past the largest multiple of n are thrown back, so every value
  // is equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t v;
  do v = engine_();
  while (v >= limit);
  return v % n;
}

namespace {

constexpr char kBases[] = "ACGT";
constexpr uint64_t kPercent = 10000;  // rates are per million

uint8_t code(char base) {
  switch (base) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    default: return 3;
  }
}

// G or C with probability gc / 32768: four bases from each 64-bit draw, the
// low bit of sixteen choosing within the pair, the other fifteen the pair.
void appendRandom(std::string& out, uint64_t n, uint32_t gc, Random& random) {
  while (n > 0) {
    uint64_t v = random.next();
    for (int i = 0; i < 4 && n > 0; ++i, --n, v >>= 16) {
      const bool strong = ((v & 0xffff) >> 1) < gc;
      out += strong ? ((v & 1) ? 'G' : 'C') : ((v & 1) ? 'A' : 'T');
    }
  }
}

std::string randomBases(uint64_t n, uint32_t gc, Random& random) {
  std::string s;
  s.reserve(n);
  appendRandom(s, n, gc, random);
  return s;
}

uint32_t gcOf(uint64_t perMillion) { return static_cast<uint32_t>(perMillion * 32768 / 1000000); }

std::string reverseComplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = kBases[3 - code(c)];
  return r;
}

// A copy of seq with a change at each base with probability rate per
// million: nine changes in ten a substitution (a transition as often as
// both transversions together, as in real genomes), the rest a deletion or
// an insertion of one to three bases.
std::string mutate(const std::string& seq, uint64_t rate, Random& random) {
  std::string out;
  out.reserve(seq.size() + seq.size() / 16);
  for (size_t i = 0; i < seq.size(); ++i) {
    if (!random.chance(rate)) {
      out += seq[i];
      continue;
    }
    const uint64_t what = random.below(20);
    if (what < 18) {
      const uint64_t way = random.below(4);
      const uint8_t flip = way < 2 ? 2 : (way == 2 ? 1 : 3);  // A<->G, C<->T are transitions
      out += kBases[code(seq[i]) ^ flip];
    } else if (what == 18) {
      i += random.below(3);  // this base and up to two more are lost
    } else {
      out += seq[i];
      appendRandom(out, random.between(1, 3), gcOf(500000), random);
    }
  }
  return out;
}

struct Element {
  Kind kind;
  std::string bases;
};

// Elements of one kind until they hold `budget` bases; the last one loses
// bases at its start to end there.
template <typename Make>
void fill(std::vector<Element>& out, Kind kind, uint64_t budget, Make make) {
  uint64_t held = 0;
  while (held < budget) {
    std::string e = make();
    if (e.empty()) continue;
    if (held + e.size() > budget) e.erase(0, e.size() - (budget - held));
    held += e.size();
    out.push_back({kind, std::move(e)});
  }
}

std::string strand(std::string s, Random& random) { return random.below(2) ? reverseComplement(s) : s; }

// An Alu-like family: a GC-rich body of about 280 bases and a poly-A tail,
// in three subfamilies that spread at different times: the older, the more
// its copies have diverged since.
void addSines(std::vector<Element>& out, uint64_t budget, Random& random) {
  struct Subfamily {
    std::string consensus;
    uint64_t minRate, maxRate, copiesPerMillion;
  };
  const std::string master = randomBases(282, gcOf(540000), random);
  const Subfamily subfamilies[] = {
      {mutate(master, 3 * kPercent, random), 12 * kPercent, 20 * kPercent, 450000},
      {mutate(master, 2 * kPercent, random), 6 * kPercent, 12 * kPercent, 350000},
      {mutate(master, 2 * kPercent, random), 1 * kPercent, 6 * kPercent, 200000},
  };
  fill(out, Kind::Sine, budget, [&] {
    uint64_t pick = random.below(1000000);
    const Subfamily* f = subfamilies;
    while (pick >= f->copiesPerMillion) pick -= (f++)->copiesPerMillion;
    std::string source = f->consensus + std::string(random.between(8, 30), 'A');
    // One copy in ten is 5'-truncated.
    if (random.chance(100000)) source.erase(0, random.below(source.size() * 2 / 3));
    return strand(mutate(source, random.between(f->minRate, f->maxRate), random), random);
  });
}

// An L1-like family of 6 kb: most copies keep only a short 3' end (the
// reverse transcription stopped early), young copies are full length more
// often than old ones.
void addLines(std::vector<Element>& out, uint64_t budget, Random& random) {
  constexpr uint64_t kLength = 6000;
  const std::string master = randomBases(kLength, gcOf(400000), random);
  const std::string young = mutate(master, 3 * kPercent, random);
  fill(out, Kind::Line, budget, [&] {
    const bool old = random.chance(600000);
    const std::string& consensus = old ? master : young;
    uint64_t kept = consensus.size();
    if (!random.chance(old ? 50000 : 300000)) {
      // Cubed uniform: mostly a few hundred bases, now and then several kb.
      const uint64_t a = random.below(1000);
      kept = std::min<uint64_t>(kept, 150 + (kLength - 150) * a * a * a / 1000000000);
    }
    const std::string source = consensus.substr(consensus.size() - kept) + std::string(random.between(10, 40), 'A');
    const uint64_t rate = old ? random.between(10 * kPercent, 20 * kPercent) : random.between(1 * kPercent, 8 * kPercent);
    return strand(mutate(source, rate, random), random);
  });
}

// Arrays of tens of kb, each of one of four monomers of 100-200 bases (an
// array's own variant of it), each copy a few percent off the array's.
void addSatellites(std::vector<Element>& out, uint64_t budget, Random& random) {
  std::vector<std::string> monomers;
  for (int i = 0; i < 4; ++i)
    monomers.push_back(randomBases(random.between(100, 200), gcOf(random.between(350000, 600000)), random));
  fill(out, Kind::Satellite, budget, [&] {
    const std::string monomer = mutate(monomers[random.below(monomers.size())], 2 * kPercent, random);
    const uint64_t length = random.between(10000, 60000);
    const uint64_t rate = random.between(1 * kPercent, 4 * kPercent);
    std::string array;
    while (array.size() < length) array += mutate(monomer, rate, random);
    array.resize(length);
    return strand(std::move(array), random);
  });
}

// Simple sequence repeats: units of 1-6 bases repeated over 15-300 bases,
// with a few imperfections.
void addMicrosatellites(std::vector<Element>& out, uint64_t budget, Random& random) {
  // Per million loci: mono-, di-, tri-, tetra-, penta-, hexanucleotide units.
  constexpr uint64_t kUnitShares[] = {300000, 300000, 100000, 200000, 50000, 50000};
  fill(out, Kind::Microsatellite, budget, [&] {
    uint64_t pick = random.below(1000000);
    uint64_t unitLength = 1;
    while (pick >= kUnitShares[unitLength - 1]) pick -= kUnitShares[unitLength++ - 1];
    const std::string unit = randomBases(unitLength, gcOf(400000), random);
    const uint64_t a = random.below(1000);
    const uint64_t length = 15 + 285 * a * a / 1000000;
    std::string run;
    while (run.size() < length) run += unit;
    run.resize(length);
    return mutate(run, random.between(0, 3 * kPercent), random);
  });
}

// Background bases of GC 37-45%, chosen anew every 100 kb (isochores).
class Background {
 public:
  explicit Background(Random& random) : random_(random) {}
  // Appends the background bases [at, to) to out.
  void append(std::string& out, uint64_t to) {
    constexpr uint64_t kBlock = 100000;
    while (at_ < to) {
      if (at_ % kBlock == 0 || gc_ == 0) gc_ = gcOf(random_.between(370000, 450000));
      const uint64_t n = std::min(to, (at_ / kBlock + 1) * kBlock) - at_;
      appendRandom(out, n, gc_, random_);
      at_ += n;
    }
  }

 private:
  Random& random_;
  uint64_t at_ = 0;
  uint32_t gc_ = 0;
};

// The genome of `total` bases where each (position, element) of `at` stands
// before base `position` of the base sequence, which baseUpTo(genome, p)
// appends up to p (UINT64_MAX: to its end); elements at one position keep
// the order given.
Genome insertAll(const std::vector<std::pair<uint64_t, Element*>>& at, uint64_t total, const auto& baseUpTo) {
  std::vector<size_t> order(at.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return at[a].first < at[b].first; });
  Genome g;
  g.bases.reserve(total);
  g.kinds.reserve(total);
  for (size_t i : order) {
    baseUpTo(g, at[i].first);
    const Element& e = *at[i].second;
    g.bases += e.bases;
    g.kinds.insert(g.kinds.end(), e.bases.size(), e.kind);
  }
  baseUpTo(g, UINT64_MAX);
  return g;
}

}  // namespace

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Background: return "background";
    case Kind::Sine: return "SINE";
    case Kind::Line: return "LINE";
    case Kind::SegmentalDuplication: return "segmental duplications";
    case Kind::Satellite: return "satellites";
    case Kind::Microsatellite: return "microsatellites";
  }
  return "?";
}

std::array<uint64_t, kKinds> kindCounts(const Genome& genome) {
  std::array<uint64_t, kKinds> counts{};
  for (Kind k : genome.kinds) ++counts[static_cast<size_t>(k)];
  return counts;
}

Genome generate(uint64_t size, uint64_t seed, const Shares& shares) {
  const double all = shares.sine + shares.line + shares.segmentalDuplication + shares.satellite + shares.microsatellite;
  if (!(all < 0.9)) throw std::invalid_argument("repeat shares must leave room for the background");
  if (size < kSmallest) throw std::invalid_argument("a genome needs at least " + std::to_string(kSmallest) + " bases");
  const auto budget = [&](double share) { return static_cast<uint64_t>(static_cast<double>(size) * share); };
  Random random(seed);

  // First the genome before its segmental duplications: the interspersed
  // and tandem repeats inserted between random background bases.
  std::vector<Element> elements;
  addSines(elements, budget(shares.sine), random);
  addLines(elements, budget(shares.line), random);
  addSatellites(elements, budget(shares.satellite), random);
  addMicrosatellites(elements, budget(shares.microsatellite), random);
  const uint64_t duplicated = budget(shares.segmentalDuplication);
  const uint64_t early = size - duplicated;
  uint64_t inserted = 0;
  for (const Element& e : elements) inserted += e.bases.size();
  const uint64_t backgroundLength = early - inserted;
  std::vector<std::pair<uint64_t, Element*>> at;
  for (Element& e : elements) at.emplace_back(random.below(backgroundLength + 1), &e);
  Background background(random);
  Genome first = insertAll(at, early, [&](Genome& g, uint64_t upTo) {
    const uint64_t to = std::min(upTo, backgroundLength);
    const size_t before = g.bases.size();
    background.append(g.bases, to);
    g.kinds.insert(g.kinds.end(), g.bases.size() - before, Kind::Background);
  });
  elements.clear();

  // Then copies of its stretches of 5-50 kb, 0.5-3% diverged, half of them
  // inverted, inserted anywhere in it.
  std::vector<Element> copies;
  fill(copies, Kind::SegmentalDuplication, duplicated, [&] {
    const uint64_t length = std::min<uint64_t>(random.between(5000, 50000), early / 2);
    const uint64_t rate = random.between(5000, 30000);
    const bool inverted = random.below(2) == 1;
    // Deletions may make the copy shorter than its source: take a little
    // more and cut it to length.
    for (uint64_t margin = length / 25 + 64;; margin *= 2) {
      const uint64_t source = std::min(early, length + margin);
      const uint64_t start = random.below(early - source + 1);
      std::string copy = mutate(first.bases.substr(start, source), rate, random);
      if (copy.size() < length && source < early) continue;
      if (inverted) copy = reverseComplement(copy);
      copy.resize(std::min<uint64_t>(copy.size(), length));
      return copy;
    }
  });
  at.clear();
  for (Element& e : copies) at.emplace_back(random.below(early + 1), &e);
  uint64_t from = 0;
  Genome genome = insertAll(at, size, [&](Genome& g, uint64_t upTo) {
    const uint64_t to = std::min(upTo, early);
    g.bases.append(first.bases, from, to - from);
    g.kinds.insert(g.kinds.end(), first.kinds.begin() + static_cast<ptrdiff_t>(from),
                   first.kinds.begin() + static_cast<ptrdiff_t>(to));
    from = to;
  });
  return genome;
}

}  // namespace repeat_genome
