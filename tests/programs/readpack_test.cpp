// readpack against the read file layout and the names file, on small
// FASTA/FASTQ inputs, plain and gzip, and on every kind of malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// One input of a run. The name is relative to the test's TempDir and is what the order list refers
// to, so the order files are listed in does not decide the order they are read in.
struct InputFile {
  std::string name;
  std::string bytes;  // written as they are (gzip them beforehand)
};

// What one call of pack() leaves behind: the exit status and messages, the bytes of the two main
// outputs, and the directory listing taken after the run. The listing holds the input files too,
// so a test that expects no outputs compares it with the inputs' names.
struct PackRun {
  RunResult run;
  std::string reads, names;  // output bytes, empty when missing
  std::vector<std::string> listing;
};

// Writes the inputs, runs readpack on them in the order given ("-" is
// standard input, fed from stdinBytes) and collects the outputs.
PackRun pack(const TempDir& dir, const std::vector<InputFile>& files,
             const std::vector<std::string>& order, const std::string& stdinBytes = "",
             std::vector<std::string> extra = {}) {
  // The inputs share a directory with the outputs, since the output prefix below is that same
  // directory. No input may therefore be named reads.bin or reads.names.
  for (const InputFile& f : files) writeBytes(dir.file(f.name), f.bytes);
  TempDir stdinDir;  // kept apart so that the listing shows only the run's files
  writeBytes(stdinDir.file("stdin"), stdinBytes);
  std::vector<std::string> args;
  // A dash is passed on bare, while any other name becomes a path in dir. The -input options
  // follow order, so that is also the order the reads are expected in.
  for (const std::string& name : order) args.insert(args.end(), {"-input", name == "-" ? name : dir.file(name)});
  // The slash makes the prefix a directory, so the outputs are plainly reads.bin and reads.names.
  // The extra words come last and may add a suffix, as -fsuf does.
  args.insert(args.end(), {"-fpre", dir.path() + "/"});
  args.insert(args.end(), extra.begin(), extra.end());
  PackRun r;
  // Standard input is redirected from a file on every run, with no bytes in it unless the caller
  // gives some, so a run never depends on what the test program itself was started with.
  RunOptions fromStdin;
  fromStdin.stdinPath = stdinDir.file("stdin");
  // The status is handed back unchecked, because the tests of malformed input go through here as
  // well.
  r.run = runTool("readpack", args, fromStdin);
  // A failed run leaves no outputs, so each file is looked for before it is read. An empty string
  // can mean a missing file, an empty one, or one written under another name because of -fsuf;
  // only the listing tells these apart.
  if (fileExists(dir.file("reads.bin"))) r.reads = readBytes(dir.file("reads.bin"));
  if (fileExists(dir.file("reads.names"))) r.names = readBytes(dir.file("reads.names"));
  r.listing = dir.list();
  return r;
}

