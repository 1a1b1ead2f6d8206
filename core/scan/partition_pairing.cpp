/*
 * Pairs the reads of one hash partition and writes a list file for each read range. Both entry
 * points wrap their reads in one job form, which is checked, given its layout as a template
 * argument and packed into a record table of four-byte or, failing that, eight-byte records. The
 * steps on that table depend on their order: bucket sizes fix the partition's run, the run is
 * built, its skipped k-mers are dropped and compared with the plan's, and only then are reads
 * paired and lists written. Output files are created last, so a job refused earlier creates none.
 */
#include "scan/partition_pairing.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/failure.h"
#include "kmers/packed_kmers.h"
#include "lists/neighbor_list_writer.h"
#include "scan/mirrored_lists.h"
#include "scan/read_pairing.h"
#include "scan/record_table.h"
#include "scan/table_runs.h"

// The product is taken in 64 bits before dividing, so the remainder spreads over the ranges: 10
// reads in 3 ranges give 0, 3, 6, 10. With 0 ranges the divisor becomes 1 and the only cut is 0.
std::vector<uint32_t> rangeCuts(uint64_t n, uint32_t ranges) {
  std::vector<uint32_t> cuts;
  for (uint64_t i = 0; i <= ranges; ++i) cuts.push_back(static_cast<uint32_t>(i * n / std::max(ranges, 1u)));
  return cuts;
}

