// Prints the count that heads one of the suite's files, for the benchmark
// scripts. The file goes through the reader the programs use, so a damaged
// or foreign file is reported instead of yielding a number.
//   file_counts reads READFILE            the number of reads
//   file_counts kmers HASHFILE INDEXFILE  the number of k-mer entries
#include <cstring>
#include <iostream>

#include "base/failure.h"
#include "cli/program_main.h"
#include "plan/shard_plan.h"
#include "reads/mmap_reads.h"

namespace {

constexpr const char* kUsage =
    "usage: file_counts reads READFILE\n"
    "       file_counts kmers HASHFILE INDEXFILE\n"
    "Prints the number of reads of a read file, or of entries of a k-mer hash\n"
    "file pair, after the checks the suite's programs make on the file.\n";

int printCount(int argc, char** argv) {
  const bool reads = std::strcmp(argv[1], "reads") == 0;
  const bool kmers = std::strcmp(argv[1], "kmers") == 0;
  if (reads && argc == 3) {
    std::cout << MMAPReads(argv[2]).nRead << '\n';
  } else if (kmers && argc == 4) {
    // Counted by walking the entries: hash ranges are measured in entries.
    std::cout << readKmerCounts(argv[2], argv[3]).size() << '\n';
  } else {
    throw UsageError(reads || kmers ? "wrong number of files" : "unknown count '" + std::string(argv[1]) + "'");
  }
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return runProgram("file_counts", kUsage, argc, argv, printCount); }
