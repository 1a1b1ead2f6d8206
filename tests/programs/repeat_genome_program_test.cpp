// build/bench/repeat_genome, the benchmarks' genome writer, as a process:
// its FASTA holds the generator's genome in sequences of -chrom bases, its
// summary line the true shares, and a bad command line or a failed write
// leaves one message and no file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process_runner.h"
#include "repeat_genome.h"
#include "test_support.h"

namespace {

using testing_support::readBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// Runs the genome writer as a child process and judges it by its exit status, its error stream and
// the files left in a temporary folder. The first test reads the FASTA back with parseFasta and
// compares the joined sequences and the summary line with a genome generated inside the test from
// the same size and seed. The second passes bad arguments, then a file size limit, and expects an
// empty folder after each run.
RunResult runGenome(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return testing_support::runProcess(REPEAT_GENOME_PATH, args, options);
}

// names[i] belongs to sequences[i]; longestLine measures sequence lines only, not headers.
struct Fasta {
  std::vector<std::string> names, sequences;
  size_t longestLine = 0;
};

// Joins wrapped lines back into whole sequences. A header grows both vectors at once, which keeps
// them in step, and text before the first header is dropped.
Fasta parseFasta(const std::string& text) {
  Fasta f;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline ends at the text's end; at then passes the size and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line[0] == '>') {
      f.names.push_back(line.substr(1));
      f.sequences.emplace_back();
    } else if (!f.sequences.empty()) {
      f.sequences.back() += line;
      f.longestLine = std::max(f.longestLine, line.size());
    }
    at = end + 1;
  }
  return f;
}

// One decimal, so 40000 of 1000000 gives "4.0%". whole must not be zero.
std::string percent(uint64_t part, uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

TEST(RepeatGenomeProgram, WritesTheGeneratorsGenomeInSequencesOfChromBases) {
  TempDir dir;
  const RunResult a = runGenome({"-size", "1M", "-seed", "3", "-chrom", "300K", "-o", dir.file("a.fa")});
  ASSERT_EQ(a.status, 0) << a.err;
  // The same values as the first run in another order and without suffixes, so 1M must mean
  // 1000000 and 300K 300000 for the bytes to match.
  const RunResult b = runGenome({"-seed", "3", "-o", dir.file("b.fa"), "-size", "1000000", "-chrom", "300000"});
  ASSERT_EQ(b.status, 0) << b.err;
  const RunResult c = runGenome({"-size", "1M", "-seed", "4", "-chrom", "300K", "-o", dir.file("c.fa")});
  ASSERT_EQ(c.status, 0) << c.err;
  const std::string bytes = readBytes(dir.file("a.fa"));
  EXPECT_EQ(bytes, readBytes(dir.file("b.fa")));
  EXPECT_NE(bytes, readBytes(dir.file("c.fa")));

  const Fasta f = parseFasta(bytes);
  EXPECT_EQ(f.names, (std::vector<std::string>{"chr1", "chr2", "chr3", "chr4"}));
  // Fatal on a mismatch, because the loop below indexes four entries.
  ASSERT_EQ(f.sequences.size(), 4u);
  // Three full sequences take 900000 bases and the last one the remaining 100000.
  const size_t lengths[] = {300000, 300000, 300000, 100000};
  std::string all;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f.sequences[i].size(), lengths[i]) << f.names[i];
    all += f.sequences[i];
  }
  EXPECT_EQ(f.longestLine, 60u);
  const repeat_genome::Genome g = repeat_genome::generate(1000000, 3);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of a million bases.
  EXPECT_TRUE(all == g.bases);

  // One line with the shares the genome's labels give.
  const auto counts = repeat_genome::kindCounts(g);
  uint64_t gc = 0;
  for (char base : g.bases) gc += base == 'G' || base == 'C';
  std::string expected = "repeat_genome: " + dir.file("a.fa") + ": 1000000 bases in 4 sequences, GC " +
                         percent(gc, 1000000) + ", repeats " + percent(1000000 - counts[0], 1000000) + " (";
  for (int k = 1; k < repeat_genome::kKinds; ++k) {
    expected += std::string(k > 1 ? ", " : "") + kindName(static_cast<repeat_genome::Kind>(k)) + " " +
                percent(counts[static_cast<size_t>(k)], 1000000);
  }
  EXPECT_EQ(a.err, expected + ")\n");
  // The line expected above follows the generator's own labels and would move with them; these
  // literal shares would not.
  EXPECT_NE(a.err.find("repeats 30.0% (SINE 10.0%, LINE 10.0%, segmental duplications 4.0%"), std::string::npos)
      << a.err;

  // One sequence when -chrom is the size or more.
  const RunResult one = runGenome({"-size", "5000", "-o", dir.file("one.fa")});
  ASSERT_EQ(one.status, 0) << one.err;
  // -chrom was left out, so the default sequence length must reach 5000 bases for chr1 to stand
  // alone.
  EXPECT_EQ(parseFasta(readBytes(dir.file("one.fa"))).names, (std::vector<std::string>{"chr1"}));
  EXPECT_NE(one.err.find(": 5000 bases in 1 sequence, "), std::string::npos) << one.err;
}

TEST(RepeatGenomeProgram, BadCommandLinesAndFailedWritesLeaveNoFile) {
  TempDir dir;
  const std::string out = dir.file("g.fa");
  // message need only occur somewhere in the error output, so a case may give just its beginning.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The twenty nines exceed 64 bits and must be refused like malformed text, not wrapped; 999 is
  // one below the lower bound.
  const Case cases[] = {
      {{"-size", "10X", "-o", out}, "repeat_genome: -size: expected a number of bases (as 5000, 250K, 10M or 1G), got \"10X\""},
      {{"-size", "M", "-o", out}, "repeat_genome: -size: expected a number of bases"},
      {{"-size", "1MM", "-o", out}, "repeat_genome: -size: expected a number of bases"},
      {{"-size", "99999999999999999999", "-o", out}, "repeat_genome: -size: expected a number of bases"},
      {{"-size", "999", "-o", out}, "repeat_genome: -size: expected 1K to 4G bases, got \"999\""},
      {{"-size", "5G", "-o", out}, "repeat_genome: -size: expected 1K to 4G bases"},
      {{"-size", "1M", "-chrom", "0", "-o", out}, "repeat_genome: -chrom: expected at least one base"},
      {{"-size", "1M", "-seed", "-1", "-o", out}, "repeat_genome: -seed: expected"},
      {{"-o", out}, "repeat_genome: missing -size"},
      {{"-size", "1M"}, "repeat_genome: missing -o"},
      {{"-size", "1M", "-o", out, "-frob", "1"}, "Unrecognized option: -frob"},
      {{"-size", "1M", "-o", dir.file("no/such/g.fa")}, dir.file("no/such/g.fa") + ": cannot create output file"},
  };
  for (const Case& c : cases) {
    // Needs at least two arguments in each case.
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    const RunResult r = runGenome(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share one folder, so a file left by one would also fail those after it.
    EXPECT_TRUE(dir.list().empty());
  }

  // A write that fails (past a file size limit) ends the run with one line
  // naming the file; neither the file nor its draft stays.
  RunOptions limited;
  // A million bases need ten times this limit, so the write fails partway.
  limited.fileSizeLimit = 100000;
  const RunResult r = runGenome({"-size", "1M", "-o", out}, limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("repeat_genome: " + out + ": ", 0), 0u) << r.err;
  // The first newline is also the last character, hence exactly one line. Empty output would pass
  // here, as both sides wrap to the same value, but fails the prefix check above.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_TRUE(dir.list().empty());
}

}  // namespace