namespace {

// The reads of a job: a read file, or reads packed already; name for
// messages.
struct JobReads {
  // One of the two pointers is set and the other null; table() looks at file first.
  const MMAPReads* file = nullptr;
  const PackedReads* packed = nullptr;
  std::string name;
  template <class Rec>
  RecordTable<Rec> table(unsigned threads) const {
    return file ? RecordTable<Rec>(*file, threads) : RecordTable<Rec>(*packed, threads);
  }
};

template <ListLayout L, class Rec>
void pairWith(RecordTable<Rec>& table, const std::string& readsName, const PartitionPairing& job,
              const std::string& skippedName) {
  const int K = job.params.K;
  // Set by bucketSizes. The same shift must place the plan's skipped k-mers below and go to the
  // pairing, or their buckets would not match the run's.
  unsigned bucketShift = 0;
  const std::vector<uint64_t> inBucket = table.bucketSizes(K, bucketShift);
  const KmerBuckets buckets = kmerBuckets(table.lengths(), K);
  // Neighboring partitions compute their common bound by the same formula, so no bucket is lost or
  // taken twice: 10 buckets in 3 partitions give [0, 3), [3, 6) and [6, 10).
  const BucketRun run{job.partition * buckets.count / job.partitions,
                      (job.partition + 1ULL) * buckets.count / job.partitions};
  uint64_t occurrences = 0;
  for (size_t g = run.first; g < run.end; ++g) occurrences += inBucket[g];
  KmerCounts counts;
  if (!table.buildRun(K, run, partitionRoomWords<Rec>(occurrences), {}, counts))
    throw Declined(readsName + ": partition " + std::to_string(job.partition) + ": " + table.refused() +
                   "; more partitions serve");
  counts = KmerCounts();
  // The skipped k-mers of the partitions before, and the partition's own.
  auto bucketOf = [&](uint64_t kmer) { return uint64_t{packed_kmers::packedHash(kmer)} >> bucketShift; };
  // Skipped k-mers in buckets from run.end on belong to later partitions and go in neither list.
  std::vector<uint64_t> before, own;
  for (uint64_t kmer : job.skipped) {
    const uint64_t g = bucketOf(kmer);
    if (g < run.first)
      before.push_back(kmer);
    else if (g < run.end)
      own.push_back(kmer);
  }
  std::vector<uint8_t> flags(table.reads(), 0);
  std::vector<uint64_t> droppedHere;
  if (!table.dropSkipped(job.max_cov, flags, &droppedHere))
    throw Declined(readsName + ": a read has more k-mers than a count holds");
  // Both lists are sorted because the comparison is by position; only the same k-mers in the same
  // number pass.
  std::sort(own.begin(), own.end());
  std::sort(droppedHere.begin(), droppedHere.end());
  if (own != droppedHere)
    throw Failure(skippedName + ": its skipped k-mers of partition " + std::to_string(job.partition) + " (" +
                  std::to_string(own.size()) + ") are not those the bound skips in " + readsName + " (" +
                  std::to_string(droppedHere.size()) + "): a plan of other reads, K or partitions");
  DroppedKmers dropped;
  dropped.add(before);
  // Swapping with an empty vector gives the memory back before pairing, which clear() would not.
  std::vector<uint64_t>().swap(before);
  // The table's reads are packed: the pairing reads no text.
  ReadPairing<L, Rec> pairing(table, job.params.h, job.params.e, job.threads, false);
  // Must come before pair(), which is to work on this run with the earlier partitions' skipped
  // k-mers known.
  pairing.onlyRun(PairingRun{K, bucketShift, run.first, &dropped});
  if (!pairing.pair())
    throw Declined(readsName + ": an alignment needs more than a list entry holds: the table files' road serves "
                   "this data");
  if (job.told)
    job.told("partition " + std::to_string(job.partition) + " of " + std::to_string(job.partitions) + ": " +
             std::to_string(occurrences) + " k-mer occurrences, " + std::to_string(pairing.passed()) +
             " alignments passed the test, of " + std::to_string(pairing.tested()) + " tested");
  // The outputs are made before any is written, so that one that cannot be
  // made leaves none.
  std::vector<std::unique_ptr<NeighborSetDumper>> files;
  // Borrowed pointers: files owns the writers and must outlive the call that fills them.
  std::vector<NeighborSetDumper*> outs;
  for (const std::string& suffix : job.fsufs) {
    files.push_back(std::make_unique<NeighborSetDumper>(job.fpre.c_str(), suffix.c_str(), L));
    outs.push_back(files.back().get());
  }
  writeMirroredRanges<L>(
      table.reads(), [&](uint32_t id, uint32_t& size) { return pairing.kept(id, size); }, job.threads,
      rangeCuts(table.reads(), static_cast<uint32_t>(job.fsufs.size())), outs);
}

template <ListLayout L>
void pairLayout(const JobReads& reads, const PartitionPairing& job, const std::string& skippedName) {
  try {
    // Four-byte records where read << shift | position fits them, else
    // eight: the same lists.
    {
      // This table's scope ends before the eight-byte one is built, so the two are never in memory
      // together. Only a failed packReads leads on to eight bytes; a Declined thrown by pairWith
      // leaves the function.
      RecordTable<uint32_t> table = reads.table<uint32_t>(job.threads);
      table.positionBitsAtLeast(job.positionBits);
      if (table.packReads(job.params.K)) return pairWith<L>(table, reads.name, job, skippedName);
    }
    RecordTable<uint64_t> table = reads.table<uint64_t>(job.threads);
    table.positionBitsAtLeast(job.positionBits);
    if (!table.packReads(job.params.K)) throw Declined(reads.name + ": " + table.refused());
    pairWith<L>(table, reads.name, job, skippedName);
  } catch (const std::bad_alloc&) {
    throw Failure(reads.name + ": partition " + std::to_string(job.partition) +
                  ": out of memory for its records or pairing (more partitions take less each)");
  }
}

void pairJob(const JobReads& reads, const PartitionPairing& job, const std::string& skippedName) {
  if (job.params.K < 1 || job.params.K > 32) throw Declined("k-mers of more than 32 bases are not packed in memory");
  // Checked here because pairWith divides by partitions and takes partition + 1 as the run's upper
  // bound.
  if (job.partitions == 0 || job.partition >= job.partitions)
    throw Failure("partition " + std::to_string(job.partition) + " of " + std::to_string(job.partitions) +
                  " is no partition");
  if (job.params.layout == ListLayout::Wide)
    pairLayout<ListLayout::Wide>(reads, job, skippedName);
  else
    pairLayout<ListLayout::Classic>(reads, job, skippedName);
}

}  // namespace

void pairPartition(const MMAPReads& reads, const PartitionPairing& job, const std::string& skippedName) {
  pairJob(JobReads{&reads, nullptr, reads.path()}, job, skippedName);
}

void pairPartition(const PackedReads& reads, const std::string& readsName, const PartitionPairing& job,
                   const std::string& skippedName) {
  pairJob(JobReads{nullptr, &reads, readsName}, job, skippedName);
}
