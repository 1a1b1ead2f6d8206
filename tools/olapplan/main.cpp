// olapplan: cuts a run into scan shards (hash-id ranges of about equal work)
// and merge ranges (read-id ranges), and chooses the coverage bound.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "kmers/count_histogram_file.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "plan/overlap_guarantee.h"
#include "plan/shard_plan.h"
#include "plan_options.h"
#include "reads/mmap_reads.h"

namespace {

const char kUsageHead[] =
    "olapplan: plans the scan shards and merge ranges of a run\n"
    "\n"
    "Usage: olapplan -input HASH -input INDEX [-input HASH -input INDEX ...]\n"
    "                -read READS [-shards S] [-merges M] [-max_cov N|auto]\n"
    "                [-threads N] [-histogram FILE]\n"
    "       olapplan -read READS     (prints only the line \"reads N\")\n"
    "\n";

// Some figures for the rules below: a max_cov of 30 skips k-mers from 90 occurrences on. An entry
// with 3 occurrences costs 3 * 3 + 1 = 10 in scan work, a skipped one 1. With K 20, an overlap
// with 2 mismatches is certain from 60 bases: its 58 matching bases lie in three runs, and three
// runs of at most 19 would hold only 57.
const char kUsageTail[] =
    "\n"
    "The plan goes to standard output, one item a line, fields separated by tabs:\n"
    "  kmers   N        entries of the index file (hash ids 0 to N - 1)\n"
    "  reads   N        reads in the read file\n"
    "  max_cov N        the value for olapscan -max_cov (0: no k-mer is skipped)\n"
    "  skipped_kmers N  k-mers the coverage filter skips (3*max_cov occurrences\n"
    "                   or more; 0 when max_cov is 0)\n"
    "  skipped_occurrences N   the occurrences of those k-mers\n"
    "  skipped_reads N  reads that occur in k-mers, but only in skipped ones: the\n"
    "                   scans find no neighbor for them\n"
    "  scan    ST ED    one olapscan run: -ihash_st ST -ihash_ed ED\n"
    "  merge   ST ED    one olapfuse run: -st ST -ed ED\n"
    "  list    ST ED    one read-range olapscan run: -list_st ST -list_ed ED, over\n"
    "                   the whole table (S of them, like the scan lines)\n"
    "in that order; lines starting with # are comments (the reason for an\n"
    "automatic max_cov). The scan lines cover [0, kmers) and the merge and list\n"
    "lines [0, reads) in consecutive ascending ranges, none empty: there are\n"
    "fewer than asked when there are fewer entries or reads, and no scan line\n"
    "when the index has no entry. As the merge and list ranges are consecutive,\n"
    "their lists joined in plan order are the list file of the whole run.\n"
    "\n"
    "A table may be given as several pairs (kmerbuild -hash_st/-hash_ed parts,\n"
    "in ascending hash order): -input HASH -input INDEX for each, in that order.\n"
    "They count as one table; as hash ids belong to one index file, such a plan\n"
    "has no scan lines.\n"
    "\n"
    "Scan work: testing the pairs of a k-mer's occurrences costs about count *\n"
    "count, nothing for the k-mers the coverage filter skips, plus 1 for every\n"
    "entry; each scan range ends where the running work comes nearest to its\n"
    "share of the total. Merge ranges hold equal numbers of reads.\n"
    "\n"
    "Automatic max_cov: in the histogram of the k-mers' occurrence counts, error\n"
    "k-mers make a spike at the lowest counts that falls to a valley; the genome's\n"
    "k-mers make a hill after it. The peak is the count with most k-mers on the\n"
    "hill of largest mass (count times k-mers) that stands a fifth above the\n"
    "valley before it, the k-mers of a count of 8 or more averaged over an eighth\n"
    "of the count either side (a lone high count makes no hill). When all but 1%\n"
    "of the k-mers have counts that are multiples of p (each read given p times,\n"
    "as a file given twice), the histogram is read in steps of p. The peak is\n"
    "trusted when its hill, from the valley to twice the peak, holds a fifth of\n"
    "the occurrences and a thousandth of the k-mers, and the k-mers of three times\n"
    "the peak or more hold at most half of the occurrences. max_cov is then the\n"
    "peak, so olapscan skips k-mers seen at three times the coverage or more:\n"
    "repeats. Otherwise the comment line says why no peak is trusted, and only\n"
    "what cannot be afforded is skipped: from the lowest count of 10000 or more\n"
    "whose pairs alone (count * count) cost more than the scan of every k-mer\n"
    "below it, max_cov being that count / 3; without such a count max_cov is 0.\n"
    "\n"
    "The index is read once, front to back; planning holds about one byte per\n"
    "index entry. When the coverage filter skips a k-mer, the hash file is read\n"
    "once too, front to back, to count the skipped reads (two bits per read).\n"
    "With -threads N and a table of several pairs, up to N pairs are read side by\n"
    "side, each walk holding its own two bits per read; the plan is the same.\n"
    "The other option words of the suite are accepted and ignored.\n"
    "\n"
    "With -K, -h or -e (the scans' settings; olapscan's defaults for those not\n"
    "given) the plan ends with one more comment line, \"# guarantee: ...\": which\n"
    "overlaps the neighbor test is certain to find. Reads become neighbors only\n"
    "through a shared k-mer, so an overlap of L >= h bases with m mismatches\n"
    "(m <= e L) is certain to be found when it holds an error-free K-mer, which\n"
    "L >= K (m + 1) ensures (m + 1 runs of matches share L - m bases); the line\n"
    "gives the shortest such overlap and the most mismatches it may have, and\n"
    "the length from which every overlap the test passes is certain (none when\n"
    "e K >= 1). K-mers the coverage filter skips can lose more.\n";

// The text goes to standard output, all of it or a failure.
void print(const std::string& text) {
  // The flush belongs to the check: fwrite may do no more than fill the stream's buffer, so a full
  // disk can first show when the buffer is written out. An empty text passes, as 0 bytes are asked
  // for and 0 written.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw Failure("standard output: write failed");
}

// Serves two uses. A read file without -input gets its read count and returns early; otherwise the
// k-mer counts and the read count go into makeRunPlan, whose result is printed as the last step.
// Nothing reaches standard output before that, so a failure on the way leaves no partial plan for
// a script to take up.
int run(int argc, char** argv) {
  PlanOptions plan;
  const OptionTable table = parseWords(plan, optionTable, argc, argv);
  // A reference into plan, not a copy: it sees what parseWords stored and is valid as long as plan
  // is.
  const Options& opt = plan.suite;
  // A read file alone: its read count, for scripts that cut read ranges.
  if (opt.inputFNames.empty() && opt.readFName) {
    // Neither the table nor a plan is needed here. When no -input and no -read is given, the
    // condition fails and the missing -input is reported below.
    const MMAPReads reads(opt.readFName);
    std::string line = "reads\t" + std::to_string(reads.nRead) + "\n";
    // This is the one place where run looks at -longest; with -input given the word changes
    // nothing. For 1000 reads of up to 150 bases the output is "reads", a tab and 1000, then
    // "longest", a tab and 150.
    if (plan.longest) line += "longest\t" + std::to_string(reads.longestLength()) + "\n";
    print(line);
    return 0;
  }
  // No file or a single one stops here, with a message that names both files wanted; three, five
  // and so on are caught by the next check.
  requireGiven(opt.inputFNames.size() >= 2, "-input (the hash file, then the index file)");
  if (opt.inputFNames.size() % 2 != 0)
    throw UsageError("-input: " + std::to_string(opt.inputFNames.size()) +
                     " files given; a table is hash file and index file pairs");
  requireGiven(opt.readFName, "-read (the read file)");

  std::vector<KmerTableFiles> tables;
  // Takes the names two at a time in the order given: four names make the pairs 0 and 1, then 2
  // and 3. The order counts, as the parts have to follow each other in ascending hash order and
  // nothing here sorts them.
  for (size_t i = 0; i + 1 < opt.inputFNames.size(); i += 2)
    tables.push_back({opt.inputFNames[i], opt.inputFNames[i + 1]});
  const KmerCounts counts = readKmerCounts(tables, opt.threads);
  // Planning takes just the number of reads from this file.
  MMAPReads reads(opt.readFName);
  // Made before the work, so that a histogram that cannot be written costs none.
  std::optional<OutputFile> histogram;
  if (plan.histogram) histogram.emplace(plan.histogram);
  // plan.max_cov goes in as parsed, with -1 still standing for automatic; the bound chosen and the
  // histogram come back in made.
  const ShardPlan made = makeRunPlan(tables, counts, reads.nRead, plan.max_cov, plan.shards, plan.merges, opt.threads);
  // The guarantee is appended to this text, not printed apart, so it ends the plan and goes out in
  // the same write. Settings among -K, -h and -e that were not given count with the defaults held
  // in opt.
  std::string text = formatPlan(made);
  // Only on request, so that the plan of a run that names no scan settings
  // stays the one olaprun and the workflow write.
  if (table.given("-K") || table.given("-h") || table.given("-e"))
    text.append("# guarantee: ").append(describeGuarantee(overlapGuarantee(opt.K, opt.h, opt.e))).append("\n");
  if (histogram) {
    const std::string bins = formatCountHistogram(made.histogram);
    // The histogram is committed before the plan is printed: when it cannot be written, no plan
    // appears either. The other way round does not hold, as a failed print leaves the histogram in
    // place.
    histogram->write(bins.data(), bins.size());
    histogram->commit();
  }
  print(text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Kept in a variable because runProgram takes a pointer into the text.
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("olapplan", usage.c_str(), argc, argv, run);
}
