/*
 * Turns a neighbor list into one of several outputs: lines per read, a graph, contained reads, a
 * summary or a report page. ListDump opens the reads and the list, and its write() loads the side
 * inputs and hands them to dumpList. That takes the list record by record, derives an overlap for
 * every entry and gives both to the writer of the format. TSV and PAF with more than one thread go
 * through the block pipeline instead, with a writer per worker.
 */
#include "views/list_dump.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "kmers/count_histogram_file.h"
#include "lists/pair_key_union.h"
#include "reads/names_file.h"
#include "reads/pack_record.h"
#include "views/list_graph_writers.h"
#include "views/list_text_writers.h"
#include "views/report_counts.h"
#include "views/report_mqc.h"
#include "views/report_page.h"
#include "views/threaded_dump.h"

// With revcomp, read i of the first half is paired with read n + i of the second: of 6 reads, 0
// goes with 3 and 2 with 5. Only the count and the lengths are compared here, not the bases.
std::vector<int> strandReadLengths(const MMAPReads& reads, bool revcomp) {
  if (revcomp && reads.nRead % 2 != 0)
    throw Failure(reads.path() + ": " + std::to_string(reads.nRead) +
                  " reads, an odd number, so it holds no reverse complement of every read "
                  "(-revcomp 1)");
  std::vector<int> len = reads.lengths();
  if (revcomp) {
    const uint64_t n = reads.nRead / 2;
    for (uint64_t i = 0; i < n; ++i)
      if (len[i] != len[n + i])
        throw Failure(reads.path() + ": read " + std::to_string(n + i) + " (" +
                      std::to_string(len[n + i]) + " bases) is not as long as read " +
                      std::to_string(i) + " (" + std::to_string(len[i]) +
                      " bases), so it is not its reverse complement (-revcomp 1)");
  }
  return len;
}

// The summary, the report and the contained reads gather over the whole list before anything is
// written, so a writer per worker would see only a part of it.
bool formatUsesThreads(ListFormat format) { return format == ListFormat::Tsv || format == ListFormat::Paf; }

namespace {

// TSV and PAF, each record's lines on their own: blocks of records are
// formatted side by side, the same lines as dumpList's one thread writes.
void dumpLinesInThreads(NeighborListReader& list, ListFormat format, const ListDumpInputs& in, TextOut& out) {
  const std::vector<int>& lengths = *in.lengths;
  const ListEntryChecks geometry(list.path(), lengths);
  // Ids below forward are the reads themselves, the rest their complements: 10 lengths give 5 with
  // revcomp and 10 without.
  const uint64_t forward = in.revcomp ? lengths.size() / 2 : lengths.size();
  DumpThreads how;
  how.threads = in.threads;
  // Zero leaves the block size that DumpThreads starts with.
  if (in.blockEntries > 0) how.blockEntries = in.blockEntries;
  MakeRecordLines make;
  if (format == ListFormat::Paf) {
    const PafStyle style{in.pairsOnce, in.eqx, in.reads, in.mates};
    // Checked before the labels are made, as one writer does.
    if (style.eqx && !style.reads) throw Failure("-cigar eqx needs the reads' bases");
    // The labels are made once and shared by the writers of all workers; the lambdas hold the
    // pointer, which keeps them alive as long as a writer can need them.
    const auto labels = std::make_shared<const PafLabels>(lengths, in.names, forward);
    make = [labels, forward, style](TextOut& text) -> RecordLines {
      auto paf = std::make_shared<PafWriter>(text, labels, forward, style);
      return [paf, forward](uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps) {
        if (readid < forward) paf->read(readid, neighbors, overlaps);
      };
    };
  } else {
    // Zero stands for no restriction: every record is then written, the complements' too.
    const uint64_t tsvOnce = in.pairsOnce ? forward : 0;
    const ReadMates mates = in.mates;
    make = [tsvOnce, forward, mates](TextOut& text) -> RecordLines {
      // text is held by reference and must outlive this lambda, which the pipeline ensures by
      // keeping both as members. mates is held by value because writeTsv gets its address on each
      // call.
      return [&text, tsvOnce, forward, mates](uint32_t readid, const ListEntries& neighbors,
                                              const std::vector<EntryOverlap>& overlaps) {
        if (!tsvOnce || readid < forward) writeTsv(text, readid, neighbors, overlaps, tsvOnce, &mates);
      };
    };
  }
  dumpListInThreads(list, geometry, make, how, out);
}

}  // namespace

