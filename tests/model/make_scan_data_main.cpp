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
  ScanDataShape shape;
  shape.seed = static_cast<uint32_t>(std::atoi(argv[2]));
  shape.nReads = std::atoi(argv[3]);
  shape.genomeLen = std::atoi(argv[4]);
  shape.minLen = std::atoi(argv[5]);
  shape.maxLen = std::atoi(argv[6]);
  shape.K = std::atoi(argv[7]);
  shape.copies = argc > 8 ? std::atoi(argv[8]) : 0;
  shape.repeatLen = 300;
  shape.repeatCopies = 5;
  shape.tandemReads = shape.nReads / 100;
  shape.nRate = 0.001;
  shape.shuffle = true;
  ScanData data = makeScanData(shape);
  writeScanData(data, argv[1]);
  std::printf("%zu\n", data.entries.size());
  return 0;
}
