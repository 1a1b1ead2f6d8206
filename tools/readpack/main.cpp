// readpack: packs FASTA/FASTQ reads into a read file and a names file.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "fastx/fastq_copy.h"
#include "fastx/fastx_reader.h"
#include "fastx/read_pack.h"
#include "reads/names_file.h"
#include "reads/pack_record.h"
#include "reads/read_file_writer.h"

namespace {

const char kUsageHead[] =
    "readpack: packs FASTA/FASTQ reads into a read file for the olapkit programs\n"
    "\n"
    "Usage: readpack -input FILE [-input FILE ...] -fpre PREFIX [-fsuf SUFFIX]\n"
    "                [-revcomp 1] [-mates auto|0|1] [-mates_fastq FILE] [-threads N]\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "The read file holds the read count, an offset table and the reads' texts; read\n"
    "ids are the reads' numbers in it, from 0. The names file has one line per read\n"
    "in read id order: the header up to the first space or tab. With -revcomp it\n"
    "has 2N lines, line N + i + 1 repeating the name of read i for its complement.\n"
    "When reads share a name, readpack warns once with their count.\n"
    "\n"
    "Mates (paired-end reads, two reads of one fragment) are found by their names:\n"
    "two inputs of equal read counts whose reads are named alike record by record\n"
    "(the mate files reads_1.fq and reads_2.fq: Casava headers \"@X 1:N:0\" and\n"
    "\"@X 2:N:0\" both give \"X\"; or X/1 and X/2), or one input whose records 2i\n"
    "and 2i + 1 are (interleaved). Then a pair named alike is named X/1 and X/2\n"
    "in the names file, so that every read has a name of its own (racon refuses\n"
    "reads named alike; X/1 and X/2 is what minimap2 and samtools take for\n"
    "mates), a note says so, and the pack record says how the mates pair (a line\n"
    "\"mates halves\": read i with read M + i of the M pairs, one mate in each\n"
    "input; \"mates interleaved\": read 2i with 2i + 1), for olapdump to mark\n"
    "the overlaps between the two mates of a fragment. With -mates_fastq FILE the\n"
    "reads are also written as FASTQ under those names (no FILE for FASTA mates,\n"
    "which have no qualities, nor when the reads are no mates).\n"
    "\n"
    "The pack record (the read file's name + \".pack\") says how the reads were\n"
    "packed, in three lines: \"reads R\" and \"bytes B\" (the read file's count and\n"
    "size), and \"revcomp 0\" or \"revcomp 1\"; for mates a fourth, \"mates ...\".\n"
    "olapdump takes -revcomp and the mates from it.\n"
    "\n"
    "Bases are upper-cased; every other byte than A, C, G, T becomes N. FASTA\n"
    "records may span several lines (up to the next line starting with '>' or\n"
    "'@'); FASTQ records are four lines. Windows line ends are accepted, and a\n"
    "UTF-8 byte-order mark at the start of an input is skipped; lines ending in a\n"
    "CR alone (classic Mac OS) are refused.\n"
    "\n"
    "A malformed record (FASTQ sequence and quality of different lengths, a record\n"
    "starting with neither '>' nor '@', a record cut off by the end of the input,\n"
    "a FASTA header with no sequence at the end of an input), an input without\n"
    "records, or corrupt or cut gzip data stops the run with a message naming the\n"
    "input and the record number (counted from 1 in each input); no output is\n"
    "left behind.\n"
    "\n"
    "Classic neighbor lists store alignment offsets of at most 127 bases: with reads\n"
    "longer than 128 bases, readpack warns (its last line) how many there are and\n"
    "that they need wide lists, which olaprun and the workflow choose for them\n"
    "(olapscan and olaptune write them with -wide 1).\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

// The words readpack adds, beside the suite's common options. They are kept apart because the
// suite's table binds only to an Options.
struct PackOptions {
  Options suite;
  bool revcomp = false;
  // Three cases in one number: -1 looks for mates by name, 0 takes the reads as unpaired, 1 fails
  // the run when they are not mates.
  int mates = -1;  // auto
  // Empty means that no FASTQ copy was asked for.
  std::string matesFastq;
  unsigned threads = 1;
};

// Begins with the suite's table, so words meant for the other programs still parse. The text, flag
// and whole calls bind readpack's own words, while the entries reached by name in brackets only
// get their help text here.
OptionTable optionTable(PackOptions& o) {
  OptionTable t = suiteOptionTable(o.suite);
  t.flag("-revcomp", &o.revcomp);
  // The numbers accepted are 0 and 1; the word auto stores -1, which lies outside them and so
  // cannot be confused with either.
  t.whole("-mates", &o.mates, 0, 1)
      .orWord("auto", -1)
      .shows("auto|0|1",
             "mates: \"auto\" finds them by the reads' names (see below); 0: the reads are no mates, "
             "names stay as they are; 1: the reads must be mates, the run fails when they are not");
  t.text("-mates_fastq", &o.matesFastq)
      .shows("FILE",
             "with mates, also write the reads as FASTQ named as in the names file (gzip-compressed, BGZF, when "
             "FILE ends in .gz); otherwise no FILE appears");
  t.whole("-threads", &o.threads, 1, 4096).shows("N", "threads compressing a -mates_fastq FILE.gz");
  t["-input"].shows("FILE",
                    "a FASTA or FASTQ file, plain or gzip-compressed (told from the content, not "
                    "the name); \"-\" is standard input. Repeat it for several inputs: their reads "
                    "are numbered in the order given. Each input is read once, front to back, so a pipe "
                    "does as well as a file: -input <(bzcat reads.fq.bz2), a named pipe, /dev/stdin. "
                    "bzip2, xz and zstd data are refused by name.");
  t["-fpre"].shows("PREFIX",
                   "names the outputs PREFIX + \"reads\" + SUFFIX + \".bin\" (the read file) and "
                   "PREFIX + \"reads\" + SUFFIX + \".names\" (the names file), and beside the read "
                   "file its pack record (the read file's name + \".pack\"); -fpre out/ gives "
                   "out/reads.bin, out/reads.names and out/reads.bin.pack.");
  t["-fsuf"].shows("SUFFIX", "the suffix of the output names; may be left out.");
  t["-revcomp"].shows("0|1",
                      "also store the reverse complement of every read, so overlaps between "
                      "reads of opposite strands can be found: with N reads in the inputs, read "
                      "N + i is the reverse complement of read i (ids count from 0). 1, true, yes "
                      "or on turn it on; 0, false, no or off leave it off.");
  return t;
}

// Works in three stages: check the words and open all files, pack the reads into outputs that
// still have temporary names, then commit these one after another. A failure during the commits
// removes what already has its final name, so a run leaves either the whole set or none of it.
int run(int argc, char** argv) {
  PackOptions options;
  parseWords(options, optionTable, argc, argv);
  // The parsing above has already filled this part; the alias only shortens the names below.
  const Options& opt = options.suite;
  requireGiven(!opt.inputFNames.empty(), "-input (a FASTA or FASTQ file, or - for standard input)");
  requireGiven(opt.fpre, "-fpre (the prefix of the output names)");

  // Every input is there and both outputs exist (under temporary names)
  // before any input is read, so a misspelt name fails at once, not after
  // the inputs before it. Nothing is read or opened twice: an input may be
  // a pipe, whose bytes a trial read would take.
  for (const char* input : opt.inputFNames) FastxReader::check(input);
  ReadFileWriter reads(outputName(opt.fpre, "reads", opt.fsuf, ".bin"));
  NamesFileWriter names(outputName(opt.fpre, "reads", opt.fsuf, ".names"));
  // The path is built from the read file's own, so the record stays beside it whatever -fpre and
  // -fsuf are.
  OutputFile record(packRecordPath(reads.path()));
  // Stays empty without -mates_fastq, and the packing then gets a null pointer in its place.
  std::optional<FastqCopy> fastq;
  // Its reads wait beside the read file, in the folder readpack writes to.
  if (!options.matesFastq.empty()) fastq.emplace(options.matesFastq, options.threads, folderOf(names.path()));

  MatePacking mates;
  mates.mates = options.mates;
  // Borrowed, not owned: the copy lives in the optional above, which must stay untouched until the
  // packing returns.
  mates.fastq = fastq ? &*fastq : nullptr;
  // The outputs that have their final names so far. A path goes in only once its file is complete,
  // so the cleanup never deletes a file this run did not put there.
  std::vector<std::string> committed;
  // Captures the list by reference, so it also sees paths added after this line. The result of
  // remove is ignored, which lets the failure that led here be the one reported.
  const auto removeCommitted = [&committed] {
    for (const std::string& path : committed) std::remove(path.c_str());
  };
  // The FASTQ is written last of all the packing does, complete before the
  // read file is: it goes again when anything after it fails.
  const ReadPackCounts counts =
      packReads({opt.inputFNames.begin(), opt.inputFNames.end()}, options.revcomp, reads, names, mates);
  // The copy may have been asked for and still not be written, for instance when the reads turn
  // out to be no mates; then there is nothing to clean up.
  if (counts.fastqWritten) committed.push_back(fastq->path());
  // The count is that of the read file, not of the inputs: 1000 input reads give "reads 1000", but
  // "reads 2000" with -revcomp, where each read is stored with its complement.
  const std::string recordText =
      packRecordText({counts.reads * (options.revcomp ? 2 : 1), reads.bytes(), options.revcomp, counts.mates});
  try {
    // Written before the first commit, though committed last: when the text cannot be written, the
    // read file has not yet taken its final name.
    record.write(recordText.data(), recordText.size());
    // If this fails, the FASTQ copy is the only output that can need removing.
    reads.commit();
  } catch (...) {
    removeCommitted();
    throw;
  }
  // Added after the commit returned, and before the next one is tried, so a failure there takes
  // the read file away too.
  committed.push_back(reads.path());
  try {
    names.commit();
    committed.push_back(names.path());
    // Comes last, so a pack record under its final name means that the read file and the names are
    // in place. Its own path needs no entry in the list, as no later step can fail and call for
    // its removal.
    record.commit();
  } catch (...) {
    // A read file without its names or its record would look like a
    // complete run.
    removeCommitted();
    // Rethrows the same exception, so the message still names the commit that failed.
    throw;
  }
  // Printed only after every commit, so a failed run ends with its error and not with advice about
  // reads it did not keep.
  std::fputs(readPackWarnings(counts).c_str(), stderr);
  return 0;
}

}  // namespace

// The usage text is put together before any word is parsed, and the string must outlive
// runProgram, which gets only a pointer into it.
int main(int argc, char** argv) {
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("readpack", usage.c_str(), argc, argv, run);
}
