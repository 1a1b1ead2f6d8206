// kmerbuild: the k-mer hash file pair of a range of reads of a read file.
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "kmers/hash_partitions.h"
#include "kmers/kmer_hash_pair.h"
#include "kmers/kmer_table_build.h"
#include "reads/mmap_reads.h"

namespace {

const char kUsageHead[] =
    "kmerbuild: builds the k-mer hash file pair of a range of reads\n"
    "\n"
    "Usage: kmerbuild -read READFILE -K LENGTH -fpre PREFIX [-fsuf SUFFIX]\n"
    "                 [-st FIRST] [-ed END] [-hash_st LOW] [-hash_ed HIGH]\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "Every k-mer of every read of the range goes into the pair with its (read id,\n"
    "position) occurrences: index entries ascending by hash, then by text, each\n"
    "k-mer's records ascending by read id, then position. K-mers holding a byte\n"
    "other than A, C, G, T (N, for instance) are left out; reads shorter than K\n"
    "give none. Memory grows with the range (about 16 bytes per k-mer occurrence):\n"
    "build a large data set as several ranges and merge the pairs with kmerfuse.\n"
    "Or keep only the k-mers whose hash lies in [-hash_st, -hash_ed): the pairs of\n"
    "consecutive hash ranges, walked in order, are the table of all reads, and\n"
    "memory grows with the k-mers kept (about 16 bytes per kept occurrence), so a\n"
    "partition needs its share only.\n"
    "Both files appear only when both are complete.\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

// The suite's words with kmerbuild's own: the range of hash values kept.
struct Settings {
  Options opt;
  // The range is half open, and its defaults cover the whole hash space. The fields are 64 bits
  // wide because the end, 4294967296, is one more than 32 bits hold.
  uint64_t hashSt = 0;
  uint64_t hashEd = kHashSpaceEnd;
};

// Starts from the words shared by the suite and only gives new help text to those used here;
// -hash_st and -hash_ed are added on top.
OptionTable optionTable(Settings& s) {
  Options& o = s.opt;
  OptionTable t = suiteOptionTable(o);
  t["-read"].shows("READFILE", "the read file (as readpack writes it)");
  t["-K"].shows("LENGTH", "k-mer length, at least 1; up to 32 takes the fast path, longer k-mers a slower one");
  t["-st"].shows("FIRST", "first read id of the range");
  t["-ed"].shows("END", "read id just past the range; 0 or absent means the end of the read file");
  t["-fpre"].shows("PREFIX", "names the outputs PREFIX + SUFFIX + \".hash\" and PREFIX + SUFFIX + \".index\"");
  t["-fsuf"].shows("SUFFIX", "the second part of the output names; may be left out");
  t.whole("-hash_st", &s.hashSt, 0, static_cast<int64_t>(kHashSpaceEnd))
      .shows("LOW", "lowest k-mer hash value kept");
  t.whole("-hash_ed", &s.hashEd, 0, static_cast<int64_t>(kHashSpaceEnd))
      .shows("HIGH", "hash value just past those kept, at most 4294967296");
  // Refuses, for example, -hash_st 7 with -hash_ed 2. The pair -st and -ed cannot be checked this
  // way, since an -ed of 0 means an open end; run checks it with requireOpenEndedRange.
  t.ordered("-hash_st", "-hash_ed");
  return t;
}

int run(int argc, char** argv) {
  Settings settings;
  parseWords(settings, optionTable, argc, argv);
  const Options& opt = settings.opt;
  // Before the read file is opened: a given end before the start.
  requireOpenEndedRange("-st", opt.read_st, "-ed", opt.read_ed);
  requireGiven(opt.readFName, "-read (the read file)");
  requireGiven(opt.fpre, "-fpre (the prefix of the output names)");

  MMAPReads reads(opt.readFName);
  // Exactly 2^32 reads still pass, because their ids run from 0 to 2^32 - 1.
  if (reads.nRead > (uint64_t{1} << 32))
    throw Failure(reads.path() + ": holds " + std::to_string(reads.nRead) +
                  " reads, more than 32-bit read ids can number");
  const uint64_t st = opt.read_st;
  // From here on ed is the real end: an open end becomes the number of reads.
  const uint64_t ed = opt.read_ed == 0 ? reads.nRead : opt.read_ed;
  if (ed > reads.nRead)
    throw Failure(reads.path() + ": holds " + std::to_string(reads.nRead) +
                  " reads, so -ed " + std::to_string(ed) + " lies beyond its end");
  // Catches what the check before opening could not: with -st 10, no -ed and 8 reads, ed becomes
  // 8. Without it ed - st would wrap round in the reserve below. A start equal to the end passes
  // and gives an empty range.
  if (st > ed)
    throw UsageError("-st " + std::to_string(st) + " lies after the end of the range (" +
                     std::to_string(ed) + ")");

  // The outputs are made only after the range has been checked, so a refused range does not get
  // this far.
  OutputFile hashOut(outputName(opt.fpre, "", opt.fsuf, ".hash"));
  // Its header is filled in once the entries are counted.
  OutputFile indexOut(outputName(opt.fpre, "", opt.fsuf, ".index"), OutputFile::Writes::WithOverwrite);

  std::vector<DNASeq> range;
  range.reserve(ed - st);
  // The cast loses nothing, as ids stay below ed, which is at most 2^32.
  for (uint64_t id = st; id < ed; ++id) range.push_back(reads.view(static_cast<uint32_t>(id)));
  // The vector counts from 0 whatever the range, so the first id goes along: with -st 100,
  // range[0] is read 100 and its records must say so.
  writeKmerTable(range, static_cast<uint32_t>(st), opt.K, hashOut, indexOut, settings.hashSt,
                 settings.hashEd);

  // Reached only if writing the table threw nothing. The two files go in one call because neither
  // is of use without the other.
  commitKmerPair(hashOut, indexOut);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("kmerbuild", usage.c_str(), argc, argv, run);
}
