#include "pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/failure.h"
#include "base/memory_budget.h"
#include "base/output_file.h"
#include "kmers/count_histogram_file.h"
#include "lists/list_join.h"
#include "lists/neighbor_list_file.h"
#include "lists/pair_key_union.h"
#include "plan/overlap_guarantee.h"
#include "reads/mmap_reads.h"
#include "reads/names_file.h"
#include "reads/pack_record.h"
#include "reads/packed_reads.h"
#include "reads/read_file_writer.h"
#include "result_places.h"
#include "run/run_results.h"
#include "run/stage_progress.h"
#include "run/worker_lines.h"
#include "lists/unstored_pairs.h"
#include "scan/in_memory_scan.h"
#include "scan/partition_pairing.h"

namespace {
// How often olaprun sums up the scans' progress for the user.
constexpr double kStageProgressSeconds = 5.0;
}  // namespace

Pipeline::Pipeline(const RunSettings& s, const std::string& bin, const StopSignals& signals)
    : s_(s), signals_(signals), work_(s.fpre, s.keep), stages_(s, bin, work_.path()), workers_(signals) {}

Pipeline::Drafts::~Drafts() {
  for (const std::string& p : paths) ::unlink(p.c_str());
}

Job Pipeline::job(const std::string& stage, size_t i, size_t n, Command args) const {
  Job j;
  j.step = n > 1 ? stage + " " + std::to_string(i + 1) + "/" + std::to_string(n) : stage;
  j.args = std::move(args);
  j.log = work_.file("logs/" + stage + "-" + std::to_string(i) + ".log");
  return j;
}

std::vector<Job> Pipeline::jobs(const std::string& stage, std::vector<Command> commands) const {
  std::vector<Job> out;
  for (size_t i = 0; i < commands.size(); ++i) out.push_back(job(stage, i, commands.size(), std::move(commands[i])));
  return out;
}

// How many of a stage's jobs run at once: up to -j, as far as the free
// memory goes.
unsigned Pipeline::fit(const std::string& name, size_t jobs, uint64_t shared, uint64_t perJob) const {
  const unsigned wanted = static_cast<unsigned>(std::min<size_t>(s_.j, std::max<size_t>(jobs, 1)));
  const uint64_t available = availableMemory();
  const unsigned n = workersThatFit(wanted, available, shared, perJob);
  if (n < wanted)
    RunProgress::line(name + ": " + std::to_string(n) + " at once, not " + std::to_string(wanted) +
                      ": each needs about " + humanBytes(perJob) + ", " + humanBytes(available) +
                      " of memory is available");
  return n;
}

uint64_t Pipeline::fileSize(const std::string& name) const { return pathSize(work_.file(name)); }

uint64_t Pipeline::pathSize(const std::string& path) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

void Pipeline::stage(const std::string& name, const std::vector<Job>& jobs, unsigned parallel) {
  progress_.begin();
  workers_.run(jobs, parallel, [&](size_t k, size_t) { progress_.done(name, k, jobs.size()); });
  progress_.end(name, work_.bytes());
}

uint64_t Pipeline::readpack() {
  Job j = job("readpack", 0, 1, stages_.readpack());
  j.inheritStdin = stages_.readsStandardInput();
  // Unless -wide 0, long reads get wide lists, and a line below says so;
  // so does one of the mates.
  j.unshownWarning = s_.wide != 0 ? isLongReadWarningOrMatesNote : isMatesNote;
  stage("readpack", {j}, 1);
  const MMAPReads reads(work_.file("reads.bin").c_str());
  const uint64_t nRead = reads.nRead;
  if (nRead == 0) throw Failure(work_.file("reads.bin") + ": readpack wrote no read");
  // Until its outputs were complete, readpack also held the texts and the
  // names in scratch files that have no name, gone before anyone can look.
  progress_.reached(work_.bytes() + ReadFileWriter::scratchBytesOf(fileSize("reads.bin"), nRead, s_.revcomp) +
                    NamesFileWriter::scratchBytesOf(fileSize("reads.names"), s_.revcomp ? 2 : 1));
  meanLength_ = reads.meanLength();
  RunProgress::line(std::to_string(nRead) + " reads" + (s_.revcomp ? " (half of them reverse complements)" : ""));
  const std::optional<PackRecord> record = readPackRecord(work_.file("reads.bin"));
  if (record && record->mates != MateLayout::None) {
    matesReads_ = std::filesystem::exists(stages_.matesReadsDraft());
    const uint64_t pairs = (s_.revcomp ? nRead / 2 : nRead) / 2;
    RunProgress::line("mates: " + std::to_string(pairs) + " pairs (" +
                      (record->mates == MateLayout::Halves ? "one mate in each input" : "the input interleaved") +
                      "): mates named alike are NAME/1 and NAME/2 in the PAF" +
                      (matesReads_ ? ", and the reads under those names go to " + stages_.matesReads()
                                   : std::string(" (FASTA mates: no FASTQ of the reads is written)")) +
                      "; the PAF marks the overlaps between two mates with mt:i:1");
  }
  const uint64_t longest = static_cast<uint64_t>(reads.longestLength());
  wide_ = listsAreWide(s_, longest);
  // Classic runs print what they always did; the wide layout is named.
  if (wide_)
    RunProgress::line(s_.wide == 1 ? "wide neighbor lists (-wide 1)"
                                    : "wide neighbor lists: the longest read has " + std::to_string(longest) +
                                          " bases, more than the 127 a classic list entry's offset reaches "
                                          "(-wide 0 keeps the classic layout)");
  return nRead;
}

