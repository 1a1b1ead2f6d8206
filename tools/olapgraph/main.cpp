// olapgraph: the string graph of a neighbor list as GFA 1.0: contained reads
// out, transitive edges reduced, paths without branches merged into unitigs.
#include <cstdio>
#include <memory>
#include <string>

#include "base/text_out.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "graph/string_graph_run.h"
#include "graph_options.h"

namespace {

const char kUsageHead[] =
    "usage: olapgraph -input LIST -read READS [-names NAMES] [-revcomp 0|1] [-o OUT|-]\n"
    "                 [-contained FILE] [-fuzz N] [-short X] [-tips 0|1] [-tip_reads N]\n"
    "                 [-bubbles 0|1] [-bubble_bases N] [-isolated 0|1] [-threads N]\n"
    "                 [-gzip 0|1]\n"
    "\n"
    "Builds the string graph of the reads from their neighbor list and writes it\n"
    "as GFA 1.0, on standard output or in OUT (which appears only when complete).\n"
    "\n";

// Where the text speaks of lengths within -fuzz bases: at the default of 10, an edge a -> c of 50
// bases goes when a -> b -> c has 58 and stays when that path has 61.
const char kUsageTail[] =
    "\n"
    "The graph: each read once, its two strands its two orientations (with\n"
    "-revcomp the complement reads N + i are read i's other strand). Reads whose\n"
    "every base lies inside a neighbor are contained: left out (and named in\n"
    "-contained FILE); of two reads of equal length overlapping end to end the\n"
    "one with the larger read id counts as contained. Every other overlap joins\n"
    "the end of one read to the start of the other (a bidirected edge between\n"
    "read ends); an overlap the list holds on one read's side only is left out,\n"
    "so that each edge reads alike from both strands. Transitive edges are\n"
    "removed (Myers 2005): a -> c goes when a -> b -> c spells the same bases,\n"
    "its length within -fuzz bases of a -> c's. Tips (dead ends of at most\n"
    "-tip_reads reads leading into a read other edges lead into too) and simple\n"
    "bubbles (two branches without forks between the same two reads, each of at\n"
    "most -bubble_bases bases) are counted, and removed with -tips 1 and\n"
    "-bubbles 1 (the branch of fewer reads goes), a few rounds until none is left.\n"
    "-short X drops, after the reduction, an edge whose overlap is below X times\n"
    "the longest at the same read end (off by default; 0.8 on the bench). Reads\n"
    "left without any edge are left out and counted (-isolated 1 keeps each as a\n"
    "unitig of its own). Paths without branches are merged into unitigs.\n"
    "\n"
    "GFA: the header H VN:Z:1.0; per unitig, longest first, an S line: its name\n"
    "utg1, utg2, ..., its bases (at each place the base most of its reads have\n"
    "there: a read error does not stay in the unitig), LN:i:<bases>,\n"
    "RC:i:<reads> and rd:Z: the read path, <read><strand> joined by commas (the\n"
    "reads' names, or ids without -names; strand + or -); per link between two\n"
    "unitigs' ends an L line with the reads' overlap as <overlap>M. OUT ending in\n"
    ".gz (or -gzip 1) is written gzip-compressed in BGZF members.\n"
    "\n"
    "Standard error gets the summary: reads and contained reads; edges, those\n"
    "listed on one side only, and edges after the reduction; tips and bubbles\n"
    "found and removed; unitigs, links, total bases, N50 and the longest.\n"
    "\n"
    "The whole list is read and checked, as olapdump does: a record cut off, a\n"
    "read or neighbor id that is no read of READS, an offset that leaves no\n"
    "overlap, a names file of another read count or a pack record of another\n"
    "read file stops the run with a line naming the file, and exit status 1;\n"
    "OUT is not left behind.\n";

// The command is parsed and the run constructed before either output is, so an exception from
// those two steps leaves no TextOut made. Failures leave by exception; the one return is the
// success at the end.
int olapgraph(int argc, char** argv) {
  const GraphCommand command = parseGraphCommand(argc, argv);
  StringGraphRun run(command.request);
  // Both arms yield a TextOut, so the chosen one becomes out itself. The request's thread count
  // serves the compression as well; a null command.out is passed on as it is and stands for
  // standard output.
  TextOut out = command.gzip ? TextOut(command.out, TextOut::Gzip{command.request.threads}) : TextOut(command.out);
  std::unique_ptr<TextOut> contained;
  if (command.contained) {
    // The word is compared as a std::string because == on two char pointers would compare
    // addresses. The test for null comes first, as a string must not be made from a null pointer.
    // "-" then turns into the null that TextOut takes for standard output.
    const bool toStdout = std::string(command.contained) == "-";
    contained = std::make_unique<TextOut>(toStdout ? nullptr : command.contained);
  }
  // The names' output is lent as a raw pointer, null without -contained; the unique_ptr here keeps
  // ownership, so both outputs are still alive to be finished below.
  const StringGraphSummary summary = run.write(out, contained.get());
  // The names are finished before the graph: if this throws, out.finish() is not reached, and the
  // GFA is not completed beside a failed list of names.
  if (contained) contained->finish();
  out.finish();
  // The summary follows both finishes, so a failure in either does not leave figures that read
  // like success. It goes to standard error because standard output may be carrying the GFA.
  const std::string text = summaryText(summary, "olapgraph: ");
  std::fputs(text.c_str(), stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The text needs a variable of its own: runProgram gets a bare pointer into it, which has to
  // stay valid until the program ends.
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("olapgraph", usage.c_str(), argc, argv, olapgraph);
}
