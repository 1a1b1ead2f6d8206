// packReads: FASTA/FASTQ inputs into a read file and a names file, with the
// counts behind readpack's warnings; readPackWarnings: their text.
#include "fastx/read_pack.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reads/mmap_reads.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Runs packReads on small FASTA and FASTQ texts in a temporary directory and compares the files
// written, the counts returned and the warnings made from them. For most tests pack does the round
// trip: it writes the inputs, packs and commits, then reads both outputs back into a Packed. A
// failure comes back as its message in error, so a test looks at error first and at the rest only
// when it is empty. The scratch size test drives the two writers itself, because it asks them for
// their sizes after the commit.
struct Packed {
  ReadPackCounts counts;
  std::vector<std::string> reads;
  std::string names;
  std::string error;  // the Failure's message; "" when packed
};

// mates: as MatePacking's; withFastq: the mates' FASTQ goes to
// dir/mates.fq.
Packed pack(const TempDir& dir, const std::vector<std::string>& inputTexts, bool revcomp, int mates = -1,
            bool withFastq = false) {
  std::vector<std::string> inputs;
  for (size_t i = 0; i < inputTexts.size(); ++i) {
    // Inputs become in0, in1 and so on in the order given, so a test can tell from a message which
    // of them was at fault.
    inputs.push_back(dir.file("in" + std::to_string(i)));
    writeBytes(inputs.back(), inputTexts[i]);
  }
  Packed p;
  p.error = failureOf([&] {
    // The writers live inside the lambda: a throw from packReads destroys them before any commit,
    // and after a success they are gone before the files are opened below.
    ReadFileWriter reads(dir.file("reads.bin"));
    NamesFileWriter names(dir.file("reads.names"));
    std::optional<FastqCopy> fastq;
    // Left empty unless asked for, which hands packReads a null pointer and so no place for a
    // FASTQ copy.
    if (withFastq) fastq.emplace(dir.file("mates.fq"), 2);
    p.counts = packReads(inputs, revcomp, reads, names, {mates, fastq ? &*fastq : nullptr});
    reads.commit();
    names.commit();
  });
  // After a failure the outputs need not exist, so nothing is opened and reads and names stay
  // empty.
  if (!p.error.empty()) return p;
  MMAPReads packed(dir.file("reads.bin").c_str());
  for (uint64_t i = 0; i < packed.nRead; ++i) p.reads.push_back(packed[static_cast<unsigned>(i)]);
  p.names = readBytes(dir.file("reads.names"));
  return p;
}

TEST(PackReads, ReadsEveryInputInOrder) {
  TempDir dir;
  // The first sequence spans two lines that are joined, ACGT and TT giving the longest read of 6
  // bases. In the second, lower case is raised and x becomes N, so ggxa is stored as GGNA. The
  // FASTQ input goes on where the FASTA one ended.
  const Packed p = pack(dir, {">r1 first\nACGT\nTT\n>r2\nggxa\n", fastqRecord("q1 1:N:0", "CCA")}, false);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.reads, (std::vector<std::string>{"ACGTTT", "GGNA", "CCA"}));
  EXPECT_EQ(p.names, "r1\nr2\nq1\n");
  EXPECT_EQ(p.counts.reads, 3u);
  EXPECT_EQ(p.counts.longReads, 0u);
  EXPECT_EQ(p.counts.longest, 6u);
  EXPECT_EQ(p.counts.repeated.repeats, 0u);
  EXPECT_EQ(readPackWarnings(p.counts), "");
}

TEST(PackReads, ReverseComplementsFollowWithTheirNames) {
  TempDir dir;
  const Packed p = pack(dir, {">a\nAACG\n>b\nTG\n"}, true);
  ASSERT_EQ(p.error, "");
  // All forward reads come first, then the complements in the same order: with 2 reads, the
  // complement of read i is at 2 + i, so AACG at 0 has CGTT at 2.
  EXPECT_EQ(p.reads, (std::vector<std::string>{"AACG", "TG", "CGTT", "CA"}));
  EXPECT_EQ(p.names, "a\nb\na\nb\n");
  EXPECT_EQ(p.counts.reads, 2u);
  // A name repeated only by the complements is no repeat.
  EXPECT_EQ(p.counts.repeated.repeats, 0u);
}

