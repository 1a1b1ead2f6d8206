// Writes a read file and neighbor list files for timing olapfuse:
//   make_neighbor_lists OUTDIR NREADS NFILES NEIGHBORS SEED
// Reads are 100 bases. Each file has a record for every read with about
// NEIGHBORS neighbors drawn near the read's id, so the files share many
// neighbors and the merge compares alignments often.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "le_bytes.h"

namespace {

void put32(std::FILE* f, uint32_t v) {
  unsigned char b[4];
  store_u32(b, v);
  std::fwrite(b, 1, 4, f);
}

void put64(std::FILE* f, uint64_t v) {
  unsigned char b[8];
  store_u64(b, v);
  std::fwrite(b, 1, 8, f);
}

std::FILE* create(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_neighbor_lists OUTDIR NREADS NFILES NEIGHBORS SEED\n");
    return 1;
  }
  const std::string dir = argv[1];
  const uint32_t nReads = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const int nFiles = std::atoi(argv[3]);
  const int nNeighbors = std::atoi(argv[4]);
  std::mt19937 rng(static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
  const int readLen = 100;

  std::FILE* reads = create(dir + "/reads.bin");
  put64(reads, nReads);
  for (uint32_t i = 0; i < nReads; ++i) put64(reads, uint64_t(i) * (readLen + 1));
  std::fputc(0, reads);  // the byte before the first text
  std::string text(readLen, 'A');
  for (uint32_t i = 0; i < nReads; ++i) {
    for (char& c : text) c = "ACGT"[rng() & 3];
    std::fwrite(text.data(), 1, text.size(), reads);
    std::fputc(0, reads);
  }
  std::fclose(reads);

  std::uniform_int_distribution<int> near(-4 * nNeighbors, 4 * nNeighbors), offset(-60, 60), nerr(0, 12);
  std::vector<uint32_t> ids;
  for (int f = 0; f < nFiles; ++f) {
    std::FILE* out = create(dir + "/in" + std::to_string(f) + ".list");
    for (uint32_t r = 0; r < nReads; ++r) {
      ids.clear();
      for (int k = 0; k < nNeighbors; ++k) {
        long long id = static_cast<long long>(r) + near(rng);
        if (id >= 0 && id < nReads) ids.push_back(static_cast<uint32_t>(id));
      }
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      if (ids.empty()) continue;
      put32(out, r);
      put32(out, static_cast<uint32_t>(ids.size()));
      for (uint32_t id : ids) {
        put32(out, id);
        std::fputc(static_cast<unsigned char>(static_cast<signed char>(offset(rng))), out);
        std::fputc(nerr(rng), out);
      }
    }
    if (std::fclose(out) != 0) return 1;
  }
  return 0;
}
