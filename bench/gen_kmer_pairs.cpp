// Writes N sorted k-mer hash file pairs for benchmarks: each input draws its
// k-mers from one shared pool (so inputs share many), sorted by Kmer_less,
// with 1 to 4 records each.
//   gen_kmer_pairs DIR N ENTRIES_PER_INPUT K POOL SEED
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kmer.h"
#include "le_bytes.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: gen_kmer_pairs DIR N ENTRIES_PER_INPUT K POOL SEED\n");
    return 1;
  }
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
  pool.erase(std::unique(pool.begin(), pool.end(), Kmer_cmp()), pool.end());

  for (int f = 0; f < n; ++f) {
    std::vector<uint32_t> picks(static_cast<size_t>(entries));
    for (uint32_t& p : picks) p = static_cast<uint32_t>(rng() % pool.size());
    std::sort(picks.begin(), picks.end());
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());

    std::string index(4, '\0'), hash;
    store_u32(index.data(), static_cast<uint32_t>(picks.size()));
    for (uint32_t p : picks) {
      const uint32_t count = 1 + static_cast<uint32_t>(rng() % 4);
      index += pool[p].text();
      index.push_back('\0');
      unsigned char b[8];
      store_u32(b, count);
      index.append(reinterpret_cast<char*>(b), 4);
      for (uint32_t r = 0; r < count; ++r) {
        store_u32(b, static_cast<uint32_t>(rng()));
        store_u32(b + 4, static_cast<uint32_t>(rng() % 100));
        hash.append(reinterpret_cast<char*>(b), 8);
      }
    }
    const std::string base = dir + "/in" + std::to_string(f);
    for (auto [name, bytes] : {std::pair{base + ".hash", &hash}, std::pair{base + ".index", &index}}) {
      FILE* out = std::fopen(name.c_str(), "wb");
      if (!out || std::fwrite(bytes->data(), 1, bytes->size(), out) != bytes->size() ||
          std::fclose(out) != 0) {
        std::perror(name.c_str());
        return 1;
      }
    }
  }
  return 0;
}
