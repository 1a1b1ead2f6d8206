// olapmerge: the merge job of the cluster road: the partition jobs' list
// files of one read range merged into the range's final list.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "lists/list_merge.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_writer.h"
#include "lists/neighbor_set_loader.h"
#include "reads/mmap_reads.h"

namespace {

const char kUsageHead[] =
    "usage: olapmerge -read READS -st FIRST -ed END -input LIST... -fpre PREFIX -fsuf SUFFIX\n"
    "\n"
    "Merges the list files of the read range [FIRST, END) that olappair wrote,\n"
    "one -input per partition in partition order, read by read into\n"
    "PREFIXneighbors_SUFFIX.list: the range's part of the list of all reads.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "A neighbor found in several files keeps the earliest file's alignment,\n"
    "unless a later file has it at another offset with a strictly lower\n"
    "mismatch rate (as olapfuse merges). The list is wide when a file is.\n"
    "Every file must open; every entry is checked against the read file.\n"
    "\n"
    "Exit status 3, with one line naming the read, when a read's list would hold\n"
    "more than 1000 neighbors: such a read's list is the table walk's, which\n"
    "the table files' road makes. Status 1 for any other failure.\n";

// A null pointer or an empty vector here means that the word was not given. For st and ed the
// default 0 is also a valid value, so olapmerge asks the table about those two instead.
struct MergeSettings {
  char* read = nullptr;
  std::vector<std::string> inputs;
  unsigned st = 0, ed = 0;
  char* fpre = nullptr;
  char* fsuf = nullptr;
};

// The table is handed the addresses of fields of s, so s has to outlive the parsing.
OptionTable optionTable(MergeSettings& s) {
  OptionTable t;
  t.text("-read", &s.read).shows("READS", "the read file");
  t.texts("-input", &s.inputs).shows("LIST", "a partition's list file of the range; one for each, in order");
  t.whole("-st", &s.st, 0, UINT32_MAX).shows("FIRST", "first read id of the range");
  t.whole("-ed", &s.ed, 0, UINT32_MAX).shows("END", "end of the range, not included");
  t.text("-fpre", &s.fpre).shows("PREFIX", "output name prefix");
  t.text("-fsuf", &s.fsuf).shows("SUFFIX", "output name suffix");
  // The two ends are tied to each other here; the read count is not known yet, so olapmerge holds
  // END against the read file itself.
  t.ordered("-st", "-ed");
  return t;
}

int olapmerge(int argc, char** argv) {
  MergeSettings s;
  const OptionTable table = parseWords(s, optionTable, argc, argv);
  requireGiven(s.read, "-read (the read file)");
  requireGiven(!s.inputs.empty(), "-input (the partitions' list files)");
  requireGiven(table.given("-st"), "-st (the first read of the range)");
  requireGiven(table.given("-ed"), "-ed (the end of the range)");
  requireGiven(s.fpre, "-fpre (the output name prefix)");
  requireGiven(s.fsuf, "-fsuf (the output name suffix)");
  const MMAPReads reads(s.read);
  // END is not included in the range, so it may equal the read count: with 100 reads, -ed 100
  // passes and -ed 101 fails. FIRST needs no check of its own, being ordered against END by the
  // table.
  if (s.ed > reads.nRead)
    throw Failure(reads.path() + ": read range -st " + std::to_string(s.st) + " -ed " + std::to_string(s.ed) +
                  " reaches past the " + std::to_string(reads.nRead) + " reads of the read file");
  // loaders owns the open files and inputs lends them to the merge in the same order, that of the
  // -input words, which decides whose alignment counts as the earliest. The unique_ptrs keep the
  // loaders' addresses fixed while the vector grows.
  std::vector<std::unique_ptr<NeighborSetLoader>> loaders;
  std::vector<NeighborSetLoader*> inputs;
  for (const std::string& name : s.inputs) {
    loaders.push_back(std::make_unique<NeighborSetLoader>(name.c_str(), reads.nRead));
    // The files are all opened before the output is made, so a list that cannot be opened stops
    // the run with no output begun.
    if (!loaders.back()->isOpen())
      throw Failure(name + ": cannot open the list file: " + std::strerror(loaders.back()->openError()));
    inputs.push_back(loaders.back().get());
  }
  NeighborSetDumper out(s.fpre, s.fsuf);
  uint32_t over = 0;
  // A false return is no fault of the input: over then holds the read whose list grew too long,
  // and Declined rather than Failure tells the caller to take the other road. The throw skips
  // out.close().
  if (!mergeListsCapped(reads.lengths(), inputs, s.st, s.ed, out, kMaxNeighbors, over))
    throw Declined("read " + std::to_string(over) + " reached the cap of " + std::to_string(kMaxNeighbors) +
                   " neighbors: its list is the table walk's, which the table files' road makes");
  // This destroys the loaders before the output is closed; the pointers in inputs dangle from here
  // on and must not be used.
  loaders.clear();
  out.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("olapmerge", usage.c_str(), argc, argv, olapmerge);
}
