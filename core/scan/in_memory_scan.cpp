#include "scan/in_memory_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "base/memory_budget.h"
#include "base/output_file.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_writer.h"
#include "lists/unstored_pairs.h"
#include "scan/gathered_lists.h"
#include "scan/mirrored_lists.h"
#include "scan/read_pairing.h"
#include "scan/record_table.h"
#include "scan/table_runs.h"

namespace {

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// Seconds since `from`, to a tenth.
std::string secondsSince(std::chrono::steady_clock::time_point from) {
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

template <class Rec>
struct Road {
  const MMAPReads& reads;
  const InMemoryScan& job;
  RecordTable<Rec>& table;
  const std::function<void(const ShardPlan&)>& planned;
  std::string& declined;
  bool stopped() const { return job.stopRequested && job.stopRequested(); }
};

// The whole table at once: built, planned, paired and written.
template <ListLayout L, class Rec>
std::optional<ShardPlan> scanWhole(const Road<Rec>& road, NeighborSetDumper& list, OutputFile& unstored) {
  const InMemoryScan& job = road.job;
  RecordTable<Rec>& table = road.table;
  KmerCounts counts;
  if (!table.buildFromReads(job.params.K, job.roomPast, job.stopRequested, counts)) {
    road.declined = road.stopped() ? "stopped" : table.refused();
    return std::nullopt;
  }
  std::optional<ShardPlan> plan = planWithoutScans(counts, road.reads.nRead, job.max_cov, 1, 1);
  // The counts have told what they can: not held while pairing.
  counts = KmerCounts();
  if (plan->max_cov <= 0) {
    road.declined = "no k-mer is skipped, so a k-mer's pairs are not bounded";
    return std::nullopt;
  }
  // The writer counts every read's mirrors anyway: it checks the cap.
  ReadPairing<L, Rec> pairing(table, road.reads, job.params.h, job.params.e, job.threads, false, job.stopRequested);
  uint64_t skippedReads = 0;
  if (!table.dropSkipped(plan->max_cov, skippedReads)) {
    road.declined = "a read has more k-mers than a count holds";
    return std::nullopt;
  }
  plan->skipped.reads = skippedReads;
  road.planned(*plan);
  if (!pairing.pair()) {
    road.declined = road.stopped() ? "stopped" : "an alignment needs more than a list entry holds";
    return std::nullopt;
  }
  if (job.told)
    job.told("pairing: " + std::to_string(pairing.passed()) + " alignments passed the test, of " +
             std::to_string(pairing.tested()) + " tested");
  writeUnstoredPairs(unstored, {});
  unstored.close();
  // Writing the list completes it; a read past the cap stops it first.
  if (!pairing.write(list, kMaxNeighbors)) {
    road.declined = "a read reached the cap of neighbors";
    return std::nullopt;
  }
  return plan;
}

// The table a run of buckets at a time, twice over: first every run's
// counts, for the plan; then each run built again, its skipped k-mers
// dropped, its reads paired on the alignments that are the run's, and its
// entries gathered. Then the runs' entries are merged read by read and
// written.
template <ListLayout L, class Rec>
std::optional<ShardPlan> scanInRuns(const Road<Rec>& road, uint64_t countingBytes,
                                    const std::function<std::vector<BucketRun>(const ShardPlan&)>& pairRuns,
                                    const std::vector<uint64_t>& inBucket, unsigned bucketShift,
                                    NeighborSetDumper& list, OutputFile& unstored) {
  const InMemoryScan& job = road.job;
  RecordTable<Rec>& table = road.table;
  const int K = job.params.K;
  const uint32_t n = table.reads();
  // The room past a run's records, as the cut counted it.
  auto roomPast = [&](const BucketRun& run) {
    uint64_t occurrences = 0;
    for (size_t g = run.first; g < run.end && g < inBucket.size(); ++g) occurrences += inBucket[g];
    return job.roomPast > 0 ? job.roomPast : partitionRoomWords<Rec>(occurrences);
  };
  auto started = std::chrono::steady_clock::now();
  KmerCounts counts;
  if (!table.countAll(K, countingBytes, job.stopRequested, counts)) {
    road.declined = road.stopped() ? "stopped" : table.refused();
    return std::nullopt;
  }
  if (job.told) job.told("counting: the k-mers counted in " + secondsSince(started));
  std::optional<ShardPlan> plan = planWithoutScans(counts, road.reads.nRead, job.max_cov, 1, 1);
  counts = KmerCounts();
  if (plan->max_cov <= 0) {
    road.declined = "no k-mer is skipped, so a k-mer's pairs are not bounded";
    return std::nullopt;
  }
  // Pairing, the entries gathered take memory too: the partitions can be
  // others than those counted (the counts came in table order either way).
  const std::vector<BucketRun> runs = pairRuns(*plan);
  if (runs.empty()) {
    road.declined = "the lists gathered while pairing would take most of the memory budget";
    return std::nullopt;
  }
  GatheredLists<L> gathered(table.lengths());
  std::vector<uint8_t> flags(n, 0);
  // The k-mers the runs before dropped: an alignment along one of them is
  // not an earlier run's.
  DroppedKmers dropped;
  std::vector<uint64_t> droppedHere;
  uint64_t tested = 0, passed = 0;
  for (const BucketRun& run : runs) {
    started = std::chrono::steady_clock::now();
    KmerCounts again;
    if (!table.buildRun(K, run, roomPast(run), job.stopRequested, again)) {
      road.declined = road.stopped() ? "stopped" : table.refused();
      return std::nullopt;
    }
    droppedHere.clear();
    if (!table.dropSkipped(plan->max_cov, flags, &droppedHere)) {
      road.declined = "a read has more k-mers than a count holds";
      return std::nullopt;
    }
    const std::string built = secondsSince(started);
    started = std::chrono::steady_clock::now();
    ReadPairing<L, Rec> pairing(table, road.reads, job.params.h, job.params.e, job.threads, false,
                                job.stopRequested);
    pairing.onlyRun(PairingRun{K, bucketShift, run.first, &dropped});
    if (!pairing.pair()) {
      road.declined = road.stopped() ? "stopped" : "an alignment needs more than a list entry holds";
      return std::nullopt;
    }
    tested += pairing.tested();
    passed += pairing.passed();
    gathered.add([&](uint32_t id, uint32_t& size) { return pairing.kept(id, size); }, job.threads);
    dropped.add(droppedHere);
    if (job.told)
      job.told("pairing: partition " + std::to_string(&run - runs.data() + 1) + " of " + std::to_string(runs.size()) +
               " built in " + built + ", paired in " + secondsSince(started));
  }
  // Each alignment tested in one partition only: as many as the whole
  // table's pairing tests.
  if (job.told)
    job.told("pairing: " + std::to_string(passed) + " alignments passed the test, of " + std::to_string(tested) +
             " tested, each in one of the " + std::to_string(runs.size()) + " partitions");
  table.dropRecords();
  plan->skipped.reads = RecordTable<Rec>::skippedOnly(flags);
  road.planned(*plan);
  started = std::chrono::steady_clock::now();
  gathered.merge(job.threads);
  if (job.told) job.told("pairing: the partitions' entries merged in " + secondsSince(started));
  writeUnstoredPairs(unstored, {});
  unstored.close();
  if (!writeMirroredLists<L>(
          0, n, [&](uint32_t id, uint32_t& size) { return gathered.kept(id, size); }, job.threads, list,
          kMirroredReadsPerPiece, kMaxNeighbors)) {
    road.declined = "a read reached the cap of neighbors";
    return std::nullopt;
  }
  return plan;
}

// The table of Rec records (packed already): built whole when it fits its
// share of the memory budget, else in hash partitions.
template <ListLayout L, class Rec>
std::optional<ShardPlan> scanWithRecords(const Road<Rec>& road, NeighborSetDumper& list, OutputFile& unstored) {
  const InMemoryScan& job = road.job;
  RecordTable<Rec>& table = road.table;
  const int K = job.params.K;
  std::optional<ShardPlan> plan;
  // Half the budget, past the packed reads and what each read holds,
  // for a run of the table, its records and places; the other half for
  // the entries gathered.
  uint64_t bases = 0;
  for (int32_t length : table.lengths()) bases += static_cast<uint64_t>(length);
  const uint64_t fixed = bases / 4 + 64ULL * table.reads();
  const uint64_t budget = job.memory > 0 ? job.memory : defaultMemoryBudget();
  const uint64_t forTable = budget > fixed ? (budget - fixed) / 2 : 0;
  const uint64_t whole = tableRunBytes<Rec>(table.occurrences(K), 0, job.roomPast);
  if (budget == 0 || whole <= forTable) {
    if (job.told)
      job.told("memory: the k-mer table takes about " + megabytes(whole) + ", within the budget of " +
               (budget == 0 ? std::string("no known limit") : megabytes(budget)) + ": built at once");
    plan = scanWhole<L, Rec>(road, list, unstored);
  } else {
    unsigned bucketShift = 0;
    const std::vector<uint64_t> inBucket = table.bucketSizes(K, bucketShift);
    // Counting, the table is all there is past the reads, but for a
    // quarter kept for what a build holds beside its block (the sort's
    // scratch, the counts, the pages of the read file not yet handed
    // back): measured, the peak passed the budget by a fifth without it.
    const uint64_t pastReads = budget > fixed ? (budget - fixed) / 4 * 3 : 0;
    if (job.told)
      job.told("memory limits the k-mer table: it takes about " + megabytes(whole) + ", the budget of " +
               megabytes(budget) + " leaves " + megabytes(pastReads) + " past the reads, so its k-mers are " +
               "counted in " + std::to_string(countingRounds(inBucket, pastReads)) + " rounds of up to " +
               megabytes(pastReads) + " (eight bytes a k-mer)");
    // Pairing, the entries gathered (the half of the list each read
    // keeps, about as many neighbors as the coverage peak tells) and a
    // count per read and partition come on top.
    auto pairRuns = [&](const ShardPlan& plan) {
      const uint64_t n = table.reads();
      const double neighbors =
          neighborsPerRead(static_cast<double>(bases) / std::max<uint64_t>(n, 1), plan.coverage.peak, K,
                           job.params.h);
      const uint64_t lists = static_cast<uint64_t>(static_cast<double>(n) * neighbors / 2) * listEntrySize(L);
      const uint64_t guess = cutTable<Rec>(inBucket, forTable, job.roomPast).runs.size();
      const uint64_t taken = lists + n * guess;
      // Lists larger than half of what the machine has go to read-range
      // scans, each holding its range's lists only. (A budget given below
      // them is passed: the partitions are then as small as they can be.)
      const uint64_t machine = defaultMemoryBudget();
      if (machine > 0 && taken > machine / 2) {
        if (job.told)
          job.told("memory: the entries gathered while pairing would take about " + megabytes(taken) +
                   ", more than half of the " + megabytes(machine) + " the machine has");
        return std::vector<BucketRun>();
      }
      const uint64_t forPairing = pastReads > taken ? pastReads - taken : 0;
      const TableCut cut = cutTable<Rec>(inBucket, forPairing, job.roomPast);
      if (job.told)
        job.told("memory: the entries gathered while pairing take about " + megabytes(taken) + ", so the reads " +
                 "are paired in " + std::to_string(cut.runs.size()) + " hash partitions of up to " +
                 megabytes(cut.largestBytes) + " each" +
                 (cut.overBudget ? "; one hash bucket alone takes more than the " + megabytes(forPairing) + " left"
                                 : ""));
      return cut.runs;
    };
    plan = scanInRuns<L, Rec>(road, pastReads, pairRuns, inBucket, bucketShift, list, unstored);
  }
  return plan;
}

template <ListLayout L>
std::optional<ShardPlan> scanLayout(const MMAPReads& reads, const InMemoryScan& job,
                                    const std::function<void(const ShardPlan&)>& planned, std::string& declined) {
  // The outputs first, so that one that cannot be written stops the run
  // before the work.
  NeighborSetDumper list(job.fpre.c_str(), job.fsuf.c_str(), L);
  OutputFile unstored(job.unstored);
  std::optional<ShardPlan> plan;
  if (job.params.K < 1 || job.params.K > 32) {
    declined = "k-mers of more than 32 bases are not packed in memory";
    return std::nullopt;
  }
  try {
    // Four-byte records where read << shift | position fits them, else
    // eight: twice the memory, so more partitions, the same list.
    bool narrowRefused = false;
    {
      RecordTable<uint32_t> table(reads, job.threads);
      table.positionBitsAtLeast(job.positionBits);
      if (table.packReads(job.params.K)) {
        plan = scanWithRecords<L>(Road<uint32_t>{reads, job, table, planned, declined}, list, unstored);
      } else {
        narrowRefused = true;
        if (job.told) job.told("records: eight bytes each, since " + table.refused());
      }
    }
    if (narrowRefused) {
      RecordTable<uint64_t> table(reads, job.threads);
      table.positionBitsAtLeast(job.positionBits);
      if (!table.packReads(job.params.K)) {
        declined = table.refused();
        return std::nullopt;
      }
      plan = scanWithRecords<L>(Road<uint64_t>{reads, job, table, planned, declined}, list, unstored);
    }
  } catch (const std::bad_alloc&) {
    declined = "the memory for its records or pairing is short";
    return std::nullopt;
  }
  if (!plan) return std::nullopt;
  unstored.commit();
  return plan;
}

}  // namespace

uint64_t defaultMemoryBudget() { return availableMemory() / 5 * 4; }

std::optional<ShardPlan> scanInMemory(const MMAPReads& reads, const InMemoryScan& job,
                                      const std::function<void(const ShardPlan&)>& planned, std::string& declined) {
  return job.params.layout == ListLayout::Wide ? scanLayout<ListLayout::Wide>(reads, job, planned, declined)
                                               : scanLayout<ListLayout::Classic>(reads, job, planned, declined);
}
