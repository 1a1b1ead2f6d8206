// olappair: the partition job of the cluster road: pairs the reads on the
// alignments of one hash partition of the k-mer table, built in memory
// from the packed reads, and writes its entries split by read range.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "plan/partition_plan.h"
#include "plan/shard_plan.h"
#include "reads/mmap_reads.h"
#include "reads/packed_file.h"
#include "reads/read_digest.h"
#include "scan/partition_pairing.h"

namespace {

const char kUsageHead[] =
    "usage: olappair -read READS|-packed PACKED -plan PLAN -skipped SKIPPED\n"
    "                -partition I -partitions P\n"
    "                -ranges R -K K -h H -e E [-wide 0|1] [-threads N]\n"
    "                -fpre PREFIX -fsuf SUFFIX\n"
    "\n"
    "Builds the records of hash partition I of P of the k-mer table of READS in\n"
    "memory, drops the k-mers the plan skips, and tests every alignment of two\n"
    "reads whose first shared k-mer (of those not skipped, in table order) lies\n"
    "in the partition. Writes, for each of R read ranges of equal size, the list\n"
    "file PREFIXneighbors_SUFFIX_rangeJ.list (J from 0) of the range's reads:\n"
    "their entries toward larger partners and the mirrored ones.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "olapmerge merges the P files of a range, in partition order, into the\n"
    "range's final list. PLAN and SKIPPED are countplan's, made from the same\n"
    "reads, K and partitions. With -packed (packreads' file) the reads are read\n"
    "from there and READS, which may then be left out, is not read but for its\n"
    "read count and 64 KiB that tell it is the file packed.\n"
    "\n"
    "Exit status 3, with one line saying why, when this road cannot serve the\n"
    "data (an alignment no list entry holds: reads longer than 127 bases need\n"
    "-wide 1); status 1 for any other failure.\n"
    "\n"
    "Memory: the reads packed two bits a base, about 50 bytes a read, and the\n"
    "partition's share: its records (4 or 8 bytes an occurrence and room as\n"
    "large) and its entries.\n";

// Zero and null stand for words not given, except where 0 is itself a valid value, as for
// partition and e; there olappair asks the table whether the word was on the command line.
struct PairSettings {
  char* read = nullptr;
  char* packed = nullptr;
  char* plan = nullptr;
  char* skipped = nullptr;
  unsigned partition = 0, partitions = 0, ranges = 1;
  int K = 0, h = 0;
  float e = 0;
  bool wide = false;
  unsigned threads = 1;
  char* fpre = nullptr;
  char* fsuf = nullptr;
};

OptionTable optionTable(PairSettings& s) {
  OptionTable t;
  t.text("-read", &s.read).shows("READS", "the read file");
  t.text("-packed", &s.packed).shows("PACKED", "its packed file (packreads), read instead of it");
  t.text("-plan", &s.plan).shows("PLAN", "countplan's plan (its max_cov)");
  t.text("-skipped", &s.skipped).shows("SKIPPED", "countplan's skipped k-mers");
  t.whole("-partition", &s.partition, 0, UINT32_MAX - 1).shows("I", "the hash partition paired, 0 to P-1");
  t.whole("-partitions", &s.partitions, 1, 1 << 20).shows("P", "hash partitions of the table");
  t.whole("-ranges", &s.ranges, 1, 1 << 16).shows("R", "read ranges the entries are split into");
  t.whole("-K", &s.K, 1, 32).shows("K", "k-mer length, at most 32");
  t.whole("-h", &s.h, 1, INT32_MAX).shows("H", "least overlap in bases");
  t.decimal("-e", &s.e, 0, 1).shows("E", "largest mismatch fraction");
  t.flag("-wide", &s.wide).shows("0|1", "write the wide list layout (offsets past 127)");
  t.whole("-threads", &s.threads, 1, 1024).shows("N", "threads");
  t.text("-fpre", &s.fpre).shows("PREFIX", "output name prefix");
  t.text("-fsuf", &s.fsuf).shows("SUFFIX", "output name suffix");
  return t;
}

// Runs in three stages: the words are checked, then the plan, the skipped k-mers and the reads are
// held against each other, and last the job is filled and paired. Pairing with files of different
// runs could give wrong lists without any error, so the comparisons must stay ahead of it.
int olappair(int argc, char** argv) {
  PairSettings s;
  const OptionTable table = parseWords(s, optionTable, argc, argv);
  // Either source is enough. With both, the reads come from the packed file and the read file
  // serves to confirm that it is the one packed.
  requireGiven(s.read || s.packed, "-read (the read file)");
  requireGiven(s.plan, "-plan (countplan's plan)");
  requireGiven(s.skipped, "-skipped (countplan's skipped k-mers)");
  requireGiven(table.given("-partition"), "-partition (the partition paired)");
  requireGiven(table.given("-partitions"), "-partitions (the partitions of the table)");
  // An -e of 0 is a valid request for overlaps without mismatches, so its value cannot show that
  // the word is absent; the table can, and K and h are asked for in the same way.
  for (const char* word : {"-K", "-h", "-e"}) requireGiven(table.given(word), std::string(word));
  requireGiven(s.fpre, "-fpre (the output name prefix)");
  requireGiven(s.fsuf, "-fsuf (the output name suffix)");
  // Partitions count from 0: with -partitions 8, 7 is the last and 8 is refused. The table lets no
  // P below 1 through, so P - 1 in the message cannot wrap around.
  if (s.partition >= s.partitions)
    throw UsageError("-partition " + std::to_string(s.partition) + " is no partition of " +
                     std::to_string(s.partitions) + " (0 to " + std::to_string(s.partitions - 1) + ")");
  const ShardPlan plan = readPlanFile(s.plan);
  // Not const, unlike the plan, because its k-mers are moved into the job below.
  SkippedKmers skipped = readSkippedKmers(s.skipped);
  // The reads from the read file, or from its packed file.
  std::optional<MMAPReads> reads;
  // Exactly one of reads and file gets filled. They are optionals declared out here because the
  // chosen one is built in a branch but has to live until pairPartition returns.
  std::optional<PackedFile> file;
  if (s.packed) {
    file = readPackedFile(s.packed, s.threads);
    if (s.read) checkPackedFileOf(*file, s.read);
  } else {
    reads.emplace(s.read);
  }
  // From here the checks use this count and name, whichever source is in use, so their messages
  // name the file that was really read.
  const uint64_t nRead = file ? file->header.reads : reads->nRead;
  const std::string readsName = file ? file->path : reads->path();
  // The read counts are compared ahead of the digest, since for a plain read file the digest still
  // has to be computed.
  if (plan.reads != nRead)
    throw Failure(std::string(s.plan) + ": a plan of " + std::to_string(plan.reads) + " reads, " + readsName +
                  " holds " + std::to_string(nRead));
  // A packed file carries the digest in its header. The conditional evaluates one side only, so
  // reads is not dereferenced when it is empty.
  if (skipped.readsDigest != (file ? file->header.readsDigest : readFileDigest(*reads, s.threads)))
    throw Failure(std::string(s.skipped) + ": made from other reads than " + readsName);
  // K is between 1 and 32 by the option table, so the cast to unsigned changes nothing.
  if (skipped.reads != nRead || skipped.K != static_cast<uint32_t>(s.K) || skipped.partitions != s.partitions)
    throw Failure(std::string(s.skipped) + ": made for K " + std::to_string(skipped.K) + ", " +
                  std::to_string(skipped.reads) + " reads and " + std::to_string(skipped.partitions) +
                  " partitions, not K " + std::to_string(s.K) + ", " + std::to_string(nRead) + " reads and " +
                  std::to_string(s.partitions) + " partitions");
  // The plan is tied to the run by its read count and max_cov alone; digest, K and partitions are
  // compared through the skipped file. This check is what links the two files.
  if (skipped.maxCov != plan.max_cov)
    throw Failure(std::string(s.plan) + ": max_cov " + std::to_string(plan.max_cov) + ", but " + s.skipped +
                  " was made for max_cov " + std::to_string(skipped.maxCov) + ": a plan of another run");
  // A max_cov of 0 means that the coverage filter skips nothing. It is tested after the
  // comparisons, so that files that do not belong together are reported as a failure and not as
  // data for another road.
  if (plan.max_cov <= 0) throw Declined(std::string(s.plan) + ": no k-mer is skipped: the table files' road serves");
  PartitionPairing job;
  job.params.K = s.K;
  job.params.h = s.h;
  job.params.e = s.e;
  job.params.layout = s.wide ? ListLayout::Wide : ListLayout::Classic;
  job.max_cov = plan.max_cov;
  job.partition = s.partition;
  job.partitions = s.partitions;
  job.threads = s.threads;
  // skipped.kmers must not be read after this move; the checks above needed the other fields only.
  job.skipped = std::move(skipped.kmers);
  job.fpre = s.fpre;
  // One suffix per read range, its place in the vector being the range's number: -ranges 3 with
  // the suffix x gives x_range0, x_range1 and x_range2. olapmerge is then given the files of one
  // such number from all partitions.
  for (unsigned r = 0; r < s.ranges; ++r) job.fsufs.push_back(std::string(s.fsuf) + "_range" + std::to_string(r));
  job.told = [](const std::string& line) { std::fprintf(stderr, "olappair: %s\n", line.c_str()); };
  // Two overloads take the two kinds of reads; the packed one is also told the file's path.
  // s.skipped is the name of the skipped file, not the moved data, so it is still good to pass.
  if (file)
    pairPartition(*file->reads, file->path, job, s.skipped);
  else
    pairPartition(*reads, job, s.skipped);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The help is made from the same optionTable that olappair parses with, so a word added there
  // shows up in both.
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("olappair", usage.c_str(), argc, argv, olappair);
}
