/*
 * Takes a run from the neighbor list to the written GFA. The constructor opens the inputs, and
 * write() loads the graph, thins its arcs, counts or cuts tips and bubbles, and makes unitigs,
 * their bases and the links. The steps up to the unitigs change one shared graph, so their order
 * decides what the later ones see and what the summary counts. Arcs are halved for the summary, as
 * an edge is an arc and its dual.
 */
#include "graph/string_graph_run.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/failure.h"
#include "base/parallel_for.h"
#include "graph/graph_cleaning.h"
#include "graph/graph_load.h"
#include "graph/transitive_reduction.h"
#include "graph/unitig_consensus.h"
#include "graph/unitig_gfa.h"
#include "graph/unitigs.h"
#include "reads/names_file.h"
#include "reads/pack_record.h"
#include "views/list_dump.h"

// The reads in the graph are those not contained, counted before tips, bubbles and isolated reads
// are taken out. The subtraction is unsigned, so contained must not exceed reads.
std::string summaryText(const StringGraphSummary& s, const std::string& prefix) {
  auto n = [](uint64_t v) { return std::to_string(v); };
  std::string t;
  t += prefix + "reads " + n(s.reads) + ", contained " + n(s.contained) + ", in the graph " +
       n(s.reads - s.contained) + "\n";
  t += prefix + "edges " + n(s.edges) + " (" + n(s.withoutDual) + " overlaps listed on one read's side only left out), " +
       n(s.reducedEdges) + " after transitive reduction, " + n(s.shortDropped) + " short ones dropped\n";
  t += prefix + "tips " + n(s.tipsFound) + " found, " + n(s.tipsCut) + " removed; bubbles " + n(s.bubblesFound) +
       " found, " + n(s.bubblesPopped) + " removed; " + n(s.readsCut) + " reads removed, " + n(s.finalEdges) +
       " edges left; " + n(s.isolated) + " reads without any edge left out\n";
  t += prefix + "unitigs " + n(s.unitigs) + ", " + n(s.links) + " links, total " + n(s.bases) + " bases, N50 " +
       n(s.n50) + ", longest " + n(s.longest) + "\n";
  return t;
}

namespace {

// Exactly 2^32 reads still pass, since their ids end at 2^32 - 1. The check runs while the list's
// arguments are made, before the list is opened.
uint64_t idReadCount(const MMAPReads& reads) {
  // Read ids are 32-bit in every file of the suite.
  if (reads.nRead > (1ULL << 32))
    throw Failure(reads.path() + ": " + std::to_string(reads.nRead) + " reads, more than 32-bit read ids can name");
  return reads.nRead;
}

// Arcs to make room for: at most one per entry of the forward reads'
// records, the entries counted from the file's size (classic entries, the
// smallest).
size_t arcRoom(const char* list, bool revcomp) {
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(list, ec);
  // The result only sizes a reservation, so an unreadable size gives 0, no room made ahead, and is
  // no error here.
  if (ec) return 0;
  const uintmax_t entries = bytes / kListEntrySize;
  // Half the entries belong to the complements' records, which give no arcs: 1000 entries make
  // room for 500.
  return static_cast<size_t>(revcomp ? entries / 2 : entries);
}

}  // namespace

// Members are set up in the order the class declares them: revcomp_ needs the mapped reads, and
// list_ their count. The request is held by reference and read again in write(), so it must
// outlive the run.
StringGraphRun::StringGraphRun(const StringGraphRequest& request)
    : request_(request),
      reads_(request.reads),
      revcomp_(packedRevcomp(reads_.path(), reads_.nRead, reads_.size(), request.revcomp)),
      list_(request.list, idReadCount(reads_)) {
  if (!list_.isOpen())
    throw Failure(std::string(request.list) + ": cannot open the neighbor list file: " +
                  std::strerror(list_.openError()));
}