// Builds the expected names file: every name gets its own line end, the last one included. An
// empty name still gives a line, so {"", ""} becomes two bare line ends and the line number stays
// the read number.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Each case is a whole run, compared byte for byte with a read file built from the expected texts.
// Letters are expected in upper case, and those other than A, C, G and T as N: the lines acgtN,
// RYK.- and Tt of one FASTA record join to ACGTNNNNNNTT, that is four bases, six N and two T.
TEST(Readpack, PacksFastaAndFastqInputs) {
  const struct {
    const char* what;
    std::vector<InputFile> files;
    // Where this differs from the order of files, it is the one that counts: the gzip case lists
    // a.fq.gz first but reads it last, so g1 and g2 end the expected names.
    std::vector<std::string> order;
    std::string stdinBytes;
    std::vector<std::string> reads;
    // One name for each entry of reads, in the same order. A name ends at the first space or tab,
    // so "s1 desc" gives s1 and "> x" gives an empty name.
    std::vector<std::string> names;
  } cases[] = {
      {"FASTQ",
       {{"a.fq", "@r1 extra words\nACGT\n+\nIIII\n@r2\nGGTTA\n+r2\n!!!!!\n"}},
       {"a.fq"}, "", {"ACGT", "GGTTA"}, {"r1", "r2"}},
      {"multi-line FASTA, lower case, N and other letters, last line unterminated",
       {{"a.fa", ">s1 desc\nacgtN\nRYK.-\n\nTt\n>s2\tx\nGGG"}},
       {"a.fa"}, "", {"ACGTNNNNNNTT", "GGG"}, {"s1", "s2"}},
      {"Windows line ends",
       {{"a.fa", ">w1 x\r\nAC\r\nGT\r\n>w2\r\nC\r\n"}, {"b.fq", "@q1\r\nACGT\r\n+\r\nIIII\r\n"}},
       {"a.fa", "b.fq"}, "", {"ACGT", "C", "ACGT"}, {"w1", "w2", "q1"}},
      {"gzip FASTQ, plain FASTA and standard input, in the order given",
       {{"a.fq.gz", gzipBytes("@g1\nAAAC\n+\nIIII\n@g2\nCC\n+\nII\n")}, {"b.fa", ">p1\nGATTACA\n"}},
       {"b.fa", "-", "a.fq.gz"}, ">in1\nTTT\n@in2\nA\n+\n#\n",
       {"GATTACA", "TTT", "A", "AAAC", "CC"}, {"p1", "in1", "in2", "g1", "g2"}},
      {"gzip of several members, as cat of two .gz files gives",
       {{"a.gz", gzipBytes(">m1\nAC\n") + gzipBytes("GT\n>m2\nT\n")}},
       {"a.gz"}, "", {"ACGT", "T"}, {"m1", "m2"}},
      {"plain file named .gz",
       {{"plain.gz", ">x\nAC\n"}}, {"plain.gz"}, "", {"AC"}, {"x"}},
      {"blank lines between records; empty reads where the record is complete",
       {{"a.fq", "\n@e\n\n+\n\n\n\n@f\nA\n+\nI\n\n"}, {"b.fa", ">x\n>y\nAC\n\n"}},
       {"a.fq", "b.fa"}, "", {"", "A", "", "AC"}, {"e", "f", "x", "y"}},
      // A record of no bases is complete once its header line ends, at the
      // end of the input as mid-file.
      {"FASTA ending in a record of no bases, plain, CR LF, blank lines and gzip",
       {{"a.fa", ">x\nAC\n>e\n"}, {"b.fa", ">f\r\n"}, {"c.fa.gz", gzipBytes(">g\nA\n>h\n\n\n")}},
       {"a.fa", "b.fa", "c.fa.gz"}, "", {"AC", "", "", "A", ""}, {"x", "e", "f", "g", "h"}},
      {"empty names", {{"a.fa", ">\nAC\n> x\nG\n"}}, {"a.fa"}, "", {"AC", "G"}, {"", ""}},
      // A choice: the mark is no part of the data, so it is skipped.
      {"UTF-8 byte-order mark before the first record, plain and in gzip",
       {{"a.fq", "\xEF\xBB\xBF@b1\nAC\n+\nII\n"}, {"b.fa.gz", gzipBytes("\xEF\xBB\xBF>b2\r\nGT\r\n")}},
       {"a.fq", "b.fa.gz"}, "", {"AC", "GT"}, {"b1", "b2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so that outputs of an earlier case can't be taken for this
    // one's.
    TempDir dir;
    PackRun r = pack(dir, c.files, c.order, c.stdinBytes);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // Nothing may be said on a clean run. The cases must therefore keep to names that don't repeat
    // and to reads of at most 128 bases, or a warning would fail them.
    EXPECT_EQ(r.run.err, "");
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary files on a mismatch.
    EXPECT_TRUE(r.reads == readFileBytes(c.reads)) << "read file differs";
    EXPECT_EQ(r.names, joinLines(c.names));
  }
}

// An input read through a pipe in every way a shell offers must give what
// the same bytes in a file give: nothing may be read ahead and lost, so the
// inputs are large enough to need many reads of the pipe.
TEST(Readpack, ReadsPipesAsItReadsFiles) {
  // Empty reads are wanted among these, and 128 is the longest length that brings no warning,
  // which matters because the piped runs below must leave stderr empty.
  std::vector<std::string> texts = randomReads(11, 4000, 0, 128);
  std::string fq, fa;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string header = "q";
    header += std::to_string(i);
    header += " x";
    fq += fastqRecord(header, texts[i]);
    // An empty text still gets its line end, so the FASTA holds a blank line there and the record
    // counts as a read of no bases.
    fa += ">a" + std::to_string(i) + "\n" + texts[i] + "\n";
  }
  const struct {
    const char* what;
    std::string bytes;
  } formats[] = {
      {"plain FASTQ", fq}, {"gzip FASTQ", gzipBytes(fq)}, {"plain FASTA", fa}, {"gzip FASTA", gzipBytes(fa)}};
  // How the input reaches readpack, in a bash script: IN is the file,
  // SECOND a second input read after it, OUT the output prefix.
  const struct {
    const char* what;
    // Run with READPACK, IN, SECOND and OUT set in front of it. $READPACK stays unquoted so that
    // the shell splits it into timeout, its limit and the program. The named pipe's script keeps
    // the status in s, since wait and rm would otherwise replace it.
    std::string script;
  } ways[] = {
      {"process substitution", "$READPACK -input <(cat \"$IN\") -input \"$SECOND\" -fpre \"$OUT\""},
      {"two process substitutions", "$READPACK -input <(cat \"$IN\") -input <(cat \"$SECOND\") -fpre \"$OUT\""},
      {"named pipe", "mkfifo \"$OUT\"fifo && { cat \"$IN\" > \"$OUT\"fifo & } && "
                     "$READPACK -input \"$OUT\"fifo -input \"$SECOND\" -fpre \"$OUT\"; s=$?; wait; rm \"$OUT\"fifo; exit $s"},
      {"/dev/stdin on a pipe", "cat \"$IN\" | $READPACK -input /dev/stdin -input \"$SECOND\" -fpre \"$OUT\""},
      {"- on a pipe", "cat \"$IN\" | $READPACK -input - -input \"$SECOND\" -fpre \"$OUT\""},
  };
  // A small second input shows that reading goes on properly after the pipe ends. Its name s1
  // can't clash with the q and a names of the first input, so no name warning arises.
  const std::string second = "@s1\nGATTACA\n+\nIIIIIII\n";
  for (const auto& f : formats) {
    TempDir dir;
    writeBytes(dir.file("in"), f.bytes);
    writeBytes(dir.file("second.fq"), second);
    // The reference comes from the same bytes in ordinary files, under its own prefix, so the
    // piped runs never overwrite it.
    const RunResult ref = runTool("readpack", {"-input", dir.file("in"), "-input", dir.file("second.fq"),
                                              "-fpre", dir.file("file_")});
    ASSERT_EQ(ref.status, 0) << f.what << ": " << ref.err;
    const std::string refReads = readBytes(dir.file("file_reads.bin"));
    const std::string refNames = readBytes(dir.file("file_reads.names"));
    for (const auto& w : ways) {
      SCOPED_TRACE(std::string(f.what) + " through " + w.what);
      const std::string out = dir.file("pipe_");
      // All ways write under one prefix. Without removing the last way's outputs, a run that wrote
      // nothing could pass on the files left there. On the first way there is nothing to remove,
      // and the failed call is ignored.
      std::remove((out + "reads.bin").c_str());
      std::remove((out + "reads.names").c_str());
      // A reader that opens a named pipe twice waits for a writer that is
      // gone: the time limit turns that into a failure.
      const std::string script = "READPACK='timeout 60 " + toolPath("readpack") + "' IN='" + dir.file("in") + "' SECOND='" +
                                 dir.file("second.fq") + "' OUT='" + out + "'; " + w.script;
      // Bash by name, since process substitution is not part of the POSIX shell. For the scripts
      // that pipe cat into readpack, the status is that of the last command, which is readpack.
      RunResult r = runProcess("/bin/bash", {"-c", script});
      EXPECT_EQ(r.status, 0) << r.err;
      // The outputs may be missing after a failure, so they are not read, and the remaining ways
      // still get their turn.
      if (r.status != 0) continue;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(readBytes(out + "reads.bin") == refReads) << "read file differs";
      EXPECT_TRUE(readBytes(out + "reads.names") == refNames) << "names file differs";
    }
  }
}

// Three reads give six: read 0, ACGTN, has its complement at 3 + 0 as NACGT, and the empty read 2
// has an empty one at 5. N is its own complement.
TEST(Readpack, AddsReverseComplementsAfterTheReads) {
  TempDir dir;
  PackRun r = pack(dir, {{"a.fq", "@a\nACGTn\n+\nIIIII\n@b\nGGA\n+\nIII\n@c\n\n+\n\n"}},
                   {"a.fq"}, "", {"-revcomp", "1"});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  // With N reads, read N + i is the reverse complement of read i.
  EXPECT_TRUE(r.reads == readFileBytes({"ACGTN", "GGA", "", "NACGT", "TCC", ""}));
  // The names are repeated in the same order, so line i of the names file belongs to read i for
  // the complements too.
  EXPECT_EQ(r.names, "a\nb\nc\na\nb\nc\n");

  // An explicit 0 must add nothing. It runs in a second directory, as the first already holds a
  // reads.bin.
  TempDir off;
  PackRun r0 = pack(off, {{"a.fq", "@a\nACGTn\n+\nIIIII\n"}}, {"a.fq"}, "", {"-revcomp", "0"});
  ASSERT_EQ(r0.run.status, 0) << r0.run.err;
  EXPECT_TRUE(r0.reads == readFileBytes({"ACGTN"}));
}

// Beside the read file, how it was packed: its read count and size, to tell
// it from another read file, and whether the complements follow the reads.
TEST(Readpack, RecordsHowItPackedTheReads) {
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> reads;
    // The digit expected in the record, whatever the option's spelling: "on" is recorded as 1, and
    // leaving the option out as 0.
    const char* revcomp;
  } cases[] = {
      {{}, {"ACGTN", "GGA", ""}, "0"},
      {{"-revcomp", "0"}, {"ACGTN", "GGA", ""}, "0"},
      {{"-revcomp", "1"}, {"ACGTN", "GGA", "", "NACGT", "TCC", ""}, "1"},
      {{"-revcomp", "on", "-fsuf", "_x"}, {"ACGTN", "GGA", "", "NACGT", "TCC", ""}, "1"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& w : c.words) what += w + " ";
    SCOPED_TRACE(what);
    TempDir dir;
    PackRun r = pack(dir, {{"a.fq", "@a\nACGTn\n+\nIIIII\n@b\nGGA\n+\nIII\n@c\n\n+\n\n"}}, {"a.fq"}, "", c.words);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // Only the case that also gives -fsuf has more than two words, and its files are named
    // reads_x. pack() looks for the names without a suffix, so the files are read here directly.
    const std::string stem = dir.file(c.words.size() > 2 ? "reads_x" : "reads");
    const std::string readFile = readBytes(stem + ".bin");
    EXPECT_TRUE(readFile == readFileBytes(c.reads)) << "read file differs";
    // The count takes in the complements: three input reads with -revcomp 1 are recorded as "reads
    // 6". The bytes are the size of the whole read file.
    EXPECT_EQ(readBytes(stem + ".bin.pack"), "reads " + std::to_string(c.reads.size()) + "\nbytes " +
                                                std::to_string(readFile.size()) + "\nrevcomp " + c.revcomp + "\n");
  }
}

