// The k-mer hash file pair through every reader of it: a range located and
// walked entry by entry and record by record as the scans walk it, or
// scanned for neighbors against a small read file; the plan's counting of
// the index and of the reads the coverage filter skips; the merge's reading
// of its inputs. A damaged pair must end in a Failure (or the k-mer's
// runtime error), never in a read outside a file or an endless walk.
//
// Input: flags, ihash_st, range length, index length (2 bytes, little-
// endian), the index file, then the hash file. Flags bit 0 picks the scan;
// otherwise bits 1-2 pick the walk (0), the plan (1), the merge (2) or the
// merge of the pair with itself (3).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/failure.h"
#include "base/output_file.h"
#include "fuzz_input.h"
#include "kmers/hash_mmap.h"
#include "kmers/kmer_hash_pair.h"
#include "kmers/kmer_merge.h"
#include "plan/shard_plan.h"
#include "reads/mmap_reads.h"
#include "scan/scan_engines.h"

namespace {

// Reads of 0 to 39 bases, so that positions and ids in the records can fall
// inside or outside them.
std::string readFile() {
  std::string texts(1, '\0'), table;
  const int n = 6;
  auto put = [](std::string& s, uint64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(table, n);
  for (int i = 0; i < n; ++i) {
    put(table, texts.size() - 1);
    for (int b = 0; b < 8 * i; ++b) texts.push_back("ACGT"[(b * 7 + i) % 4]);
    texts.push_back('\0');
  }
  return table + texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static fuzzing::MemFile indexFile("index"), hashFile("hash"), readsFile("reads");
  static const std::string& readsPath = readsFile.write(readFile().data(), readFile().size());
  const uint8_t flags = data[0];
  const unsigned st = data[1] % 16, ed = st + data[2] % 16;
  size_t indexLen = data[3] | (size_t{data[4]} << 8);
  data += 5;
  size -= 5;
  if (indexLen > size) indexLen = size;
  indexFile.write(data, indexLen);
  hashFile.write(data + indexLen, size - indexLen);

  try {
    const unsigned reader = (flags >> 1) & 3;
    if (!(flags & 1) && reader == 1) {
      const KmerCounts counts = readKmerCounts(hashFile.path().c_str(), indexFile.path().c_str());
      const ShardPlan plan = makeRunPlan(hashFile.path().c_str(), counts, 6, (flags >> 4) - 1, 3, 2);
      if (plan.kmers != counts.size()) std::abort();
      return 0;
    }
    if (!(flags & 1) && reader >= 2) {
      std::string hash = hashFile.path(), index = indexFile.path();
      std::vector<char*> paths = {hash.data(), index.data()};
      if (reader == 3) paths.insert(paths.end(), {hash.data(), index.data()});
      KmerMerge merge(paths);
      static const std::string out = (std::filesystem::temp_directory_path() /
                                      ("olapkit-hash-pair-fuzz-" + std::to_string(::getpid()))).string();
      OutputFile mergedHash(out + ".hash"), mergedIndex(out + ".index");
      KmerPairWriter writer(mergedHash, mergedIndex);
      merge.run(writer);
      return 0;  // nothing committed: the temporaries go with the files
    }
    HashMMAP pair(hashFile.path().c_str(), indexFile.path().c_str(), st, ed);
    if (!(pair.f2begin <= pair.f2end && pair.f2end <= pair.hash_mmap.size())) std::abort();
    if (!(pair.fbegin <= pair.fend && pair.fend <= pair.index_mmap.size())) std::abort();
    if (flags & 1) {
      // The scan itself, as olapscan (or olaptune) runs it.
      MMAPReads reads(readsPath.c_str());
      ScanParams params;
      params.h = flags >> 4;
      params.e = 0.25f;
      params.max_cov = (flags >> 2) & 1 ? 2 : 0;
      params.readRange = flags & 2;
      params.read_st = 1;
      params.read_ed = 4;
      makeNeighborScan(reads, params)->scan(pair, st);
      return 0;
    }
    // The walk, every step checked; a walk longer than the index has
    // entries cannot be right.
    unsigned long long steps = 0;
    for (HashMMAP::ConstIterator it = pair.begin(); it != pair.end(); ++it) {
      if (++steps > pair.index_mmap.size()) std::abort();
      const uint32_t n = it.getOccur();
      if (const unsigned char* rec = it.records()) fuzzing::touch(rec, 8ULL * n);
      for (HashMMAP::ConstReadIterator r = it.read_begin(); r != it.read_end(); ++r) {
        r.getReadID();
        r.getPos();
      }
      try {
        it.getKmer();
      } catch (const Failure&) {
        throw;
      } catch (const std::runtime_error&) {
        // A non-base character in the k-mer.
      }
    }
  } catch (const Failure&) {
  }
  return 0;
}