void Pipeline::buildKmers(uint64_t nRead) {
  const std::vector<Job> builds = jobs("kmerbuild", stages_.kmerbuild());
  const size_t parts = builds.size();
  // Each part keeps its share of the occurrences, about 16 bytes each, with
  // room to spare for an uneven share.
  const double occurrences = double(nRead) * std::max(0.0, meanLength_ - std::stoi(s_.K) + 1);
  const uint64_t perPart = static_cast<uint64_t>(20.0 * occurrences / parts * 1.25) + (16ULL << 20);
  stage("kmerbuild", builds, fit("kmerbuild", parts, fileSize("reads.bin"), perPart));
}

ShardPlan Pipeline::plan(uint64_t nRead) {
  progress_.begin();
  const std::vector<KmerTableFiles> tables = stages_.tables();
  // The parts are read side by side, as many at once as jobs may run.
  const KmerCounts counts = readKmerCounts(tables, s_.j);
  // One look at the counts' histogram serves both the memory estimate and
  // an automatic -max_cov.
  const CoverageChoice coverage = autoMaxCov(countHistogram(counts));
  coveragePeak_ = coverage.peak;
  const unsigned shards = s_.shards ? s_.shards : shardsFor(nRead);
  // The scans running at once share the -j threads.
  scanThreads_ = std::max(1u, s_.j / std::min(shards, s_.j));
  // The plan olapplan prints for the same table, read file and -shards.
  const bool autoCov = s_.max_cov < 0;
  ShardPlan plan = makeRunPlan(tables, counts, nRead, autoCov ? coverage.max_cov : s_.max_cov, shards, 1, s_.j);
  plan.autoCov = autoCov;
  if (autoCov) plan.coverage = coverage;
  OutputFile out(work_.file("plan.txt"));
  const std::string text = formatPlan(plan);
  out.write(text.data(), text.size());
  out.commit();
  reportPlan(plan, std::to_string(stages_.tableParts()) + " k-mer table parts");
  progress_.end("plan", work_.bytes());
  signals_.poll();
  return plan;
}

void Pipeline::reportPlan(const ShardPlan& plan, const std::string& table) {
  std::string cov = "max_cov " + std::to_string(plan.max_cov);
  if (plan.autoCov)
    cov += " (automatic: " + describeCoverageChoice(plan.coverage, false) + ")";
  else if (plan.max_cov == 0)
    cov += " (no k-mer is skipped)";
  const size_t scans = plan.lists.size();
  const std::string head = "plan: " + std::to_string(plan.kmers) + " k-mers, " + cov + ", ";
  const std::string tail = ", " + std::to_string(scans) + (scans == 1 ? " read-range scan" : " read-range scans") +
                           (scanThreads_ > 1 ? " of " + std::to_string(scanThreads_) + " threads" +
                                                   (scans == 1 ? std::string() : std::string(" each"))
                                             : std::string());
  // What the scans are certain to find with these K, h and e.
  std::vector<std::string> lines{
      "guarantee: " + describeGuarantee(overlapGuarantee(std::stoi(s_.K), std::stoi(s_.h),
                                                          static_cast<float>(std::stod(s_.e))))};
  if (plan.max_cov > 0)
    lines.push_back("coverage filter: skips " + std::to_string(plan.skipped.kmers) + " k-mers (" +
                    std::to_string(plan.skipped.occurrences) + " occurrences); " +
                    std::to_string(plan.skipped.reads.value_or(0)) + " of the " + std::to_string(plan.reads) +
                    " reads occur only in skipped k-mers and get no neighbors");
  // The in-memory road tells its plan before pairing; when it declines
  // after that, the table files' plan comes from the same counts and is
  // only told again where it says something else.
  std::string told = head + tail;
  for (const std::string& l : lines) told += "\n" + l;
  if (told == toldPlan_) return;
  toldPlan_ = told;
  RunProgress::line(head + table + tail);
  for (const std::string& l : lines) RunProgress::line(l);
}