TEST(Readpack, PacksLargeInputs) {
  // More than the reader's buffer, a line longer than it, and a gzip input
  // that needs many reads from zlib.
  std::vector<std::string> reads = randomReads(5, 20000, 0, 150);
  // A fixed seed of its own, so the places of the n letters are the same on every run.
  std::mt19937 rng(5);
  std::string fq, fa;
  std::vector<std::string> fqReads, fqNames, faReads, faNames;
  for (size_t i = 0; i < reads.size(); ++i) {
    std::string text = reads[i];
    // About one read in four gets a lower case n, which must come out as N. Empty reads are passed
    // over first, since the remainder by a size of zero is undefined.
    if (!text.empty() && rng() % 4 == 0) text[rng() % text.size()] = 'n';
    std::string name = "read" + std::to_string(i);
    std::string packed = text;
    std::replace(packed.begin(), packed.end(), 'n', 'N');
    // Odd reads go to the FASTQ and even ones to the FASTA, 10000 each. The expected lists are
    // kept apart because the output follows the input files and not i.
    if (i % 2) {
      fq += fastqRecord(name, text, 'F');
      fqReads.push_back(packed);
      fqNames.push_back(name);
    } else {
      fa += ">" + name + "\n";
      // Wraps the sequence at 60 bases: a read of 150 gives lines of 60, 60 and 30. An empty read
      // gives no line at all, only its header.
      for (size_t p = 0; p < text.size(); p += 60) fa += text.substr(p, 60) + "\n";
      faReads.push_back(packed);
      faNames.push_back(name);
    }
  }
  std::string longRead = randomReads(6, 1, 3000000, 3000000)[0];
  fq += fastqRecord("long", longRead);
  fqReads.push_back(longRead);
  fqNames.push_back("long");

  TempDir dir;
  PackRun r = pack(dir, {{"a.fq.gz", gzipBytes(fq)}, {"b.fa", fa}}, {"a.fq.gz", "b.fa"});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  // Reads that long can't have all their overlaps recorded: one warning line.
  EXPECT_NE(r.run.err.find("warning"), std::string::npos);
  // Reads over 128 bases are many here, yet they share one line. The names are all distinct, so no
  // second warning is due.
  EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1);
  // The FASTQ is given first on the command line, so its reads, with the long one at their end,
  // come before the FASTA's.
  std::vector<std::string> want = fqReads, wantNames = fqNames;
  want.insert(want.end(), faReads.begin(), faReads.end());
  wantNames.insert(wantNames.end(), faNames.begin(), faNames.end());
  EXPECT_TRUE(r.reads == readFileBytes(want)) << "read file differs";
  EXPECT_TRUE(r.names == joinLines(wantNames)) << "names file differs";
}

