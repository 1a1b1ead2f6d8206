// Writes a read file and neighbor list files for timing olapfuse and olapdump:
//   make_neighbor_lists OUTDIR NREADS NFILES NEIGHBORS SEED
// Reads are 100 random bases (OUTDIR/reads.bin). Each list file
// (OUTDIR/neighbors_in<i>.list) has a record for every read with about
// NEIGHBORS neighbors drawn near the read's id, so the files share many
// neighbors and a merge compares alignments often. The files are written by
// the suite's own writers.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/failure.h"
#include "cli/program_main.h"
#include "lists/neighbor_set.h"
#include "reads/read_file_writer.h"

namespace {

constexpr const char* kUsage = "usage: make_neighbor_lists OUTDIR NREADS NFILES NEIGHBORS SEED\n";

int makeLists(int argc, char** argv) {
  if (argc != 6) throw UsageError("five arguments expected");
  const std::string dir = argv[1];
  const uint32_t nReads = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const int nFiles = std::atoi(argv[3]);
  const int nNeighbors = std::atoi(argv[4]);
  std::mt19937 rng(static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
  const int readLen = 100;

  ReadFileWriter reads(dir + "/reads.bin");
  std::string text(readLen, 'A');
  for (uint32_t i = 0; i < nReads; ++i) {
    for (char& c : text) c = "ACGT"[rng() & 3];
    reads.add(text);
  }
  reads.write(false);
  reads.commit();

  std::uniform_int_distribution<int> near(-4 * nNeighbors, 4 * nNeighbors), offset(-60, 60), nerr(0, 12);
  const std::string prefix = dir + "/";
  NeighborMap neighbors;
  for (int f = 0; f < nFiles; ++f) {
    NeighborSetDumper out(prefix.c_str(), ("in" + std::to_string(f)).c_str());
    for (uint32_t r = 0; r < nReads; ++r) {
      neighbors.clear();
      for (int k = 0; k < nNeighbors; ++k) {
        const long long id = static_cast<long long>(r) + near(rng);
        if (id < 0 || id >= nReads) continue;
        const int off = offset(rng);
        neighbors.try_emplace(static_cast<uint32_t>(id), off, nerr(rng));
      }
      out.dump(r, neighbors);
    }
    out.close();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runProgram("make_neighbor_lists", kUsage, argc, argv, makeLists); }