StringGraphSummary StringGraphRun::write(TextOut& gfa, TextOut* contained) {
  const std::vector<int> lengths = strandReadLengths(reads_, revcomp_);
  std::optional<ReadNames> names;
  if (request_.names) names.emplace(request_.names, reads_.nRead, reads_.path());
  ReadLabel nameOf;
  // Without a names file nameOf stays empty, and the writers fall back to read ids.
  if (names) nameOf = [&names](uint32_t id) { return names->name(id); };
  const uint64_t forward = revcomp_ ? lengths.size() / 2 : lengths.size();
  const unsigned threads = std::max(1u, request_.threads);

  StringGraphSummary s;
  s.reads = forward;
  GraphLoadCounts load;
  ReadGraph graph = loadReadGraph(list_, lengths, forward, load, threads, arcRoom(request_.list, revcomp_));
  s.contained = load.contained;
  s.withoutDual = load.withoutDual;
  s.edges = load.arcsKept / 2;
  // The call returns the arcs it dropped, duals included: 100 arcs kept by the load and 40 dropped
  // leave 30 edges.
  s.reducedEdges = (load.arcsKept - reduceTransitiveArcs(graph, request_.fuzz, threads)) / 2;

  if (request_.dropRatio > 0) s.shortDropped = dropShortArcs(graph, request_.dropRatio) / 2;
  int longest = 0;
  for (uint64_t r = 0; r < forward; ++r) longest = std::max(longest, lengths[r]);
  // With a longest read of 20000 bases and no limit asked for, a branch may have 40000.
  const uint32_t bubbleBases = request_.bubbleBases ? request_.bubbleBases : 2 * static_cast<uint32_t>(longest);
  // Cutting a tip or a branch can make another: a few rounds, until none.
  for (int round = 0; round < 8; ++round) {
    // Without cutting, what a later round finds is what the first found.
    const auto tips = findTips(graph, request_.tipReads);
    if (round == 0 || request_.cutTips) s.tipsFound += tips.size();
    if (request_.cutTips) {
      s.readsCut += cutReads(graph, tips);
      s.tipsCut += tips.size();
    }
    // Bubbles are looked for after this round's tips are cut, so the two counts depend on this
    // order.
    const auto bubbles = findBubbles(graph, bubbleBases);
    if (round == 0 || request_.popBubbles) s.bubblesFound += bubbles.size();
    if (request_.popBubbles) {
      s.readsCut += cutReads(graph, bubbles);
      s.bubblesPopped += bubbles.size();
    }
    // Only a real cut calls for another round. With both options off the first round is the last;
    // with one on, the other's finds are still counted from round 0 alone.
    const bool cut = (request_.cutTips && !tips.empty()) || (request_.popBubbles && !bubbles.empty());
    if (!cut) break;
  }
  s.finalEdges = graph.arcCount() / 2;
  // Reads kept here stay live without arcs, and buildUnitigs makes each a unitig of one read; so
  // this must come before it.
  if (!request_.keepIsolated) s.isolated = setIsolatedAside(graph);

  const std::vector<Unitig> unitigs = buildUnitigs(graph);
  const std::vector<UnitigLink> links = unitigLinks(graph, unitigs);
  std::vector<std::string> sequences(unitigs.size());
  // The view points into the mapped file or into scratch. In scratch it holds only until the next
  // call with the same scratch; each unitigConsensus call has its own, so threads can share this
  // function.
  const VertexBases bases = [&](Vertex v, std::string& scratch) -> std::string_view {
    const uint32_t r = readOf(v);
    const size_t len = static_cast<size_t>(lengths[r]);
    if (!isMinus(v)) return {reads_[r], len};
    if (revcomp_) return {reads_[static_cast<unsigned>(forward + r)], len};
    const char* b = reads_[r];
    scratch.resize(len);
    // Reads from the end and complements each base: ACGG becomes CCGT.
    for (size_t j = 0; j < len; ++j) scratch[j] = DNASeq::ComplementBase[static_cast<unsigned char>(b[len - 1 - j])];
    return scratch;
  };
  // The vector has its full size already and each task writes its own element, so no lock is
  // needed.
  parallelFor(unitigs.size(), threads, [&](size_t u) { sequences[u] = unitigConsensus(unitigs[u], bases); });
  s.unitigs = unitigs.size();
  s.links = links.size();
  std::vector<uint64_t> lens;
  for (const auto& t : unitigs) {
    lens.push_back(t.length);
    s.bases += t.length;
    s.longest = std::max(s.longest, t.length);
  }
  // Lengths 40, 30, 20 and 10 give 30: 40 is less than half of 100, 40 + 30 is more.
  s.n50 = n50(lens);
  writeUnitigGfa(gfa, unitigs, sequences, links, nameOf);

  if (contained) {
    char idText[kNumberRoom];
    for (uint32_t r = 0; r < forward; ++r) {
      if (graph.state(r) != ReadGraph::ReadState::Contained) continue;
      const std::string_view n = nameOf ? nameOf(r) : std::string_view();
      // A read whose name is empty is written by its id, so no line is blank.
      const std::string_view text = n.empty() ? std::string_view(idText, static_cast<size_t>(putNumber(idText, r) - idText)) : n;
      char* p = contained->reserve(text.size() + 1);
      p = putText(p, text);
      *p++ = '\n';
      contained->commit(p);
    }
  }
  return s;
}