uint64_t Pipeline::scanMemoryFor(uint64_t reads, uint64_t allReads) const {
  // The lists, with the mirrored entries a split scan gathers when writing
  // (half the entries again), the threads' per-read counts and lengths, and
  // every read two bits a base (its reads' partners are anywhere).
  const uint64_t lists = scanMemory(reads, meanLength_, coveragePeak_, std::stoi(s_.K), std::stoi(s_.h),
                                    listEntrySize(wide_ ? ListLayout::Wide : ListLayout::Classic));
  return lists + lists / 2 + 8 * reads + PackedReads::bytesFor(allReads, meanLength_) + (64ULL << 20);
}

unsigned Pipeline::shardsFor(uint64_t nRead) const {
  const uint64_t budget = availableMemory() / 2;
  const uint64_t whole = scanMemoryFor(nRead, nRead);
  if (budget == 0 || whole <= budget) return 1;
  return static_cast<unsigned>(std::min<uint64_t>((whole + budget - 1) / budget, 4096));
}

void Pipeline::scan(const ShardPlan& plan) {
  const std::vector<Job> scans = jobs("scan", stages_.scan(plan, wide_, scanThreads_));
  // The scans still run, and write their (empty) lists and pair files, as
  // the workflow's jobs do.
  if (plan.kmers == 0) RunProgress::line("scan: the k-mer table is empty, no read has a neighbor");
  uint64_t tableBytes = 0;
  for (const KmerTableFiles& t : stages_.tables()) tableBytes += pathSize(t.hash) + pathSize(t.index);
  // The table and the read file are mapped and shared by every scan; each
  // scan keeps the neighbors of its share of the reads only, and every read
  // packed.
  const uint64_t shared = tableBytes + fileSize("reads.bin");
  const uint64_t nRead = plan.reads;
  const uint64_t perScan = scanMemoryFor((nRead + scans.size() - 1) / std::max<size_t>(scans.size(), 1), nRead);
  const unsigned parallel = fit("scan", scans.size(), shared, perScan);
  // A scan stage can run for minutes: the scans' own progress lines are
  // summed into one line every few seconds. Every scan walks the whole table.
  std::vector<uint64_t> ranges(scans.size(), plan.kmers);
  StageProgress walked(ranges, kStageProgressSeconds);
  progress_.begin();
  workers_.run(
      scans, parallel,
      [&](size_t k, size_t job) {
        walked.finished(job);
        progress_.done("scan", k, scans.size());
      },
      [&](size_t job, RangeProgress p) {
        walked.update(job, p.done);
        if (walked.due(progress_.stageElapsed()))
          RunProgress::line("scan: " + walked.text() + " walked, " + oneDecimal(progress_.elapsed()) + " s");
      });
  progress_.end("scan", work_.bytes());
  for (const KmerTableFiles& t : stages_.tables()) {
    work_.drop(t.hash);
    work_.drop(t.index);
  }
  std::vector<std::string> unstored;
  for (size_t i = 0; i < scans.size(); ++i) unstored.push_back(stages_.unstoredFile(i));
  RunProgress::line("scan: " + std::to_string(countDistinctPairKeys(unstored, nRead)) +
                    " overlapping pairs not stored (their offset or mismatch count does not fit the list format)");
}