TEST(PackReads, CountsRepeatedNamesAndLongReads) {
  TempDir dir;
  // Lengths on both sides of the limit: 129 and 300 count as long, exactly 128 does not, which
  // makes 2 of the 5 reads.
  const std::string long1(129, 'A'), long2(300, 'C'), edge(128, 'G');
  // Not mates: the second input has a read more.
  const Packed p = pack(dir,
                        {fastqRecord("X 1:N:0", long1) + fastqRecord("Y", edge),
                         fastqRecord("X 2:N:0", long2) + fastqRecord("Y", "ACGT") + fastqRecord("Z", "AC")},
                        false);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.counts.mates, MateLayout::None);
  EXPECT_EQ(p.counts.reads, 5u);
  EXPECT_EQ(p.counts.longReads, 2u);
  EXPECT_EQ(p.counts.longest, 300u);
  // X and Y of the second input repeat names of the first, while Z is new. The first repeat met is
  // X.
  EXPECT_EQ(p.counts.repeated.repeats, 2u);
  EXPECT_EQ(p.counts.repeated.first, "X");
  EXPECT_EQ(readPackWarnings(p.counts),
            "readpack: warning: 2 reads have a name that an earlier read already has (the first is \"X\"): "
            "a name is the header up to its first space or tab, so mates named \"@X 1:N:0\" and \"@X 2:N:0\" "
            "both become \"X\"; the names file and the PAF of olapdump then name different reads alike "
            "(read ids tell them apart)\n"
            "readpack: warning: 2 of 5 reads are longer than 128 bases (up to 300); classic neighbor lists "
            "record offsets of at most 127 bases: olaprun and the workflow write wide lists for such reads, "
            "olapscan and olaptune with -wide 1 (without it, overlaps at larger offsets are not recorded)\n");
}

TEST(PackReads, OneRepeatIsTold) {
  ReadPackCounts counts;
  counts.repeated.repeats = 1;
  counts.repeated.first = "n";
  // rfind from position 0 can match only at the start, so a result of 0 means the text begins with
  // these words; the counts are filled by hand to reach the singular form.
  EXPECT_EQ(readPackWarnings(counts).rfind("readpack: warning: 1 read has a name that an earlier read already "
                                           "has (the first is \"n\")",
                                           0),
            0u);
}

TEST(PackReads, AMalformedInputStopsThePackingNamingIt) {
  TempDir dir;
  // The first input is good, so the packing fails with a read already taken. The second has four
  // bases but two qualities, and its record number counts from 1 within that input, not over all
  // of them.
  const Packed p = pack(dir, {">ok\nACGT\n", "@q\nACGT\n+\nII\n"}, false);
  EXPECT_NE(p.error.find(dir.file("in1")), std::string::npos) << p.error;
  EXPECT_NE(p.error.find("record 1"), std::string::npos) << p.error;
  EXPECT_FALSE(fileExists(dir.file("reads.bin")));
  EXPECT_FALSE(fileExists(dir.file("reads.names")));
}

}  // namespace

