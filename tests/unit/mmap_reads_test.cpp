#include "reads/mmap_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "reads/dna_seq.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using testing_support::putU64;
using testing_support::TempDir;
using testing_support::writeBytes;

// A read file from its parts, written by hand: count, table, text area.
std::string readFile(uint64_t nRead, const std::vector<uint64_t>& table, const std::string& text) {
  std::string out;
  putU64(out, nRead);
  for (uint64_t o : table) putU64(out, o);
  return out + text;
}

std::string viewText(const DNASeq& v) { return std::string(v.seq, static_cast<size_t>(v.seq_len)); }

TEST(MMAPReads, OneReadAfterASpareByte) {
  TempDir dir;
  // The spare byte before the text is never read, whatever it holds.
  writeBytes(dir.file("r"), readFile(1, {0}, std::string("?ACGTN") + '\0'));
  MMAPReads reads(dir.file("r").c_str());
  EXPECT_EQ(reads.nRead, 1u);
  EXPECT_STREQ(reads[0], "ACGTN");
  EXPECT_EQ(reads[0], reads.ReadMem + 1);
  DNASeq v = reads.view(0);
  EXPECT_EQ(v.seq, reads[0]);
  EXPECT_EQ(viewText(v), "ACGTN");
  EXPECT_EQ(DNASeq(reads[0]).seq_len, 5);
}

TEST(MMAPReads, EachReadStartsAfterThePreviousReadsNul) {
  TempDir dir;
  // Read 1's offset points at read 0's NUL.
  const std::string text = std::string("\0ACGT\0GGA\0", 10);
  writeBytes(dir.file("r"), readFile(2, {0, 5}, text));
  MMAPReads reads(dir.file("r").c_str());
  EXPECT_EQ(viewText(reads.view(0)), "ACGT");
  EXPECT_EQ(viewText(reads.view(1)), "GGA");
  EXPECT_EQ(reads[1], reads.ReadMem + 6);
}

TEST(MMAPReads, ReadWithoutBasesIsAnEmptyViewInsideTheFile) {
  TempDir dir;
  writeBytes(dir.file("r"), readFile(2, {0, 1}, std::string("?\0AC\0", 5)));
  MMAPReads reads(dir.file("r").c_str());
  DNASeq v = reads.view(0);
  EXPECT_EQ(v.seq_len, 0);
  EXPECT_EQ(v.seq, reads.ReadMem + 1);
  EXPECT_EQ(viewText(reads.view(1)), "AC");
}

TEST(MMAPReads, IdsOutsideTheFileGiveNullAndAnEmptyViewSilently) {
  TempDir dir;
  writeBytes(dir.file("r"), testing_support::readFileBytes({"ACG", "TT"}));
  MMAPReads reads(dir.file("r").c_str());
  for (unsigned id : {2u, 3u, 0xFFFFFFFFu}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(reads[id], nullptr) << id;
    DNASeq v = reads.view(id);
    EXPECT_EQ(v.seq, nullptr);
    EXPECT_EQ(v.seq_len, 0);
    EXPECT_EQ(DNASeq(reads[id]).seq_len, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << id;
  }
}

TEST(MMAPReads, ManyReadsRoundTrip) {
  TempDir dir;
  std::vector<std::string> texts = testing_support::randomReads(7, 200, 0, 150);
  writeBytes(dir.file("r"), testing_support::readFileBytes(texts));
  MMAPReads reads(dir.file("r").c_str());
  ASSERT_EQ(reads.nRead, texts.size());
  for (unsigned id = 0; id < texts.size(); ++id) EXPECT_EQ(viewText(reads.view(id)), texts[id]) << id;
}

// A damaged file is a one-line Failure naming the file (and the read, where
// there is one); it is found before any byte outside the mapping is read.
void expectFailure(const std::string& bytes, const std::vector<std::string>& mentions, int readid = -1) {
  TempDir dir;
  const std::string path = dir.file("reads.bin");
  writeBytes(path, bytes);
  try {
    MMAPReads reads(path.c_str());
    if (readid < 0) {
      ADD_FAILURE() << "file was accepted";
      return;
    }
    reads.view(static_cast<unsigned>(readid));
    ADD_FAILURE() << "read " << readid << " was accepted";
  } catch (const Failure& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.rfind(path + ": ", 0), 0u) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    for (const std::string& m : mentions) EXPECT_NE(msg.find(m), std::string::npos) << msg << " lacks " << m;
  }
}

