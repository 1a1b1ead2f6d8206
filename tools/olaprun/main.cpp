// olaprun: one command from FASTA/FASTQ files to the neighbor list file of
// all reads, its PAF and a summary. It runs the suite's programs, found
// beside its own executable, as separate processes, several side by side.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/olapkit_version.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "file_limit.h"
#include "left_folders.h"
#include "pipeline.h"
#include "program_folder.h"
#include "result_places.h"
#include "run/run_progress.h"
#include "run_options.h"
#include "stop_signals.h"

namespace {

// The text before the option list; main joins it, optionTable and kUsageTail into what --help
// shows. The synopsis here is typed by hand and not derived from the table, so an option added to
// the table has to be added here as well. The empty line at the end keeps the synopsis apart from
// what follows.
const char kUsageHead[] =
    "olaprun: finds the overlapping reads of FASTA/FASTQ files in one command\n"
    "\n"
    "Usage: olaprun -input FILE [-input FILE ...] -fpre PREFIX [-fsuf SUFFIX]\n"
    "               [-K N] [-h N] [-e X] [-max_cov auto|N] [-revcomp 0|1]\n"
    "               [-pairs both|once] [-paf FILE|-] [-gfa FILE|-] [-j N]\n"
    "               [-parts N] [-shards N] [-memory SIZE] [-keep 1] [-wide 0|1|auto]\n"
    "               [-report FILE.html] [-mates auto|0|1]\n"
    "\n";

// The text after the option list, starting with an empty line to set it off. It states conditions
// that the pipeline tests in code, so the two must change together: "two or more threads", "up to
// 32 bases", "not 0" and "one scan of all reads" are the early returns of Pipeline::scanInMemory
// (j < 2, K > 32, max_cov == 0, shards > 1).
const char kUsageTail[] =
    "\n"
    "Reads come from both strands, so by default each read is also overlapped as\n"
    "its reverse complement (-revcomp 1, readpack -revcomp 1); -revcomp 0 takes\n"
    "the reads as given, forward only (about half the overlaps of real data).\n"
    "\n"
    "Paired-end reads: give the two mate files as two -input (reads_1.fq, then\n"
    "reads_2.fq), or one file of mates one after the other. readpack takes them\n"
    "for mates by their names (-mates) and names a pair named alike NAME/1 and\n"
    "NAME/2; the reads under those names go to PREFIX + SUFFIX + \".reads.fq.gz\",\n"
    "for tools that read them with the PAF (racon -f READS PAF READS), and the\n"
    "report names it. A PAF line between the two mates of one fragment ends in\n"
    "mt:i:1 and the summary counts them.\n"
    "\n"
    "Steps: readpack; then, on two or more threads (-j) with k-mers of up to 32\n"
    "bases, a coverage bound (-max_cov auto or N, not 0) and one scan of all\n"
    "reads (the default), olaprun builds the k-mer table of all reads in memory\n"
    "on the j threads, plans from its counts as olapplan would (max_cov, the\n"
    "k-mers and reads it skips) and takes the pairs read by read, with no table\n"
    "files at all; a table larger than its share of -memory is built and paired\n"
    "in hash partitions that fit, one after another, each alignment tested in the\n"
    "partition of the first k-mer its two reads share, and the partitions'\n"
    "entries merged read by read (the same list; a line says how many).\n"
    "Otherwise, or when that way cannot be sure of the table files' result (a\n"
    "read reaching the cap, an alignment no list entry holds, records past four\n"
    "bytes; a line says which and the run goes on): kmerbuild of each part of the\n"
    "k-mer table (parts are ranges of k-mer hash values, each built from all\n"
    "reads), side by side; the plan of olapplan (max_cov, read ranges\n"
    "of equal size); one olapscan per read range (-list_st/-list_ed), up to j at\n"
    "once, each walking the whole table but keeping and writing only the\n"
    "neighbors of its own reads, the j threads shared among the scans running\n"
    "at once (olapscan -threads); one range of all reads unless -shards or the\n"
    "free memory asks for more; the scans' lists joined in read order (one\n"
    "scan's list is taken as it is). Last, olapdump -format summary of the list\n"
    "and, side by side, olapdump -format paf of it in j threads. The list equals\n"
    "one olapscan over the k-mer table of all reads (kmerbuild of all reads,\n"
    "max_cov of the plan), byte for byte, unless a read reaches the cap of 1000\n"
    "neighbors: then each read is capped on its own (its list keeps the\n"
    "neighbors found first, whichever other reads are full) and a warning line\n"
    "says how many reads reached the cap. Either way the result is the same for\n"
    "every -j, -parts and -shards. The programs are taken from olaprun's own\n"
    "folder, never from PATH.\n"
    "\n"
    "Intermediate files go to a work folder PREFIX + \"olaprun-work.XXXXXX\",\n"
    "removed at the end unless -keep 1; each intermediate is deleted once used.\n"
    "It holds the reads (a little more than the FASTQ's bases) and their names\n"
    "(while readpack runs, its scratch files of both once more, which have no\n"
    "name), and, when the table goes to files, the k-mer table (about 8 bytes\n"
    "per k-mer occurrence plus 25 bytes per distinct k-mer) and the scans'\n"
    "lists; its peak, all of these counted, is printed last. The results are\n"
    "written beside their final names, under names holding the work folder's\n"
    "(\"overlaps.olaprun-work.XXXXXX.paf\"), and renamed at the end. The table in\n"
    "memory takes about 5.3 bytes per k-mer occurrence and the reads packed two\n"
    "bits a base (0.4 of a 100-base read file). Each scan of table files holds\n"
    "every read packed the same way and the neighbor lists of its own reads\n"
    "only; olaprun estimates that memory from the coverage and runs only as\n"
    "many programs at once as fit into 80% of the available memory: the\n"
    "machine's, or what the memory limit of its control group (a Slurm job's,\n"
    "a container's; cgroup v1 or v2, and every group above it) leaves when that\n"
    "is less. How many run at once never changes the results.\n"
    "Progress goes to standard error, one line per finished program; during the\n"
    "scans one line every few seconds with the k-mers walked by all shards; the\n"
    "programs' warnings as they come (not readpack's about reads longer than\n"
    "a classic list records, unless -wide 0: olaprun writes wide lists then).\n"
    "What the list leaves out is said after the\n"
    "plan (reads whose every k-mer the coverage filter skips get no neighbor)\n"
    "and after the scans (overlapping pairs not stored: offset or mismatch count\n"
    "beyond the list format), and again in the summary. At the end the result\n"
    "names and the summary go to standard output (before the results are moved\n"
    "into place: a report that cannot be written fails the run). With -paf -\n"
    "the PAF streams to standard output once the scans are done, and the report\n"
    "goes to standard error, so that standard output holds nothing but PAF; the\n"
    "list file and the summary still appear only when the run completes (a\n"
    "failure after the PAF began leaves what was sent). When the PAF's reader\n"
    "goes away before its end (olaprun -paf - | head), olaprun says \"standard\n"
    "output was closed\", stops and ends with status 1, as other failures.\n"
    "With -gfa FILE, after the dump olapgraph builds the string graph of the\n"
    "list (see olapgraph --help) into FILE, a result like the others; -gfa -\n"
    "sends it to standard output (not with -paf - as well).\n"
    "\n"
    "When a program fails, the others are stopped, its step, command and\n"
    "message are reported, the work folder is removed and no result appears;\n"
    "the same on SIGINT, SIGTERM or SIGHUP, and when standard output or error\n"
    "cannot be written (a closed pipe). A signal that comes once the report is\n"
    "being written stops nothing: the results are moved into place and olaprun\n"
    "ends with status 0. The results appear together, only when every step\n"
    "succeeded. The programs end with olaprun even when it is\n"
    "killed outright (kill -9); its work folder then stays behind, and the next\n"
    "olaprun with the same PREFIX removes it and the drafts of results beside it\n"
    "(not a -paf FILE's in another folder), saying so (a folder of PREFIX that\n"
    "it cannot prove abandoned, one kept with -keep 1 say, is only named, with\n"
    "the command that removes it).\n"
    "\n"
    "Each scan maps the table's parts: olaprun raises its limit on open files to\n"
    "the hard limit (ulimit -Hn) and, when -parts, -shards or -j still need\n"
    "more, refuses the run before any work.\n"
    "\n"
    "Option words are this program's own: any other word is refused. A word\n"
    "missing or out of place prints what is wrong and a two-line usage;\n"
    "-version, like --version and -V, prints the version.\n";

// A usage error is about one word or two: this, not the whole usage.
const char kShortUsage[] =
    "Usage: olaprun -input FILE [-input FILE ...] -fpre PREFIX [options]\n"
    "See olaprun --help for the options and what they do.\n";

// Runs the whole command and returns its exit status. The steps go from cheap checks to real work:
// settings, file limit, program folder and result names are settled before the Pipeline, and with
// it the work folder, exists. Stopped is the one exception handled here; any other passes through
// to runProgram, which called this function.
int body(int argc, char** argv) {
  // First, so that a stop request is never lost.
  StopSignals signals;
  // The signals object stays outside the try block because the handler runs after the block's
  // locals are destroyed. By the time the stop message is printed, the Pipeline is gone and its
  // Drafts destructor has unlinked the drafts still listed, while the signals object lives on
  // until body returns.
  try {
    RunSettings settings = parseSettings(argc, argv);
    // A shards value of 0 means that the user chose none: Pipeline::plan then asks shardsFor,
    // which needs the read count and cannot be answered yet. The max counts at least one scan, so
    // 0 becomes 1 and 6 stays 6. Doing this here refuses an impossible run before any program has
    // started.
    ensureOpenFileLimit({settings.parts, std::max(settings.shards, 1u), settings.j});
    // Kept in a named variable, so the string outlives the Pipeline that is given it.
    const std::string bin = programFolder();
    // Must come before the Pipeline is built: its constructor reads fpre and keep at once and
    // hands the settings on to its stages, so they have to be final by then.
    settleResults(settings);
    // First, so that a kept log of the progress says which suite made it.
    RunProgress::line(std::string("olapkit ") + kOlapkitVersion);
    // Has to run before the Pipeline below sets up a work folder under the same prefix; otherwise
    // this run's own folder would be among those found.
    reportLeftWorkFolders(settings.fpre);
    // The Pipeline is a temporary, so its destructors have run before commit() is reached. After
    // success, publish() has emptied the list of drafts and nothing is unlinked; after an
    // exception, the drafts still listed are. Inside run() the settings pick the road: -j 8 with K
    // 21 and no -shards tries the table in memory, adding -shards 4 without -parts tries four hash
    // partitions, and -j 1 without -shards goes straight to table files. A road that declines
    // falls through to the next.
    Pipeline(settings, bin, signals).run();
    // The results are in place: a stop request that came after the last
    // look for one (before the report) no longer makes this a failure.
    signals.commit();
    return 0;
  } catch (const Stopped& stop) {
    std::fprintf(stderr, "olaprun: %s; workers stopped, no result written\n", stop.what());
    // A process ended by a signal does not flush its stdio buffers, so the message is pushed out
    // before endBySignal is called.
    std::fflush(stderr);
    // Passes on which signal stopped the run, so that this ending can be told from an ordinary
    // failure, which gives status 1.
    return endBySignal(stop.sig);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Held in a variable because runProgram receives a bare pointer into it, which must stay valid
  // for the whole call, body included.
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  ProgramFrame frame;
  frame.shortUsage = kShortUsage;
  // Options here are words with a single dash, so -version is accepted too, as the end of the
  // usage text promises.
  frame.singleDashVersion = true;
  // What body returns comes back through runProgram and becomes the exit status.
  return runProgram("olaprun", usage.c_str(), frame, argc, argv, body);
}
