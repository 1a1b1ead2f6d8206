// countplan: the plan step of the cluster road: the count jobs' histograms
// summed into the plan, and the k-mers the bound skips.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "kmers/count_histogram_file.h"
#include "kmers/kmer_records_build.h"
#include "plan/partition_plan.h"
#include "reads/mmap_reads.h"
#include "reads/packed_file.h"
#include "reads/packed_reads.h"
#include "reads/read_digest.h"

namespace {

// The synopsis is written by hand, while the words and their descriptions come from optionTable,
// so a new option has to be added in both places.
const char kUsageHead[] =
    "usage: countplan -read READS|-packed PACKED -input COUNTS... -plan PLAN\n"
    "                 -skipped SKIPPED [-histogram FILE] [-threads N]\n"
    "\n"
    "Sums the counts of every hash partition (kmercount's files, one -input each,\n"
    "in partition order) into the plan of the whole table, written to PLAN as\n"
    "olapplan writes a plan (one read range), and writes the k-mers the coverage\n"
    "bound skips, in table order, to SKIPPED for olappair.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "The bound is the one given to kmercount, or the one the summed histogram\n"
    "names (as olapplan -max_cov auto). The reads that occur only in skipped\n"
    "k-mers are counted from READS, packed two bits a base. With -packed\n"
    "(packreads' file) the reads are read from there and READS, which may then\n"
    "be left out, is not read but for its read count and 64 KiB that tell it is\n"
    "the file packed.\n"
    "\n"
    "Exit status 3, with one line saying why, when this road cannot serve the\n"
    "data: no k-mer is skipped, or a count job kept fewer k-mers than the bound\n"
    "skips (count again with the -max_cov named). Status 1 for any other\n"
    "failure: a partition missing, repeated, or counted from other reads or\n"
    "with another K or bound.\n";

// A null pointer or an empty inputs means the word was not given, which is what the requireGiven
// calls in countplan test. The option table is handed the addresses of these fields, so the
// settings must stay in place until parsing is over.
struct PlanSettings {
  char* read = nullptr;
  char* packed = nullptr;
  // The order of the command line is kept: counts is filled in the same order, and
  // planFromPartitions gets both lists, so entry i of one must belong to entry i of the other.
  std::vector<std::string> inputs;
  char* plan = nullptr;
  char* skipped = nullptr;
  char* histogram = nullptr;
  unsigned threads = 1;
};

// Used twice, by parseWords to read the command line and by main to make the usage text, so the
// two cannot disagree on words or ranges.
OptionTable optionTable(PlanSettings& s) {
  OptionTable t;
  t.text("-read", &s.read).shows("READS", "the read file counted");
  t.text("-packed", &s.packed).shows("PACKED", "its packed file (packreads), read instead of it");
  t.texts("-input", &s.inputs).shows("COUNTS", "a partition's counts (kmercount -o); one for each, in order");
  t.text("-plan", &s.plan).shows("PLAN", "the plan written");
  t.text("-skipped", &s.skipped).shows("SKIPPED", "the skipped k-mers written");
  t.text("-histogram", &s.histogram).shows("FILE", "also the histogram of the counts (as olapplan -histogram)");
  t.whole("-threads", &s.threads, 1, 1024).shows("N", "threads");
  return t;
}

int countplan(int argc, char** argv) {
  PlanSettings s;
  parseWords(s, optionTable, argc, argv);
  // Either word will do. When -packed is absent this check guarantees that s.read is set, which
  // the construction of MMAPReads below relies on.
  requireGiven(s.read || s.packed, "-read (the read file)");
  requireGiven(!s.inputs.empty(), "-input (the partitions' counts)");
  requireGiven(s.plan, "-plan (the plan written)");
  requireGiven(s.skipped, "-skipped (the skipped k-mers written)");
  std::vector<PartitionCounts> counts;
  for (const std::string& name : s.inputs) counts.push_back(readPartitionCounts(name));
  // The reads from the read file, or from its packed file.
  std::optional<MMAPReads> reads;
  std::optional<PackedFile> file;
  if (s.packed) {
    file = readPackedFile(s.packed, s.threads);
    // With both words given the read file serves only for this check; the reads themselves come
    // from the packed file.
    if (s.read) checkPackedFileOf(*file, s.read);
  } else {
    reads.emplace(s.read);
  }
  // The count, name and digest are copied out here because file is reset further down, while the
  // count and digest are still needed for the skipped k-mers' header.
  const uint64_t nRead = file ? file->header.reads : reads->nRead;
  const std::string readsName = file ? file->path : reads->path();
  const uint64_t digest = file ? file->header.readsDigest : readFileDigest(*reads, s.threads);
  // Only the first partition is compared with the reads here; counts[0] exists because an empty
  // -input was refused above. If both hold 100 reads but the digests differ, the message ends in
  // "holds 100 other ones"; with 90 reads it ends in "holds 90".
  if (counts[0].reads != nRead || counts[0].readsDigest != digest)
    throw Failure(s.inputs[0] + ": counted from " + std::to_string(counts[0].reads) + " reads, " + readsName +
                  " holds " + std::to_string(nRead) + (counts[0].reads == nRead ? " other ones" : ""));
  PartitionPlan planned = planFromPartitions(counts, s.inputs);
  // Swapping with an empty vector gives the memory back, which clear() need not do, before the
  // reads are gone through.
  std::vector<PartitionCounts>().swap(counts);
  if (file) {
    // This count has to be filled in before formatPlan runs, since the plan's text is made from
    // planned.plan. The search takes the sorted copy of the skipped k-mers; planned.skipped is
    // left as it is for the output.
    planned.plan.skipped.reads = readsOnlyIn(*file->reads, file->reads->lengths(), static_cast<int>(planned.K),
                                             s.threads, planned.skippedSorted);
    file.reset();
  } else {
    // The lengths and the packed reads live only in this branch, so their memory is freed before
    // the outputs are written, as file.reset() does for the other one.
    const std::vector<int> lengths = reads->lengths(s.threads);
    const PackedReads packed(*reads, lengths, s.threads);
    planned.plan.skipped.reads =
        readsOnlyIn(packed, lengths, static_cast<int>(planned.K), s.threads, planned.skippedSorted);
  }
  // Every output made before any is complete: none is in place unless all are.
  OutputFile plan(s.plan);
  const std::string text = formatPlan(planned.plan);
  plan.write(text.data(), text.size());
  std::optional<OutputFile> histogram;
  if (s.histogram) {
    histogram.emplace(s.histogram);
    const std::string h = formatCountHistogram(planned.plan.histogram);
    histogram->write(h.data(), h.size());
  }
  SkippedKmers skipped;
  skipped.K = planned.K;
  skipped.reads = nRead;
  skipped.readsDigest = digest;
  skipped.maxCov = planned.plan.max_cov;
  skipped.partitions = planned.partitions;
  // Moved, not copied, as this is the last use of the list.
  skipped.kmers = std::move(planned.skipped);
  writeSkippedKmers(s.skipped, skipped);
  // Both commits come after writeSkippedKmers has returned, so an exception from it leaves the
  // plan and the histogram uncommitted. The plan is committed last.
  if (histogram) histogram->commit();
  plan.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Kept in a local because runProgram is given only a pointer to the text, which must stay valid
  // until it returns.
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("countplan", usage.c_str(), argc, argv, countplan);
}
