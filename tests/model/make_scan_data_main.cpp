// make_scan_data FOLDER SEED READS GENOME_LEN MIN_LEN MAX_LEN K [COPIES]:
// writes a generated data set (reads.bin, hash.bin, index.bin) for timing the
// scans, and prints the number of index entries.
#include <cstdio>
#include <cstdlib>

#include "scan_data.h"

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fputs("usage: make_scan_data FOLDER SEED READS GENOME_LEN MIN_LEN MAX_LEN K [COPIES]\n", stderr);
    return 1;
  }
  ScanDataSpec spec;
  spec.seed = static_cast<uint32_t>(std::atoi(argv[2]));
  spec.nReads = std::atoi(argv[3]);
  spec.genomeLen = std::atoi(argv[4]);
  spec.minLen = std::atoi(argv[5]);
  spec.maxLen = std::atoi(argv[6]);
  spec.K = std::atoi(argv[7]);
  spec.copies = argc > 8 ? std::atoi(argv[8]) : 0;
  spec.repeatLen = 300;
  spec.repeatCopies = 5;
  spec.tandemReads = spec.nReads / 100;
  spec.nRate = 0.001;
  spec.shuffle = true;
  ScanData data = makeScanData(spec);
  writeScanData(data, argv[1]);
  std::printf("%zu\n", data.entries.size());
  return 0;
}
