#include "scan/in_memory_scan.h"

#include <new>

#include "base/output_file.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_writer.h"
#include "lists/unstored_pairs.h"
#include "scan/read_pairing.h"
#include "scan/record_table.h"

namespace {

template <ListLayout L>
std::optional<ShardPlan> scanLayout(const MMAPReads& reads, const InMemoryScan& job,
                                    const std::function<void(const ShardPlan&)>& planned, std::string& declined) {
  // The outputs first, so that one that cannot be written stops the run
  // before the work.
  NeighborSetDumper list(job.fpre.c_str(), job.fsuf.c_str(), L);
  OutputFile unstored(job.unstored);
  std::optional<ShardPlan> plan;
  {
    if (job.params.K < 1 || job.params.K > 32) {
      declined = "k-mers of more than 32 bases are not packed in memory";
      return std::nullopt;
    }
    RecordTable table(reads, job.threads);
    auto stopped = [&] { return job.stopRequested && job.stopRequested(); };
    KmerCounts counts;
    try {
      if (!table.buildFromReads(job.params.K, job.roomPast, job.stopRequested, counts)) {
        declined = stopped() ? "stopped" : "its records do not fit four bytes each, or the memory for them is short";
        return std::nullopt;
      }
    } catch (const std::bad_alloc&) {
      declined = "the memory for its records is short";
      return std::nullopt;
    }
    plan = planWithoutScans(counts, reads.nRead, job.max_cov, 1, 1);
    // The counts have told what they can: not held while pairing.
    counts = KmerCounts();
    if (plan->max_cov <= 0) {
      declined = "no k-mer is skipped, so a k-mer's pairs are not bounded";
      return std::nullopt;
    }
    // The writer counts every read's mirrors anyway: it checks the cap.
    ReadPairing<L> pairing(table, reads, job.params.h, job.params.e, job.threads, false, job.stopRequested);
    uint64_t skippedReads = 0;
    bool paired = false;
    try {
      if (!table.dropSkipped(plan->max_cov, skippedReads)) {
        declined = "a read has more k-mers than a count holds";
        return std::nullopt;
      }
      plan->skipped.reads = skippedReads;
      planned(*plan);
      paired = pairing.pair();
    } catch (const std::bad_alloc&) {
      declined = "the memory for pairing is short";
      return std::nullopt;
    }
    if (!paired) {
      declined = stopped() ? "stopped" : "an alignment needs more than a list entry holds";
      return std::nullopt;
    }
    writeUnstoredPairs(unstored, {});
    unstored.close();
    // Writing the list completes it; a read past the cap stops it first.
    if (!pairing.write(list, kMaxNeighbors)) {
      declined = "a read reached the cap of neighbors";
      return std::nullopt;
    }
  }
  unstored.commit();
  return plan;
}

}  // namespace

std::optional<ShardPlan> scanInMemory(const MMAPReads& reads, const InMemoryScan& job,
                                      const std::function<void(const ShardPlan&)>& planned, std::string& declined) {
  return job.params.layout == ListLayout::Wide ? scanLayout<ListLayout::Wide>(reads, job, planned, declined)
                                               : scanLayout<ListLayout::Classic>(reads, job, planned, declined);
}