// Writers are made before the first record is read, so an input they lack ends the run before any
// work on the list. The loop then feeds them, and what depends on all records is written after it.
void dumpList(NeighborListReader& list, ListFormat format, const ListDumpInputs& in, TextOut& out) {
  if (in.threads > 1 && formatUsesThreads(format)) return dumpLinesInThreads(list, format, in, out);
  const std::vector<int>& lengths = *in.lengths;
  const ListEntryChecks geometry(list.path(), lengths);
  // With revcomp the complements' entries mirror the forward reads' ones, so
  // PAF and the summary take the forward reads only.
  const uint64_t forward = in.revcomp ? lengths.size() / 2 : lengths.size();
  // Each optional writer is filled only for its own format, and the switch below dereferences it
  // under that same format. A new case needs both places changed together.
  std::optional<PafWriter> paf;
  if (format == ListFormat::Paf)
    paf.emplace(out, lengths, in.names, forward, PafStyle{in.pairsOnce, in.eqx, in.reads, in.mates});
  std::optional<GfaWriter> gfa;
  if (format == ListFormat::Gfa) {
    if (!in.reads) throw Failure("-format gfa needs the reads' bases");
    gfa.emplace(out, *in.reads, lengths, in.names, forward, in.pairsOnce, in.gfaSequences);
  }
  std::optional<ContainedReads> contained;
  if (format == ListFormat::Contained) contained.emplace(lengths, forward);
  // TSV shows read file ids; with -pairs once only the forward reads'
  // records, from the side of the smaller forward read.
  const uint64_t tsvOnce = in.pairsOnce ? forward : 0;
  ListSummary summary;
  ReportCounts report;
  summary.setMates(in.mates);
  ListEntries neighbors;
  std::vector<EntryOverlap> overlaps;

  // The whole file is read and checked, whatever part of it the format shows.
  uint32_t readid;
  while (list.next(readid, neighbors)) {
    overlaps.clear();
    // The neighbors' lengths lie anywhere in the table: ask for all of them
    // before the first is needed.
    for (const auto& e : neighbors)
      if (e.neighbor < lengths.size()) __builtin_prefetch(lengths.data() + e.neighbor);
    // overlaps runs parallel to neighbors: entry i of one describes entry i of the other, so both
    // must be rebuilt for every record and kept in the same order.
    for (const auto& e : neighbors) overlaps.push_back(geometry.overlap(readid, e.neighbor, e.info));
    switch (format) {
      case ListFormat::Tsv:
        if (!tsvOnce || readid < forward) writeTsv(out, readid, neighbors, overlaps, tsvOnce, &in.mates);
        break;
      case ListFormat::Gfa:
        if (readid < forward) gfa->read(readid, neighbors, overlaps);
        break;
      case ListFormat::Contained:
        if (readid < forward) contained->read(readid, neighbors, overlaps);
        break;
      case ListFormat::Paf:
        if (readid < forward) paf->read(readid, neighbors, overlaps);
        break;
      case ListFormat::Summary:
        if (readid < forward) summary.read(readid, neighbors, overlaps);
        break;
      case ListFormat::Report:
        if (readid < forward) {
          summary.read(readid, neighbors, overlaps);
          report.read(readid, neighbors, overlaps);
        }
        break;
    }
  }

  // Used by both the summary and the report, so that their lines cannot drift apart. The skipped
  // and unstored parts appear only when a plan or a count was given.
  auto writeSummary = [&](TextOut& to) {
    ListSummary::writeVersion(to);
    summary.write(to, forward, in.revcomp);
    if (in.plan) ListSummary::writeSkipped(to, *in.plan);
    if (in.unstoredPairs) ListSummary::writeUnstored(to, *in.unstoredPairs);
  };
  if (format == ListFormat::Summary) writeSummary(out);
  if (format == ListFormat::Report) {
    // The page shows the summary's own lines beside its plots.
    TextOut text{TextOut::InMemory{}};
    writeSummary(text);
    std::vector<char> bytes;
    text.takeText(bytes);
    ReportInputs page;
    page.sample = in.sample;
    page.figures = report.figures(forward, in.revcomp);
    page.summary.assign(bytes.begin(), bytes.end());
    page.plan = in.plan;
    page.unstoredPairs = in.unstoredPairs;
    page.histogram = in.histogram;
    writeReportPage(out, page);
    // Reached for the report format only; with another format an mqc output gets nothing from
    // here.
    if (in.mqc) writeReportMqc(*in.mqc, page);
  }
  // The writer was made without an output, so its results go out only here, once the whole list
  // has been read and checked.
  if (format == ListFormat::Contained) contained->write(out, in.names);
}

