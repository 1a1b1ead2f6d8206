// olapfuse: merges neighbor list files read by read over one range of read ids.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/range_warnings.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "lists/list_merge.h"
#include "lists/neighbor_list_writer.h"
#include "lists/neighbor_set_loader.h"
#include "reads/mmap_reads.h"

namespace {

const char kUsageHead[] =
    "usage: olapfuse -read READS -fpre PREFIX -fsuf SUFFIX [-input LIST]... [-st FIRST] [-ed END]\n"
    "\n"
    "Merges neighbor list files read by read for the read ids FIRST up to, not\n"
    "including, END, and writes PREFIXneighbors_SUFFIX.list.\n"
    "\n";

// In numbers: an earlier file has 2 mismatches in 100 bases, 2%. A later file with 1 in 80 at
// another offset, 1.25%, replaces it; one with 2 in 100 does not, as the rate must be strictly
// lower.
const char kUsageTail[] =
    "\n"
    "A neighbor found in several files keeps the earliest file's alignment,\n"
    "unless a later file has it at another offset with a strictly lower\n"
    "mismatch rate.\n"
    "\n"
    "Every entry read for the range is checked against the read file, as olapdump\n"
    "checks it: an offset that leaves no overlap of the two reads, or a mismatch\n"
    "count of -1, below 0 or above the overlap, is a malformed list and stops the\n"
    "run with one line naming the file, the read and the neighbor.\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

OptionTable optionTable(Options& o) {
  OptionTable t = suiteOptionTable(o);
  t["-read"].shows("READS", "the read file the lists were made from (read lengths)");
  t["-input"].shows("LIST", "a neighbor list file; repeat for each, earlier files win ties; a file that cannot be opened is skipped with a warning");
  t["-st"].shows("FIRST", "first read id");
  t["-ed"].shows("END", "end of the range, not included; give it: the default merges no read");
  t["-fpre"].shows("PREFIX", "output name prefix");
  t["-fsuf"].shows("SUFFIX", "output name suffix");
  t.ordered("-st", "-ed");
  return t;
}

int olapfuse(int argc, char** argv) {
  Options opt;
  const OptionTable table = parseWords(opt, optionTable, argc, argv);
  requireGiven(opt.readFName, "-read (the read file)");
  requireGiven(opt.fpre, "-fpre (the output name prefix)");
  requireGiven(opt.fsuf, "-fsuf (the output name suffix)");
  // A missing -ed only brings a warning; the run goes on and still writes its output.
  if (!table.given("-ed"))
    std::fputs(defaultReadEndWarning("olapfuse", opt.read_st, opt.read_ed).c_str(), stderr);

  MMAPReads readfile(opt.readFName);
  // With 100 reads, -ed 100 is allowed because the end is excluded, and -ed 101 stops the run
  // before the output is created. An empty range such as -st 200 -ed 200 passes, since it touches
  // no read.
  if (opt.read_st < opt.read_ed && opt.read_ed > readfile.nRead)
    throw Failure(readfile.path() + ": read range -st " + std::to_string(opt.read_st) + " -ed " +
                  std::to_string(opt.read_ed) + " reaches past the " +
                  std::to_string(readfile.nRead) + " reads of the read file");

  // The output is written under a temporary name, so an input of the same
  // name is not truncated while it is still being read.
  NeighborSetDumper NSDumper(opt.fpre, opt.fsuf);

  // loaders owns the objects and inputs lends them to the merge in the same order. Each loader
  // sits behind its own pointer, so its address stays valid while the vector grows.
  std::vector<std::unique_ptr<NeighborSetLoader>> loaders;
  std::vector<NeighborSetLoader*> inputs;
  for (char* name : opt.inputFNames) {
    loaders.push_back(std::make_unique<NeighborSetLoader>(name, readfile.nRead));
    if (!loaders.back()->isOpen())
      std::fprintf(stderr, "olapfuse: warning: cannot open list file %s: %s; skipped\n", name,
                   std::strerror(loaders.back()->openError()));
    // A loader whose file did not open is added too, so inputs keeps one entry for each -input
    // word, in command-line order.
    inputs.push_back(loaders.back().get());
  }

  // The order of inputs carries meaning: it decides which file counts as the earliest when several
  // hold the same neighbor.
  mergeLists(readfile.lengths(), inputs, opt.read_st, opt.read_ed, NSDumper);
  // Destroys the loaders before the output is closed, as an input may bear the output's name. The
  // pointers in inputs dangle from here on.
  loaders.clear();
  // An exception from any step above skips this call.
  NSDumper.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("olapfuse", usage.c_str(), argc, argv, olapfuse);
}