// Tries both sides of the limit: 128 bases pass in silence and 129 bring the warning. The second
// read, AC, shows that the message counts the long reads against all of them, "1 of 2".
TEST(Readpack, WarnsOnlyAboutReadsLongerThanOffsetsReach) {
  for (int len : {128, 129}) {
    TempDir dir;
    PackRun r = pack(dir, {{"a.fa", ">a\n" + std::string(static_cast<size_t>(len), 'A') + "\n>b\nAC\n"}}, {"a.fa"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("warning") != std::string::npos, len > 128) << len << ": " << r.run.err;
    if (len > 128) {
      EXPECT_NE(r.run.err.find("1 of 2 reads are longer than 128 bases (up to 129)"), std::string::npos) << r.run.err;
    }
  }
}

// Mate files with Casava headers give both mates one name.
TEST(Readpack, WarnsOnceAboutReadsWithTheNameOfAnEarlierRead) {
  // Every record has the same sequence and quality, so only the header can tell reads apart or
  // make them alike.
  auto fastq = [](const std::vector<std::string>& headers) {
    std::string s;
    for (const std::string& h : headers) s += "@" + h + "\nACGT\n+\nIIII\n";
    return s;
  };
  std::vector<std::string> manyAlike;  // one name for all: must stay fast
  for (int i = 0; i < 50000; ++i) manyAlike.push_back("same");
  const struct {
    const char* what;
    std::vector<InputFile> files;
    std::string warning;  // empty: no warning
  } cases[] = {
      {"Casava headers, not mates (the second file has a read more)",
       {{"r_1.fq", fastq({"X 1:N:0", "Y 1:N:0", "Z 1:N:0"})}, {"r_2.fq", fastq({"X 2:N:0", "Y 2:N:0", "Z 2:N:0", "W"})}},
       "readpack: warning: 3 reads have a name that an earlier read already has (the first is \"X\")"},
      {"one repeat within a file, told apart only after the blank",
       {{"r_1.fq", fastq({"a\tone", "b", "a"})}, {"r_2.fq", fastq({"c"})}},
       "readpack: warning: 1 read has a name that an earlier read already has (the first is \"a\")"},
      {"names that only share a prefix", {{"r_1.fq", fastq({"a", "ab", "a b"})}, {"r_2.fq", fastq({"ba"})}},
       "readpack: warning: 1 read has a name that an earlier read already has (the first is \"a\")"},
      {"distinct names", {{"r_1.fq", fastq({"a", "ab", "b"})}, {"r_2.fq", fastq({"A"})}}, ""},
      {"empty names are no names", {{"r_1.fq", fastq({"", " x"})}, {"r_2.fq", fastq({"\ty"})}}, ""},
      {"every read named alike", {{"r_1.fq", fastq(manyAlike)}, {"r_2.fq", fastq({"other"})}},
       "readpack: warning: 49999 reads have a name that an earlier read already has (the first is \"same\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // With complements on, every name stands twice in the names file, yet the distinct names must
    // bring no warning: only the input reads are compared. In the Casava case X, Y and Z of the
    // second file repeat, giving 3. Of 50000 reads named alike the first is no repeat, giving
    // 49999.
    PackRun r = pack(dir, c.files, {"r_1.fq", "r_2.fq"}, "", {"-revcomp", "1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    if (c.warning.empty()) {
      EXPECT_EQ(r.run.err, "");
      continue;
    }
    // One line, and it tells how names are taken.
    EXPECT_EQ(r.run.err.rfind(c.warning, 0), 0u) << r.run.err;
    EXPECT_NE(r.run.err.find("up to its first space or tab"), std::string::npos) << r.run.err;
    EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
  }
}

TEST(Readpack, LongReadWarningComesLast) {
  TempDir dir;
  const std::string longRead(200, 'A');
  // One read in each file, both named m up to the blank, and the first 200 bases long, so both
  // warnings are due in one run.
  PackRun r = pack(dir, {{"a.fq", "@m 1:N:0\n" + longRead + "\n+\n" + std::string(200, 'I') + "\n"},
                         {"b.fq", "@m 2:N:0\nAC\n+\nII\n"}},
                   {"a.fq", "b.fq"}, "", {"-mates", "0"});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  // Stops the test unless there are exactly two lines, so that what follows the first line end
  // below is the second warning and nothing else.
  ASSERT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 2) << r.run.err;
  const std::string last = r.run.err.substr(r.run.err.find('\n') + 1);
  EXPECT_EQ(last.rfind("readpack: warning: 1 of 2 reads are longer than 128 bases (up to 200)", 0), 0u) << r.run.err;
  EXPECT_NE(r.run.err.find("name that an earlier read already has"), std::string::npos) << r.run.err;
}

// Each bad input follows a good one, so the failure comes when there is already something to
// write, and still no output may remain. Records are counted anew in each file: a fault in the bad
// file's first record is told as record 1, although ok.fq had one before it.
TEST(Readpack, RejectsMalformedInputsWithoutLeavingOutputs) {
  const std::string good = "@a\nAC\n+\nII\n";
  // Enough records that cutting the compressed file at half its size falls inside the data, not in
  // the gzip header or trailer.
  std::string manyRecords;
  for (int i = 0; i < 2000; ++i) manyRecords += "@r" + std::to_string(i) + "\nACGTACGTAC\n+\nIIIIIIIIII\n";
  const std::string gz = gzipBytes(manyRecords);
  std::string badCrc = gzipBytes(good);
  // The gzip trailer is eight bytes, the CRC-32 and then the length, so this changes the first
  // byte of the CRC and leaves the length right. The same layout means that dropping the last four
  // bytes, as a case below does, removes just the length.
  badCrc[badCrc.size() - 8] ^= 0x5a;  // the trailer's CRC-32

  const struct {
    const char* what;
    // A std::string, because the xz case holds zero bytes and needs its length given. That literal
    // is also split after \xFD, or the digit 7 would be read as part of the escape.
    std::string bytes;
    std::string where;  // what follows "<file>: " in the message
    std::string detail;
  } cases[] = {
      {"quality shorter than sequence", good + "@b\nACG\n+\nII\n", "record 2: ", "sequence has 3 bases but quality has 2"},
      {"quality longer than sequence", good + good + "@c\nA\n+\nII\n", "record 3: ", "quality has 2"},
      {"FASTQ cut after the header", good + "@b\n", "record 2: ", "cut off"},
      {"FASTQ cut after the sequence", good + "@b\nAC\n", "record 2: ", "cut off"},
      {"FASTQ cut before the quality", "@a\nAC\n+\n", "record 1: ", "cut off"},
      {"FASTQ third line not '+'", "@a\nAC\n-\nII\n", "record 1: ", "'+'"},
      {"FASTA header cut off at the end, before its line end", ">a\nAC\n>b", "record 2: ",
       "cut off in its header line (no line end, no sequence)"},
      {"FASTA header alone, cut off before its line end", ">b", "record 1: ", "cut off in its header line"},
      {"record starting with neither '>' nor '@'", good + "b\nAC\n", "record 2: ", "starts with 'b'"},
      {"binary first byte", std::string("\x01\x02", 2), "record 1: ", "0x01"},
      {"empty file", "", "", "no records"},
      {"only blank lines", "\n\r\n\n", "", "no records"},
      {"gzip of nothing", gzipBytes(""), "", "no records"},
      {"gzip cut in the middle", gz.substr(0, gz.size() / 2), "record ", "gzip data is cut off"},
      {"gzip without its trailer", gz.substr(0, gz.size() - 4), "record ", "gzip data is cut off"},
      {"gzip header only", gz.substr(0, 6), "record 1: ", "gzip data is cut off"},
      {"gzip with a wrong CRC", badCrc, "record ", "gzip data is corrupt"},
      // zlib's own reader drops such a tail silently, and the reads in it.
      {"gzip followed by plain FASTQ", gzipBytes(good) + "@b\nAC\n+\nII\n", "record 2: ",
       "the gzip data ends at byte " + std::to_string(gzipBytes(good).size()) + ", but the file goes on"},
      {"gzip followed by one stray byte", gz + "x", "record ", "not gzip data"},
      // Compressions that are not read are named, not taken for a record.
      {"bzip2", "BZh91AY&SY\x01\x02", "", "the input is bzip2-compressed (it starts with bzip2's magic bytes \"BZh\"); only gzip"},
      {"xz", std::string("\xFD" "7zXZ\0\0\x04", 8), "", "the input is xz-compressed (it starts with xz's magic bytes FD 37 7A 58 5A 00); only gzip"},
      {"zstd", "\x28\xB5\x2F\xFD\x24\x04", "", "the input is zstd-compressed (it starts with zstd's magic bytes 28 B5 2F FD); only gzip"},
      {"FASTA with CR line ends", ">a x\rACGT\rAC\r>b\rGG\r", "", "the file uses CR line ends"},
      {"FASTQ with CR line ends", "@a\rAC\r+\rII\r@b\rG\r+\rI\r", "", "the file uses CR line ends"},
      {"gzip FASTQ with CR line ends", gzipBytes("@a\rAC\r+\rII\r"), "", "the file uses CR line ends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PackRun r = pack(dir, {{"ok.fq", good}, {"bad", c.bytes}}, {"ok.fq", "bad"});
    EXPECT_EQ(r.run.status, 1);
    const std::string head = "readpack: " + dir.file("bad") + ": " + c.where;
    // rfind with position 0 finds the text only at the very start, so the message must open with
    // the program, the file and the place.
    EXPECT_EQ(r.run.err.rfind(head, 0), 0u) << r.run.err;
    EXPECT_NE(r.run.err.find(c.detail), std::string::npos) << r.run.err;
    EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
    // Just the two inputs: no read file, names file or pack record, whether finished or partly
    // written.
    EXPECT_EQ(r.listing, (std::vector<std::string>{"bad", "ok.fq"}));
  }
}

// Faults of the command line and of opening files, rather than of the data. One directory serves
// all cases, which works only because each failed run must leave it as it was; the listing is
// checked after every one.
TEST(Readpack, RejectsBadRunsWithoutLeavingOutputs) {
  TempDir dir;
  writeBytes(dir.file("a.fq"), "@a\nAC\n+\nII\n");
  const std::string a = dir.file("a.fq"), out = dir.path() + "/";
  const struct {
    // Complete argument lists, run without pack(), which always adds -fpre. In the case with a
    // dash before missing.fq, the missing file is what must be reported, although empty standard
    // input is an error by itself, as the first case shows.
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-input", "-", "-fpre", out}, "readpack: standard input: no records"},
      {{"-input", dir.file("missing.fq"), "-fpre", out}, "missing.fq: cannot open"},
      {{"-input", a, "-input", "-", "-input", dir.file("missing.fq"), "-fpre", out},
       "missing.fq: cannot open"},
      {{"-input", dir.path(), "-fpre", out}, "is a directory"},
      {{"-fpre", out}, "missing -input"},
      {{"-input", a}, "missing -fpre"},
      {{"-input", a, "-fpre", dir.file("no/such/") }, "cannot create output file"},
      {{"-input", a, "-fpre", out, "-revcomp", "1", "-x", "1"}, "Unrecognized option: -x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = runTool("readpack", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.fq"});
  }
}

// The stem is prefix, "reads" and suffix: s_ and _1 give s_reads_1. The extensions come after it,
// and the pack record adds its own to the read file's full name.
TEST(Readpack, NamesOutputsFromPrefixAndSuffix) {
  TempDir dir;
  writeBytes(dir.file("a.fa"), ">a\nAC\n");
  RunResult r = runTool("readpack", {"-input", dir.file("a.fa"), "-fpre", dir.file("s_"), "-fsuf", "_1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.fa", "s_reads_1.bin", "s_reads_1.bin.pack", "s_reads_1.names"}));
}

TEST(Readpack, HelpDocumentsTheComplementMapping) {
  RunResult r = runTool("readpack", {"--help"});
  EXPECT_EQ(r.status, 0);
  // The help goes to stdout with status 0. Besides the options, it must state where complements
  // are found, "read N + i", since users of the read file rely on that numbering.
  for (const char* word : {"-input", "-fpre", "-fsuf", "-revcomp", "read N + i", "reads.bin", ".names"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