namespace {

// Exactly 2^32 reads still pass, as the largest id is then 2^32 - 1. The count is returned so that
// the check can stand in the constructor's initializer for the list and run before the list is
// opened.
uint64_t idReadCount(const MMAPReads& reads) {
  // Read ids are 32-bit in every file of the suite.
  if (reads.nRead > (1ULL << 32))
    throw Failure(reads.path() + ": " + std::to_string(reads.nRead) + " reads, more than 32-bit read ids can name");
  return reads.nRead;
}

// The plan is matched to the read file by the number of reads alone. The skipped reads are
// required only when max_cov is above 0; a plan without that limit may lack them.
ShardPlan readCheckedPlan(const char* path, const MMAPReads& reads) {
  ShardPlan plan = readPlanFile(path);
  if (plan.reads != reads.nRead)
    throw Failure(std::string(path) + ": a plan of " + std::to_string(plan.reads) + " reads, but " + reads.path() +
                  " holds " + std::to_string(reads.nRead));
  if (plan.max_cov > 0 && !plan.skipped.reads)
    throw Failure(std::string(path) + ": no skipped_reads line (a plan of an older olapplan)");
  return plan;
}

}  // namespace

// The later members are built from reads_. Members are initialized in the order the class declares
// them, so reads_ must stay declared ahead of revcomp_ and list_.
ListDump::ListDump(const ListDumpRequest& request)
    : request_(request),
      reads_(request.reads),
      revcomp_(packedRevcomp(reads_.path(), reads_.nRead, reads_.size(), request.revcomp)),
      list_(request.list, idReadCount(reads_)) {
  if (!list_.isOpen())
    throw Failure(std::string(request.list) + ": cannot open the neighbor list file: " +
                  std::strerror(list_.openError()));
}

void ListDump::write(TextOut& out, TextOut* mqc) {
  const std::vector<int> lengths = strandReadLengths(reads_, revcomp_);
  std::optional<ReadNames> names;
  if (request_.names) names.emplace(request_.names, reads_.nRead, reads_.path());
  // Read and checked before the list, so a wrong plan costs no work.
  std::optional<ShardPlan> plan;
  if (request_.plan) plan = readCheckedPlan(request_.plan, reads_);
  std::optional<std::vector<CountBin>> histogram;
  if (request_.histogram) histogram = readCountHistogramFile(request_.histogram);

  ListDumpInputs in;
  in.lengths = &lengths;
  in.revcomp = revcomp_;
  // The lambda refers to the local names, and the pointers set here refer to other locals and
  // members, so in must not be kept beyond this call.
  if (names) in.names = [&names](uint32_t id) { return names->name(id); };
  in.plan = plan ? &*plan : nullptr;
  in.pairsOnce = request_.pairsOnce;
  in.eqx = request_.eqx;
  in.gfaSequences = request_.gfaSequences;
  in.threads = request_.threads;
  in.reads = &reads_;
  in.mates = packedMates(reads_.path(), reads_.nRead, revcomp_);
  // Without such files the count stays unset and the summary leaves its line out, which differs
  // from a count of 0. A pair found in several files counts once.
  if (!request_.unstored.empty()) in.unstoredPairs = countDistinctPairKeys(request_.unstored, reads_.nRead);
  in.histogram = histogram ? &*histogram : nullptr;
  in.sample = request_.sample;
  in.mqc = mqc;
  dumpList(list_, request_.format, in, out);
}