TEST(MMAPReads, FileTooShortForItsCountOrTable) {
  for (size_t len : {0u, 1u, 7u}) expectFailure(std::string(len, '\1'), {"too short"});
  expectFailure(readFile(3, {0, 2}, ""), {"too short", "3 reads"});
  expectFailure(readFile(3, {0, 2}, std::string("\0AC\0G\0", 6)), {"3 reads"});  // table cut short by the text
  // Counts whose table size would wrap around 64 bits.
  expectFailure(readFile(1ULL << 61, {0}, std::string("\0A\0", 3)), {"too short"});
  expectFailure(readFile(~0ULL, {0}, std::string("\0A\0", 3)), {"too short"});
  // A table that fits but leaves no text area at all.
  expectFailure(readFile(1, {0}, ""), {"no text area"});
  expectFailure(readFile(0, {}, ""), {"no text area"});
}

// A FASTA/FASTQ file (or anything else) given where a read file belongs:
// the message says it is no read file, and points to readpack when it
// looks like reads.
TEST(MMAPReads, FileThatIsNoReadFileIsCalledSo) {
  const std::string fq = "@r1 x\nACGTACGT\n+\nIIIIIIII\n";
  const std::string readpack = "readpack makes a read file from it";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> mentions;
    bool pointsToReadpack;
  } cases[] = {
      {"FASTQ", fq, {"offset table of", "this is not a read file", "does not fit the file's size", "looks like FASTQ"}, true},
      {"FASTA", ">r1\nACGT\n", {"this is not a read file", "looks like FASTA (it starts with '>')"}, true},
      {"FASTQ after a byte-order mark", "\xEF\xBB\xBF" + fq, {"this is not a read file", "looks like FASTQ"}, true},
      {"gzip", testing_support::gzipBytes(fq), {"this is not a read file", "gzip-compressed"}, true},
      {"FASTQ shorter than a read count", "@r\nA\n", {"too short for its read count", "this is not a read file", "looks like FASTQ"}, true},
      {"binary data with a count far above the size", std::string(64, '\x7f'), {"this is not a read file", "does not fit"}, false},
      {"a read file cut inside its table", readFile(3, {0, 2}, ""), {"3 reads", "a read file cut short, or not a read file"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> mentions = c.mentions;
    expectFailure(c.bytes, mentions);
    TempDir dir;
    writeBytes(dir.file("reads.bin"), c.bytes);
    try {
      MMAPReads reads(dir.file("reads.bin").c_str());
      ADD_FAILURE() << "accepted";
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()).find(readpack) != std::string::npos, c.pointsToReadpack) << e.what();
    }
  }
}

TEST(MMAPReads, ZeroReadsWithATextAreaIsAccepted) {
  TempDir dir;
  writeBytes(dir.file("r"), readFile(0, {}, std::string("\0", 1)));
  MMAPReads reads(dir.file("r").c_str());
  EXPECT_EQ(reads.nRead, 0u);
  EXPECT_EQ(reads[0], nullptr);
}

TEST(MMAPReads, OffsetOutsideTheTextArea) {
  const std::string text = std::string("\0AC\0", 4);
  for (uint64_t off : {4ULL, 5ULL, 1ULL << 40, ~0ULL})
    expectFailure(readFile(2, {0, off}, text), {"read 1", "outside the text area"}, 1);
}

TEST(MMAPReads, TextWithoutTerminatingNul) {
  // The last read runs to the end of the file.
  expectFailure(readFile(2, {0, 3}, std::string("\0AC\0GT", 6)), {"read 1", "NUL"}, 1);
  // The offset points at the last byte, so the text would start past the end.
  expectFailure(readFile(1, {3}, std::string("\0AC\0", 4)), {"read 0", "NUL"}, 0);
  expectFailure(readFile(1, {0}, "?ACGT"), {"read 0", "NUL"}, 0);
  // The last read is checked when the file is opened; an earlier one when it
  // is used, so the well-formed reads around it stay readable.
  TempDir dir;
  writeBytes(dir.file("last"), readFile(2, {0, 3}, std::string("\0AC\0GT", 6)));
  EXPECT_THROW(MMAPReads(dir.file("last").c_str()), Failure);
  writeBytes(dir.file("r"), readFile(2, {5, 0}, std::string("\0AC\0GT", 6)));
  MMAPReads reads(dir.file("r").c_str());
  EXPECT_EQ(viewText(reads.view(1)), "AC");
  EXPECT_THROW(reads[0], Failure);
}

