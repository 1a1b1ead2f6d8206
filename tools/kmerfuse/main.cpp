// kmerfuse: merges k-mer hash file pairs into one pair.
#include <string>

#include "base/failure.h"
#include "base/output_file.h"
#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "kmers/kmer_hash_pair.h"
#include "kmers/kmer_merge.h"

namespace {

const char kUsageHead[] =
    "usage: kmerfuse -input HASH1 -input INDEX1 [-input HASH2 -input INDEX2 ...]\n"
    "                -fpre PREFIX -fsuf SUFFIX\n"
    "\n"
    "Merges k-mer hash file pairs (each a hash file followed by its index file)\n"
    "into one pair named PREFIX SUFFIX.hash and PREFIX SUFFIX.index (joined with\n"
    "nothing between). Equal k-mers at the heads of the inputs become one entry\n"
    "with the summed count and the records of each input in command-line order.\n"
    "\n";

const char kUsageTail[] = "\nThe other option words of the suite are accepted and ignored.\n";

// The help texts set here go into a copy of the suite's table, while parsed values still land in
// the fields of o, so o has to outlive the parsing.
OptionTable optionTable(Options& o) {
  OptionTable t = suiteOptionTable(o);
  t["-input"].shows("FILE", "an input file; given in pairs: hash file, then index file");
  t["-fpre"].shows("PREFIX", "first part of the output names");
  t["-fsuf"].shows("SUFFIX", "second part of the output names");
  return t;
}

int body(int argc, char** argv) {
  Options opt;
  // The function is passed rather than a finished table; main hands the same one to usageText, so
  // the words parsed and the words shown in the help cannot drift apart.
  parseWords(opt, optionTable, argc, argv);
  // Three values would leave the last hash file without its index file. Zero is even, so an empty
  // list passes this check.
  if (opt.inputFNames.size() % 2 != 0)
    throw UsageError("odd number of -input values (" + std::to_string(opt.inputFNames.size()) +
                     "): they are taken in pairs, hash file then index file");
  requireGiven(opt.fpre, "-fpre (the first part of the output names)");
  requireGiven(opt.fsuf, "-fsuf (the second part of the output names)");

  // Built before the output objects, so an exception from this constructor comes before either
  // output exists.
  KmerMerge merge(opt.inputFNames);
  // Both outputs go to temporary names; an output named like an input thus
  // replaces it only after the merge, and a failed run leaves neither.
  OutputFile fout(outputName(opt.fpre, "", opt.fsuf, ".hash"));
  // With -fpre out/ and -fsuf x the two names are out/x.hash and out/x.index.
  OutputFile findexout(outputName(opt.fpre, "", opt.fsuf, ".index"), OutputFile::Writes::WithOverwrite);
  KmerPairWriter out(fout, findexout);
  merge.run(out);
  // Reached only when the merge has returned; an exception from run skips it.
  commitKmerPair(fout, findexout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("kmerfuse", usage.c_str(), argc, argv, body);
}