std::optional<ShardPlan> Pipeline::scanInMemory() {
  const int K = std::stoi(s_.K);
  // Threads to pair with, k-mers that pack into 64 bits, a bound on every
  // k-mer's pairs, and no read-range scans asked for: the table never needs
  // to be on disk, whatever its size (it is paired in hash partitions that
  // fit the memory). Anything else builds the table files.
  if (s_.j < 2 || K > 32 || s_.max_cov == 0 || s_.shards > 1) return std::nullopt;
  progress_.begin();
  InMemoryScan job;
  job.params.K = K;
  job.params.h = std::stoi(s_.h);
  job.params.e = static_cast<float>(std::stod(s_.e));
  job.params.layout = wide_ ? ListLayout::Wide : ListLayout::Classic;
  job.max_cov = s_.max_cov;
  job.threads = s_.j;
  // The list goes straight to its draft: no copy of it in the work folder.
  job.fpre = stages_.draftPrefix();
  job.fsuf = stages_.listDraftSuffix();
  job.unstored = stages_.unstoredFile(0);
  // A stop signal ends the work within a round of the build or a few
  // hundred reads of the pairing, and the run stops as it would anywhere.
  job.stopRequested = [this] { return signals_.pending() != 0; };
  job.memory = s_.memory;
  job.told = [](const std::string& line) { RunProgress::line(line); };
  const MMAPReads reads(work_.file("reads.bin").c_str());
  std::string declined;
  std::optional<ShardPlan> plan = ::scanInMemory(reads, job, [&](const ShardPlan& p) {
    RunProgress::line("k-mer table built in memory in " + oneDecimal(progress_.stageElapsed()) + " s");
    coveragePeak_ = p.coverage.peak;
    scanThreads_ = s_.j;
    reportPlan(p, "the k-mer table in memory (no table files)");
  }, declined);
  signals_.poll();
  if (!plan) {
    RunProgress::line("scan: the k-mer table goes to disk instead of memory: " + declined);
    return std::nullopt;
  }
  OutputFile out(work_.file("plan.txt"));
  const std::string text = formatPlan(*plan);
  out.write(text.data(), text.size());
  out.commit();
  listDrafted_ = true;
  progress_.end("scan", work_.bytes());
  RunProgress::line("scan: 0 overlapping pairs not stored (their offset or mismatch count does not fit the list format)");
  signals_.poll();
  return plan;
}

std::optional<ShardPlan> Pipeline::scanInPartitions(uint64_t nRead) {
  const int K = std::stoi(s_.K);
  if (s_.shards < 2 || K > 32 || s_.max_cov == 0 || s_.partsGiven) return std::nullopt;
  const unsigned partitions = s_.shards;
  const unsigned ranges = static_cast<unsigned>(std::min<uint64_t>(s_.shards, nRead));
  const std::vector<uint32_t> cuts = rangeCuts(nRead, ranges);
  const unsigned threads = std::max(1u, s_.j / std::min(partitions, s_.j));
  RunProgress::line("cluster road: " + std::to_string(partitions) + " hash partitions of the k-mer table, each " +
                    "built from the packed reads by a job of its own, and " + std::to_string(ranges) +
                    " read ranges merged apart (no table files)");
  // What every job holds: the reads packed, and per read a few words.
  const uint64_t packed = PackedReads::bytesFor(nRead, meanLength_) + 64 * nRead + (32ULL << 20);
  const double occurrences = double(nRead) * std::max(0.0, meanLength_ - K + 1);
  const uint64_t share = static_cast<uint64_t>(occurrences / partitions * 1.25);
  const bool wide = wide_;
  std::vector<std::string> made;
  auto dropAll = [&] {
    for (const std::string& f : made) work_.drop(f);
  };
  ShardPlan plan;
  try {
    // The reads packed once: every job reads them, not the read file.
    made.push_back(stages_.packedReadsFile());
    stage("pack", {job("pack", 0, 1, stages_.packReads(s_.j))}, 1);
    std::vector<Job> counts = jobs("count", stages_.partitionCounts(partitions, threads));
    for (size_t p = 0; p < counts.size(); ++p) {
      counts[p].mayDecline = true;
      made.push_back(stages_.partitionCountsFile(p));
    }
    // Eight bytes a k-mer occurrence of the share.
    stage("count", counts, fit("count", counts.size(), 0, packed + 8 * share));
    Job planJob = job("plan", 0, 1, stages_.partitionPlan(partitions, s_.j));
    planJob.mayDecline = true;
    made.push_back(stages_.skippedKmersFile());
    stage("plan", {planJob}, 1);
    plan = readPlanFile(work_.file("plan.txt"));
    plan.histogram = readCountHistogramFile(stages_.histogramFile());
    plan.autoCov = s_.max_cov < 0;
    if (plan.autoCov) plan.coverage = autoMaxCov(plan.histogram);
    coveragePeak_ = plan.coverage.peak;
    scanThreads_ = threads;
    reportPlan(plan, std::to_string(partitions) + " hash partitions built in memory (no table files)");
    std::vector<Job> pairs = jobs("pair", stages_.partitionPairs(partitions, ranges, wide, threads));
    for (size_t p = 0; p < pairs.size(); ++p) {
      pairs[p].mayDecline = true;
      for (unsigned r = 0; r < ranges; ++r) made.push_back(stages_.partitionList(p, r));
    }
    // The share's records (eight bytes at most) and as much room past them,
    // and its entries (the lists' share, mirrored too).
    const uint64_t lists = scanMemory(nRead, meanLength_, coveragePeak_, K, std::stoi(s_.h),
                                      listEntrySize(wide ? ListLayout::Wide : ListLayout::Classic));
    stage("pair", pairs, fit("pair", pairs.size(), 0, packed + 16 * share + 2 * lists / partitions));
    work_.drop(stages_.packedReadsFile());
    std::vector<Job> merges = jobs("merge", stages_.rangeMerges(partitions, cuts));
    for (size_t r = 0; r < merges.size(); ++r) {
      merges[r].mayDecline = true;
      made.push_back(stages_.rangeList(r));
    }
    stage("merge", merges, fit("merge", merges.size(), 0, 8 * nRead + (64ULL << 20)));
  } catch (const JobDeclined& declined) {
    dropAll();
    RunProgress::line(std::string("scan: the k-mer table goes to disk instead of hash partitions in memory: ") +
                      declined.what());
    return std::nullopt;
  }
  for (unsigned p = 0; p < partitions; ++p)
    for (unsigned r = 0; r < ranges; ++r) work_.drop(stages_.partitionList(p, r));
  // The ranges joined into the list's draft here; the join stage then has
  // nothing left to do.
  progress_.begin();
  std::vector<ListPiece> pieces;
  for (unsigned r = 0; r < ranges; ++r) pieces.push_back({stages_.rangeList(r), IdRange{cuts[r], cuts[r + 1]}});
  OutputFile out(stages_.resultDrafts()[0]);
  joinLists(pieces, nRead, out, [this] { signals_.poll(); });
  out.commit();
  for (unsigned r = 0; r < ranges; ++r) work_.drop(stages_.rangeList(r));
  listDrafted_ = true;
  OutputFile unstored(stages_.unstoredFile(0));
  writeUnstoredPairs(unstored, {});
  unstored.commit();
  RunProgress::line("scan: 0 overlapping pairs not stored (their offset or mismatch count does not fit the list format)");
  signals_.poll();
  // One read range, as the in-memory road plans.
  return plan;
}

