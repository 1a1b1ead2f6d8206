// kmercount: the count job of the cluster road: counts the k-mers of one
// hash partition of the table from the packed reads.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "kmers/kmer_records_build.h"
#include "kmers/partition_counts_file.h"
#include "plan/partition_plan.h"
#include "reads/mmap_reads.h"
#include "reads/packed_file.h"
#include "reads/packed_reads.h"
#include "reads/read_digest.h"

namespace {

const char kUsageHead[] =
    "usage: kmercount -read READS|-packed PACKED -K K -partition I -partitions P\n"
    "                 [-max_cov N|auto] [-threads N] -o FILE\n"
    "\n"
    "Counts the k-mers of K bases (at most 32) of hash partition I of P of the\n"
    "k-mer table of every read of READS, and writes to FILE the histogram of\n"
    "their occurrence counts and the k-mers of the partition that the coverage\n"
    "bound may skip, with their counts: what countplan plans the cluster road\n"
    "from. No k-mer table is written.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "The partitions are runs of hash buckets of equal width: every job cuts the\n"
    "table the same way from the read file alone, and the partitions in order\n"
    "are the whole table. With -max_cov N the k-mers kept are those of 3*N\n"
    "occurrences or more, the ones the bound skips. With auto, the partition's\n"
    "own spectrum names a bound (a hash partition is a random sample of the\n"
    "k-mers, with the table's spectrum), and the k-mers of a sixth below three\n"
    "times it or more are kept; countplan checks that the bound of the whole\n"
    "table skips none below that, and otherwise says to count with -max_cov.\n"
    "With auto the reads are counted twice: once for the spectrum, once for the\n"
    "k-mers.\n"
    "\n"
    "\n"
    "With -packed (packreads' file) the reads are read from there and READS,\n"
    "which may then be left out, is not read but for its read count and 64 KiB\n"
    "that tell it is the file packed.\n"
    "\n"
    "Memory: the reads packed two bits a base, and eight bytes for each k-mer\n"
    "occurrence of the partition.\n";

// The numbers' defaults do not show whether a word was given: partition 0 is a valid partition.
// kmercount therefore asks the table about those words, and tests only the pointers for null.
struct CountSettings {
  char* read = nullptr;
  char* packed = nullptr;
  int K = 0;
  unsigned partition = 0, partitions = 0;
  // -1 stands for auto, which is also what applies when the word is left out.
  int max_cov = -1;
  unsigned threads = 1;
  char* out = nullptr;
};

OptionTable optionTable(CountSettings& s) {
  OptionTable t;
  t.text("-read", &s.read).shows("READS", "the read file (readpack)");
  t.text("-packed", &s.packed).shows("PACKED", "its packed file (packreads), read instead of it");
  t.whole("-K", &s.K, 1, 32).shows("K", "k-mer length, at most 32");
  t.whole("-partition", &s.partition, 0, UINT32_MAX - 1).shows("I", "the hash partition counted, 0 to P-1");
  t.whole("-partitions", &s.partitions, 1, 1 << 20).shows("P", "hash partitions of the table");
  // Dividing by 3 keeps three times the bound within 32 signed bits: 715827882 * 3 is 2147483646.
  // The value for auto lies outside the accepted range, so no number typed can be taken for it.
  t.whole("-max_cov", &s.max_cov, 1, INT32_MAX / 3)
      .orWord("auto", -1)
      .shows("N|auto", "the coverage bound: k-mers of 3*N occurrences or more are skipped; auto: from the counts");
  t.whole("-threads", &s.threads, 1, 1024).shows("N", "threads");
  t.text("-o", &s.out).shows("FILE", "the partition's counts");
  return t;
}

int kmercount(int argc, char** argv) {
  CountSettings s;
  const OptionTable table = parseWords(s, optionTable, argc, argv);
  requireGiven(s.read || s.packed, "-read (the read file)");
  requireGiven(table.given("-K"), "-K (the k-mer length)");
  requireGiven(table.given("-partition"), "-partition (the partition counted)");
  requireGiven(table.given("-partitions"), "-partitions (the partitions of the table)");
  requireGiven(s.out, "-o (the output file)");
  // P is at least 1 by the table's range, so P - 1 in the message cannot wrap. With P = 4,
  // partition 4 is refused and the message names 0 to 3.
  if (s.partition >= s.partitions)
    throw UsageError("-partition " + std::to_string(s.partition) + " is no partition of " +
                     std::to_string(s.partitions) + " (0 to " + std::to_string(s.partitions - 1) + ")");
  // The reads packed, from the read file or its packed file.
  std::optional<PackedFile> file;
  // These are declared outside the branch because packed and lengths, bound below, refer to data
  // that must last until the counting is done. Just one of file and fromReads is filled.
  std::optional<std::vector<int>> measured;
  std::optional<PackedReads> fromReads;
  uint64_t digest = 0, nRead = 0;
  if (s.packed) {
    file = readPackedFile(s.packed, s.threads);
    if (s.read) checkPackedFileOf(*file, s.read);
    digest = file->header.readsDigest;
    nRead = file->header.reads;
  } else {
    const MMAPReads reads(s.read);
    measured = reads.lengths(s.threads);
    digest = readFileDigest(reads, s.threads);
    fromReads.emplace(reads, *measured, s.threads);
    // Comes last among the uses of the mapped bases, after the lengths, the digest and the packing
    // have gone through them.
    reads.release(0, reads.size());
    nRead = reads.nRead;
  }
  const PackedReads& packed = file ? *file->reads : *fromReads;
  const std::vector<int>& lengths = packed.lengths();
  // Depends on the lengths and K alone, not on the partition, so jobs given the same reads and K
  // start from the same buckets.
  const KmerBuckets buckets = kmerBuckets(lengths, s.K);
  const BucketRun run{s.partition * buckets.count / s.partitions, (s.partition + 1ULL) * buckets.count / s.partitions};
  // The partition's k-mers in one round: eight bytes an occurrence.
  const uint64_t bytes = UINT64_MAX;
  PartitionCounts out;
  out.K = static_cast<uint32_t>(s.K);
  out.partitions = s.partitions;
  out.partition = s.partition;
  out.reads = nRead;
  out.readsDigest = digest;
  // Stores the bound as asked for, so -1 for auto; the threshold really used goes into
  // frequentFrom.
  out.maxCov = s.max_cov;
  KmerCounts counts;
  FrequentKmers frequent;
  // With auto the threshold depends on the histogram, which exists only after a full count. This
  // first pass therefore collects no k-mers (nullptr), and the pass below repeats the count with
  // the threshold known.
  if (s.max_cov < 0) {
    countKmerRun(packed, lengths, s.K, s.threads, bytes, run, counts, nullptr);
    frequent.from = frequentThreshold(countHistogram(counts), s.max_cov);
  } else {
    // A given bound settles the threshold by itself, so an empty histogram is enough and the extra
    // pass is saved: -max_cov 50 keeps k-mers of 150 occurrences or more.
    frequent.from = frequentThreshold({}, s.max_cov);
  }
  // frequent.from must be set before this call, which collects the k-mers by it. UINT32_MAX means
  // there is no threshold to collect by; nullptr is passed then and the list stays empty.
  countKmerRun(packed, lengths, s.K, s.threads, bytes, run, counts, frequent.from == UINT32_MAX ? nullptr : &frequent);
  out.frequentFrom = frequent.from;
  // Taken from the counts of the last pass, which runs with a given bound and with auto alike.
  out.histogram = countHistogram(counts);
  out.frequent = std::move(frequent.kmers);
  writePartitionCounts(s.out, out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Built before the command line is looked at, so that runProgram has the text at hand when
  // kmercount reports a usage error.
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("kmercount", usage.c_str(), argc, argv, kmercount);
}