// The scratch files have no name; olaprun counts them from the outputs.
TEST(PackReads, ScratchBytesFollowFromTheOutputs) {
  for (bool revcomp : {false, true}) {
    SCOPED_TRACE(revcomp ? "with complements" : "forward only");
    TempDir dir;
    // The empty read still costs its NUL in the scratch file, and "first one" is cut to "first"
    // before it is stored.
    writeBytes(dir.file("in.fq"), fastqRecord("first one", "ACGTACGTAC") + fastqRecord("b", "") +
                                      fastqRecord("third", std::string(300, 'G')));
    ReadFileWriter reads(dir.file("reads.bin"));
    NamesFileWriter names(dir.file("reads.names"));
    packReads({dir.file("in.fq")}, revcomp, reads, names);
    reads.commit();
    names.commit();
    // The spare byte, each text and its NUL; each name and its line end.
    EXPECT_EQ(reads.scratchBytes(), 1u + 11 + 1 + 301);
    EXPECT_EQ(names.scratchBytes(), std::string("first\nb\nthird\n").size());
    const uint64_t readFile = readBytes(dir.file("reads.bin")).size();
    const uint64_t namesFile = readBytes(dir.file("reads.names")).size();
    // The same figures must follow from the finished files alone. With complements the outputs
    // hold 6 reads and the names twice, yet the scratch files hold the 3 forward reads once, so
    // both rounds expect 314 bytes for the reads and 14 for the names.
    EXPECT_EQ(ReadFileWriter::scratchBytesOf(readFile, revcomp ? 6 : 3, revcomp), reads.scratchBytes());
    EXPECT_EQ(NamesFileWriter::scratchBytesOf(namesFile, revcomp ? 2 : 1), names.scratchBytes());
  }
}