void Pipeline::join(const ShardPlan& plan, uint64_t nRead) {
  progress_.begin();
  const std::string draft = stages_.resultDrafts()[0];
  if (listDrafted_) {
    progress_.end("join", work_.bytes());
    return;
  }
  std::vector<ListPiece> pieces;
  for (size_t i = 0; i < plan.lists.size(); ++i) pieces.push_back({stages_.scanList(i), plan.lists[i]});
  // One scan's list is the whole list already: a second name for it spares
  // a copy (the dump reads and checks every record of it anyway), and the
  // work folder's name goes unless it keeps everything.
  if (pieces.size() == 1 && ::link(pieces[0].path.c_str(), draft.c_str()) == 0) {
    work_.drop(pieces[0].path);
    progress_.end("join", work_.bytes());
    return;
  }
  OutputFile out(draft);
  joinLists(pieces, nRead, out, [this] { signals_.poll(); });
  out.commit();
  progress_.end("join", work_.bytes());
}

void Pipeline::dump(const ShardPlan& plan) {
  std::vector<Job> dumps = jobs("dump", stages_.dumpJoined(plan, s_.j));
  // With -paf - the PAF goes straight to olaprun's standard output: there
  // nothing waits for the other results, which still appear only together.
  dumps[1].inheritStdout = stages_.pafToStandardOutput();
  // Each holds the read lengths and the line starts of the names file; the
  // PAF's threads hold a few blocks of lines each as well.
  const uint64_t perJob = 16 * plan.reads + (4ULL << 20) + s_.j * (8ULL << 20);
  progress_.begin();
  workers_.run(dumps, fit("dump", dumps.size(), fileSize("reads.bin") + fileSize("reads.names"), perJob),
               [&](size_t k, size_t) { progress_.done("dump", k, dumps.size()); });
  progress_.end("dump", work_.bytes());
  for (size_t i = 0; i < plan.lists.size(); ++i) work_.drop(stages_.scanList(i));
  for (size_t i = 0; i < plan.lists.size(); ++i) work_.drop(stages_.unstoredFile(i));
}

