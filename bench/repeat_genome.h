// A simulated genome with the repeats of a eukaryote, for benchmarks at
// sizes where the repeats, not the genome's length, decide the cost:
// interspersed families of several ages (a SINE-like family of three
// subfamilies, a LINE-like family whose copies are mostly 5'-truncated),
// segmental duplications, satellite arrays and microsatellites on a random
// background, about 30% repeat in all.
//
// The bases are a function of the size and the seed alone: the generator
// (std::mt19937_64, whose output the standard fixes) is read through the
// integer draws below, never through the library's distributions, whose
// output differs between standard libraries.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace repeat_genome {

// What each base of the genome is. A segmental duplication's copy is
// labelled as one whole, whatever repeats the stretch it copies holds.
enum class Kind : uint8_t { Background, Sine, Line, SegmentalDuplication, Satellite, Microsatellite };
constexpr int kKinds = 6;

// The share of the genome each repeat kind is given (of the whole size).
struct Shares {
  double sine = 0.10;
  double line = 0.10;
  double segmentalDuplication = 0.04;
  double satellite = 0.03;
  double microsatellite = 0.03;
};

struct Genome {
  std::string bases;          // A, C, G and T only
  std::vector<Kind> kinds;    // one per base
};

// The genome of exactly `size` bases (at least kSmallest) for the seed.
constexpr uint64_t kSmallest = 1000;
Genome generate(uint64_t size, uint64_t seed, const Shares& shares = {});

// Bases of each kind, indexed by Kind.
std::array<uint64_t, kKinds> kindCounts(const Genome& genome);

// "SINE", "LINE", "segmental duplications", ...
const char* kindName(Kind kind);

// Draws from std::mt19937_64 by integer arithmetic only.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  uint64_t next() { return engine_(); }
  // Uniform in [0, n), n > 0, without the bias of a plain modulo.
  uint64_t below(uint64_t n);
  // Uniform in [lo, hi].
  uint64_t between(uint64_t lo, uint64_t hi) { return lo + below(hi - lo + 1); }
  // True with probability perMillion / 1e6.
  bool chance(uint64_t perMillion) { return below(1000000) < perMillion; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace repeat_genome
