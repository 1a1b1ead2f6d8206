// Writes N sorted k-mer hash file pairs for benchmarks: each input draws its
// k-mers from one shared pool (so inputs share many), sorted by Kmer_less,
// with 1 to 4 records each.
//   gen_kmer_pairs DIR N ENTRIES_PER_INPUT K POOL SEED
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "cli/program_main.h"
#include "kmers/kmer.h"
#include "kmers/kmer_hash_pair.h"

namespace {

// Builds one sorted pool of distinct random k-mers, then has each output pair draw indices into
// it. Because the pool is sorted, sorting the indices is enough to put a file's k-mers in order.
// One generator feeds the pool and then each file in turn, so adding or moving a draw changes
// everything written after it.
constexpr const char* kUsage = "usage: gen_kmer_pairs DIR N ENTRIES_PER_INPUT K POOL SEED\n";

int generate(int argc, char** argv) {
  if (argc != 7) throw UsageError("expected 6 arguments");
  const std::string dir = argv[1];
  const int n = std::atoi(argv[2]), entries = std::atoi(argv[3]), k = std::atoi(argv[4]);
  const int poolSize = std::atoi(argv[5]);
  std::mt19937_64 rng(std::strtoull(argv[6], nullptr, 10));

  std::vector<Kmer> pool;
  pool.reserve(static_cast<size_t>(poolSize));
  for (int i = 0; i < poolSize; ++i) {
    std::string t(static_cast<size_t>(k), 'A');
    for (char& c : t) c = "ACGT"[rng() & 3];
    pool.emplace_back(t);
  }
  std::sort(pool.begin(), pool.end(), Kmer_less());
  // Equal k-mers are adjacent after the sort, so unique drops them all. The pool can end up
  // smaller than POOL, which is why the picks below are taken modulo pool.size().
  pool.erase(std::unique(pool.begin(), pool.end(), Kmer_cmp()), pool.end());

  for (int f = 0; f < n; ++f) {
    std::vector<uint32_t> picks(static_cast<size_t>(entries));
    for (uint32_t& p : picks) p = static_cast<uint32_t>(rng() % pool.size());
    std::sort(picks.begin(), picks.end());
    // A k-mer drawn twice stays one entry, so a file may hold fewer than ENTRIES_PER_INPUT.
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());

    const std::string base = dir + "/in" + std::to_string(f);
    OutputFile hash(base + ".hash"), index(base + ".index");
    KmerPairWriter out(hash, index);
    for (uint32_t p : picks) {
      // The entry states its count first, and the loop must write exactly that many records.
      const uint32_t count = 1 + static_cast<uint32_t>(rng() % 4);
      out.entry(pool[p].text(), count);
      for (uint32_t r = 0; r < count; ++r) {
        const uint32_t read = static_cast<uint32_t>(rng());
        out.record(read, static_cast<uint32_t>(rng() % 100));
      }
    }
    out.finish();
    commitKmerPair(hash, index);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runProgram("gen_kmer_pairs", kUsage, argc, argv, generate); }