void Pipeline::graph(const ShardPlan& plan) {
  if (s_.gfa.empty()) return;
  std::vector<Job> jobs = this->jobs("graph", {stages_.graph(s_.j)});
  jobs[0].inheritStdout = stages_.gfaToStandardOutput();
  // The graph's arcs take about two thirds of the list's bytes, the read
  // lengths and the names' line starts 16 bytes a read.
  const uint64_t need = fileSize("reads.bin") + fileSize("reads.names") + 16 * plan.reads +
                        pathSize(stages_.resultDrafts()[0]);
  progress_.begin();
  workers_.run(jobs, fit("graph", 1, 0, need), [&](size_t k, size_t) { progress_.done("graph", k, 1); });
  progress_.end("graph", work_.bytes());
}

std::vector<std::string> Pipeline::placedNames() const {
  std::vector<std::string> names = stages_.resultNames();
  if (stages_.pafToStandardOutput() || stages_.pafInPlace()) names.erase(names.begin() + 1);
  if (stages_.gfaPlaced()) names.push_back(s_.gfa);
  for (const std::string& r : stages_.reportNames()) names.push_back(r);
  return names;
}

void Pipeline::writeHistogram(const ShardPlan& plan) {
  if (s_.report.empty()) return;
  OutputFile out(stages_.histogramFile());
  const std::string text = formatCountHistogram(plan.histogram);
  out.write(text.data(), text.size());
  out.commit();
}

void Pipeline::publish() {
  signals_.poll();
  std::vector<std::string> names = stages_.resultNames();
  if (!s_.gfa.empty()) names.push_back(s_.gfa);
  const bool pafToStdout = stages_.pafToStandardOutput();
  const bool pafPlaced = !pafToStdout && !stages_.pafInPlace();
  std::vector<std::string> placed = placedNames();
  if (matesReads_) placed.push_back(stages_.matesReads());
  checkResultNames(placed);
  const std::vector<std::string> drafts = stages_.resultDrafts();
  std::ifstream in(drafts[2], std::ios::binary);
  const std::string summary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Standard output carries nothing but the PAF when it has the PAF.
  const std::vector<std::string> page = stages_.reportNames();
  printReport(resultReport(oneDecimal(progress_.elapsed()), names, summary, page,
                           matesReads_ ? stages_.matesReads() : std::string()),
              pafToStdout || stages_.gfaToStandardOutput() ? stderr : stdout);
  // A result named through a link lands on the file the link names.
  std::vector<std::pair<std::string, std::string>> moves{{drafts[2], placeOf(names[2])}};
  if (matesReads_) moves.push_back({stages_.matesReadsDraft(), placeOf(stages_.matesReads())});
  if (pafPlaced) moves.push_back({drafts[1], placeOf(names[1])});
  if (stages_.gfaPlaced()) moves.push_back({stages_.gfaDraft(), placeOf(s_.gfa)});
  moves.push_back({drafts[0], placeOf(names[0])});
  // The page last, its MultiQC file before it: a page in place means the
  // run's results are.
  const std::vector<std::string> pageDrafts = stages_.reportDrafts();
  for (size_t i = page.size(); i-- > 0;) moves.push_back({pageDrafts[i], placeOf(page[i])});
  placeResults(moves);
  drafts_.paths.clear();
}

void Pipeline::run() {
  // Before the work, and again before the results move.
  checkResultNames(placedNames());
  RunProgress::line("work folder " + work_.file(""));
  const std::vector<std::string> drafts = stages_.resultDrafts();
  for (size_t i = 0; i < drafts.size(); ++i)
    if (i != 1 || (!stages_.pafToStandardOutput() && !stages_.pafInPlace())) drafts_.paths.push_back(drafts[i]);
  if (stages_.gfaPlaced()) drafts_.paths.push_back(stages_.gfaDraft());
  for (const std::string& d : stages_.reportDrafts()) drafts_.paths.push_back(d);
  drafts_.paths.push_back(stages_.matesReadsDraft());
  const uint64_t nRead = readpack();
  std::optional<ShardPlan> inMemory = scanInMemory();
  if (!inMemory) inMemory = scanInPartitions(nRead);
  if (!inMemory) {
    buildKmers(nRead);
    inMemory = plan(nRead);
    scan(*inMemory);
  }
  const ShardPlan& p = *inMemory;
  writeHistogram(p);
  join(p, nRead);
  dump(p);
  graph(p);
  RunProgress::line("work folder peaked at " + humanBytes(progress_.peak()));
  publish();
}