TEST(MMAPReads, ReadCountAboveTheTableIsFoundAtOpen) {
  // With one read too many the table takes the first 8 bytes of the text
  // area as the last offset; the other reads would be read 8 bytes late.
  std::string bytes = testing_support::readFileBytes({"ACGTACGTAC", "GGTTGGTTGG"});
  bytes[0] = 3;
  expectFailure(bytes, {"read 2", "outside the text area"});
}

TEST(MMAPReads, MissingFileRaisesTheFixedMessage) {
  TempDir dir;
  try {
    MMAPReads reads(dir.file("none").c_str());
    ADD_FAILURE() << "a missing file was mapped";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not open file for memory map.");
  }
}

TEST(DNASeq, ViewOfATextOrOfNothing) {
  DNASeq empty;
  EXPECT_EQ(empty.seq, nullptr);
  EXPECT_EQ(empty.seq_len, 0);
  DNASeq none(static_cast<const char*>(nullptr));
  EXPECT_EQ(none.seq, nullptr);
  EXPECT_EQ(none.seq_len, 0);
  const char* text = "GATTACA";
  DNASeq v(text);
  EXPECT_EQ(v.seq, text);
  EXPECT_EQ(v.seq_len, 7);
  v.setSeq(text + 4);
  EXPECT_EQ(v.seq_len, 3);
  EXPECT_EQ(DNASeq::ComplementBase['A'], 'T');
  EXPECT_EQ(DNASeq::ComplementBase['C'], 'G');
  EXPECT_EQ(DNASeq::ComplementBase['G'], 'C');
  EXPECT_EQ(DNASeq::ComplementBase['T'], 'A');
}

}  // namespace

namespace {

TEST(MMAPReads, MeanLengthFromTheTextAreaAlone) {
  struct Case {
    std::vector<std::string> reads;
    double mean;
  };
  const std::vector<Case> cases = {
      {{"ACGT"}, 4.0}, {{"ACGT", "AC"}, 3.0}, {{"A", "", "ACGTACGTAC"}, 11.0 / 3}, {{""}, 0.0}};
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    writeBytes(dir.file("r"), testing_support::readFileBytes(c.reads));
    EXPECT_DOUBLE_EQ(MMAPReads(dir.file("r").c_str()).meanLength(), c.mean) << c.reads.size() << " reads";
  }
}

TEST(MMAPReads, MeanLengthOfNoReadIsZero) {
  testing_support::TempDir dir;
  std::string bytes;
  putU64(bytes, 0);
  writeBytes(dir.file("r"), bytes + std::string(1, '\0'));
  EXPECT_EQ(MMAPReads(dir.file("r").c_str()).meanLength(), 0.0);
}

TEST(MMAPReads, PackedInOrderOnlyWhenEachTextEndsWhereTheNextStarts) {
  const struct {
    const char* name;
    uint64_t nRead;
    std::vector<uint64_t> table;
    std::string text;
    bool packed;
  } cases[] = {
      {"as written", 3, {0, 4, 5}, std::string("?ACG\0\0TT\0", 9), true},
      {"no reads", 0, {}, std::string("?\0", 2), true},
      {"texts in another order", 2, {3, 0}, std::string("?TT\0ACG\0", 8), false},
      {"a gap between texts", 2, {0, 5}, std::string("?ACG\0\0TT\0", 9), false},
      {"two reads share a text", 2, {0, 0}, std::string("?ACG\0", 5), false},
      {"a NUL inside a text", 2, {0, 5}, std::string("?AC\0G\0TT\0", 9), false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeBytes(dir.file("r"), readFile(c.nRead, c.table, c.text));
    MMAPReads reads(dir.file("r").c_str());
    EXPECT_EQ(reads.packedInOrder(), c.packed) << c.name;
  }
  // What the suite's writer makes is packed.
  TempDir dir;
  writeBytes(dir.file("r"), testing_support::readFileBytes({"ACGT", "", "GGGTTTAAAC", "A"}));
  EXPECT_TRUE(MMAPReads(dir.file("r").c_str()).packedInOrder());
}

}  // namespace