namespace {

TEST(PackReads, MatesKeepNamesOfTheirOwn) {
  // Each record has its own bases and quality letter, so a FASTQ copy that mixed up records or
  // qualities would not match.
  const std::string ab = fastqRecord("a 1:N:0", "ACGT", 'A') + fastqRecord("b 1:N:0", "GG", 'B');
  const std::string ab2 = fastqRecord("a 2:N:0", "TTA", 'C') + fastqRecord("b 2:N:0", "C", 'D');
  const struct {
    const char* what;
    std::vector<std::string> inputs;
    // With -1 the names decide and finding no mates is fine; 0 leaves the names alone even where
    // they would pair; 1 demands mates and fails without them.
    int mates;
    bool revcomp;
    MateLayout layout;
    std::string names;  // the names file
    std::string fastq;  // the mates' FASTQ; "" for none
    std::string error;  // the Failure's start; "" when packed
  } cases[] = {
      {"mate files, Casava headers", {ab, ab2}, -1, false, MateLayout::Halves, "a/1\nb/1\na/2\nb/2\n",
       "@a/1\nACGT\n+\nAAAA\n@b/1\nGG\n+\nBB\n@a/2\nTTA\n+\nCCC\n@b/2\nC\n+\nD\n", ""},
      {"mate files with complements: the names twice, the FASTQ of the forward reads", {ab, ab2}, -1, true,
       MateLayout::Halves, "a/1\nb/1\na/2\nb/2\na/1\nb/1\na/2\nb/2\n",
       "@a/1\nACGT\n+\nAAAA\n@b/1\nGG\n+\nBB\n@a/2\nTTA\n+\nCCC\n@b/2\nC\n+\nD\n", ""},
      {"mate files named X/1, X/2 already", {fastqRecord("m/1", "AC"), fastqRecord("m/2", "GT")}, -1, false,
       MateLayout::Halves, "m/1\nm/2\n", "@m/1\nAC\n+\nII\n@m/2\nGT\n+\nII\n", ""},
      {"interleaved", {fastqRecord("p", "AC") + fastqRecord("p", "GT") + fastqRecord("q/1", "A") + fastqRecord("q/2", "C")},
       -1, false, MateLayout::Interleaved, "p/1\np/2\nq/1\nq/2\n",
       "@p/1\nAC\n+\nII\n@p/2\nGT\n+\nII\n@q/1\nA\n+\nI\n@q/2\nC\n+\nI\n", ""},
      {"FASTA mates: no FASTQ", {">a\nAC\n", ">a\nGT\n"}, -1, false, MateLayout::Halves, "a/1\na/2\n", "", ""},
      {"-mates 0", {ab, ab2}, 0, false, MateLayout::None, "a\nb\na\nb\n", "", ""},
      {"files in another order", {ab, fastqRecord("b", "C") + fastqRecord("a", "TTA")}, -1, false, MateLayout::None,
       "a\nb\nb\na\n", "", ""},
      {"one input, not interleaved", {ab}, -1, false, MateLayout::None, "a\nb\n", "", ""},
      {"three inputs", {ab, ab2, ab}, -1, false, MateLayout::None, "a\nb\na\nb\na\nb\n", "", ""},
      {"-mates 1 of reads that are no mates", {ab}, 1, false, MateLayout::None, "", "",
       "-mates 1: the reads are no mates"},
      {"-mates 1 of mates", {ab, ab2}, 1, false, MateLayout::Halves, "a/1\nb/1\na/2\nb/2\n",
       "@a/1\nACGT\n+\nAAAA\n@b/1\nGG\n+\nBB\n@a/2\nTTA\n+\nCCC\n@b/2\nC\n+\nD\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The FASTQ copy is asked for in every case, so where mates.fq is absent it is the packing
    // that left it out.
    const Packed p = pack(dir, c.inputs, c.revcomp, c.mates, true);
    if (!c.error.empty()) {
      EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << p.error;
      EXPECT_FALSE(fileExists(dir.file("mates.fq")));
      continue;
    }
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.counts.mates, c.layout);
    EXPECT_EQ(p.names, c.names);
    // Mates alone are not enough for a FASTQ: the FASTA case has the layout Halves but no
    // qualities to write.
    EXPECT_EQ(p.counts.fastqWritten, !c.fastq.empty());
    if (c.fastq.empty())
      EXPECT_FALSE(fileExists(dir.file("mates.fq")));
    else
      EXPECT_EQ(readBytes(dir.file("mates.fq")), c.fastq);
    // Mates renamed share no name: no warning, a note instead.
    const std::string told = readPackWarnings(p.counts);
    // Only the note is ruled out here. A warning may be right, as with -mates 0, where a and b
    // each occur twice.
    if (c.layout == MateLayout::None) {
      EXPECT_EQ(told.find("readpack: note:"), std::string::npos) << told;
      continue;
    }
    EXPECT_EQ(p.counts.repeated.repeats, 0u);
    // counts.reads leaves out the complements, so the case with them also has 4 reads and tells of
    // 2 pairs.
    EXPECT_EQ(told.rfind("readpack: note: the reads are " + std::to_string(p.counts.reads / 2) + " pairs of mates", 0),
              0u)
        << told;
    EXPECT_EQ(told.find("warning"), std::string::npos) << told;
  }
}

TEST(PackReads, MatesNoteAndTheNamesThatStillRepeat) {
  TempDir dir;
  // Pair 0 and pair 1 are both named "a": renamed, they still repeat.
  const Packed p = pack(dir, {fastqRecord("a", "AC") + fastqRecord("a", "GG"), fastqRecord("a", "TT") + fastqRecord("a", "CC")},
                        false);
  ASSERT_EQ(p.error, "");
  // Four reads all named a would fit an interleaved layout within each input too, but two inputs
  // are paired across: read 0 with 2 and read 1 with 3. Hence both /1 names come before both /2
  // names.
  EXPECT_EQ(p.names, "a/1\na/1\na/2\na/2\n");
  EXPECT_EQ(p.counts.renamedPairs, 2u);
  // Repeats are counted on the names after renaming: the second a/1 and the second a/2 make 2, and
  // a/1 is met first.
  EXPECT_EQ(p.counts.repeated.repeats, 2u);
  EXPECT_EQ(p.counts.repeated.first, "a/1");
  EXPECT_EQ(readPackWarnings(p.counts),
            "readpack: note: the reads are 2 pairs of mates (one in each input, read i with read 2 + i); 2 pairs named "
            "alike up to the first space are NAME/1 and NAME/2 in the names file\n"
            "readpack: warning: 2 reads have a name that an earlier read already has (the first is \"a/1\"): a name "
            "is the header up to its first space or tab, so mates named \"@X 1:N:0\" and \"@X 2:N:0\" both become "
            "\"X\"; the names file and the PAF of olapdump then name different reads alike (read ids tell them "
            "apart)\n");
}

}  // namespace
