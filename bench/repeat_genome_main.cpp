// repeat_genome: writes a simulated genome with eukaryote-like repeats as
// FASTA, for the benchmarks at sizes past a bacterium's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/failure.h"
#include "base/output_file.h"
#include "cli/option_table.h"
#include "cli/program_main.h"
#include "repeat_genome.h"

namespace {

// Turns a size, a seed and a sequence length into a FASTA file, with a one-line summary on
// standard error. The options are parsed into a struct, checked, and only then is the whole genome
// generated in memory and cut into sequences and lines. One option table serves both parsing and
// the help text, which main sets between the two fixed parts of the usage.
const char kUsageHead[] =
    "repeat_genome: writes a simulated genome with eukaryote-like repeats as FASTA\n"
    "\n"
    "Usage: repeat_genome -size N -o FILE [-seed N] [-chrom N]\n"
    "\n";

// The lengths, rates and shares quoted here are typed by hand and repeat constants in
// repeat_genome.cpp and the defaults of Shares, so a change there has to be made here too.
const char kUsageTail[] =
    "\n"
    "Sizes are bases, with K, M or G for thousands, millions or billions\n"
    "(10M: 10,000,000 bases).\n"
    "\n"
    "The genome: random background (GC 37-45%, changing every 100 kb) with\n"
    "about 30% repeats: a SINE-like family (a 280-base body and a poly-A tail)\n"
    "in three subfamilies whose copies differ from them by 12-20%, 6-12% and\n"
    "1-6% (10%); a LINE-like family of 6 kb in an old and a young subfamily,\n"
    "most copies 5'-truncated, 1-20% diverged (10%); segmental duplications:\n"
    "copies of stretches of 5-50 kb, 0.5-3% diverged, half of them inverted\n"
    "(4%); satellite arrays of 10-60 kb of a 100-200 base monomer, copies 1-4%\n"
    "apart (3%); microsatellites of 1-6 base units over 15-300 bases (3%).\n"
    "Changes are substitutions and small insertions and deletions; copies lie\n"
    "on either strand. The same size and seed give the same bytes.\n"
    "\n"
    "The sequences are named chr1, chr2, ...; lines of 60 bases. Standard\n"
    "error gets one line: the size, the GC share and the share of each kind of\n"
    "repeat. FILE appears only when complete.\n";

// Sizes stay text until run converts them, since they may carry a unit letter. An empty size or
// out means the option was not given.
struct GenomeOptions {
  std::string size, chrom = "50M", out;
  uint64_t seed = 1;
};

// The table is handed pointers into o, so o has to outlive its use. The defaultIs texts repeat the
// initial values in GenomeOptions and must be kept in step with them.
OptionTable optionTable(GenomeOptions& o) {
  OptionTable t;
  t.text("-size", &o.size).shows("N", "the genome's size in bases (at least 1K)");
  t.text("-o", &o.out).shows("FILE", "the FASTA file to write");
  t.whole("-seed", &o.seed, 0, INT64_MAX).shows("N", "the seed of the generator").defaultIs("1");
  t.text("-chrom", &o.chrom).shows("N", "the length of each sequence; the last one takes the rest").defaultIs("50M");
  return t;
}

// "10M" -> 10000000; an OptionError naming the word for anything else.
uint64_t bases(const std::string& word, const std::string& text) {
  const auto bad = [&] {
    return OptionError(word + ": expected a number of bases (as 5000, 250K, 10M or 1G), got \"" + text + "\"");
  };
  size_t digits = 0;
  uint64_t n = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // Keeps n * 10 + 9 within 64 bits whatever the next digit is. The price is that the six
    // largest 64-bit values are refused although they would fit.
    if (n > (UINT64_MAX - 9) / 10) throw bad();
    n = n * 10 + static_cast<uint64_t>(text[digits++] - '0');
  }
  // Needs at least one digit and allows at most one character after the digits: "10M" has two
  // digits and length 3, so it passes, while "10MB" and "M" fail.
  if (digits == 0 || digits + 1 < text.size()) throw bad();
  uint64_t unit = 1;
  if (digits < text.size()) {
    switch (text[digits]) {
      case 'K': case 'k': unit = 1000; break;
      case 'M': case 'm': unit = 1000000; break;
      case 'G': case 'g': unit = 1000000000; break;
      default: throw bad();
    }
  }
  // Dividing first avoids an overflowing product: with G the limit is 18446744073, so 18446744074G
  // is refused.
  if (n > UINT64_MAX / unit) throw bad();
  return n * unit;
}

// The whole must not be zero; run passes the genome size, already checked to be at least
// kSmallest.
std::string percent(uint64_t part, uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

int run(int argc, char** argv) {
  GenomeOptions options;
  optionTable(options).parse(argc, argv);
  if (options.size.empty()) throw UsageError("missing -size (the genome's size in bases)");
  if (options.out.empty()) throw UsageError("missing -o (the FASTA file to write)");
  const uint64_t size = bases("-size", options.size);
  const uint64_t chrom = bases("-chrom", options.chrom);
  // The generator holds about four bytes per base (the genome and a label
  // per base, before and after the segmental duplications).
  if (size < repeat_genome::kSmallest || size > 4000000000ULL)
    throw OptionError("-size: expected 1K to 4G bases, got \"" + options.size + "\"");
  // With a zero length the loop over sequences would never advance.
  if (chrom == 0) throw OptionError("-chrom: expected at least one base, got \"" + options.chrom + "\"");

  // The output exists (under a temporary name) before the work, so a bad
  // folder fails at once.
  OutputFile out(options.out);
  const repeat_genome::Genome genome = repeat_genome::generate(size, options.seed);

  constexpr size_t kLine = 60;
  uint64_t sequences = 0;
  // A size of 120M with the default 50M gives starts at 0, 50M and 100M, the last sequence holding
  // 20M.
  for (uint64_t start = 0; start < size; start += chrom) {
    const std::string header = ">chr" + std::to_string(++sequences) + "\n";
    out.write(header.data(), header.size());
    // Comparing the remainder with chrom avoids computing start + chrom when a huge -chrom could
    // overflow it.
    const uint64_t end = size - start <= chrom ? size : start + chrom;
    for (uint64_t at = start; at < end; at += kLine) {
      // The last line of a sequence may be short: 130 bases give lines of 60, 60 and 10.
      out.write(genome.bases.data() + at, std::min<uint64_t>(kLine, end - at));
      out.writeByte('\n');
    }
  }
  // Reached only once every sequence is written; an exception before this leaves FILE without its
  // final name.
  out.commit();

  const auto counts = repeat_genome::kindCounts(genome);
  uint64_t gc = 0;
  for (char c : genome.bases) gc += c == 'G' || c == 'C';
  std::string line = "repeat_genome: " + options.out + ": " + std::to_string(size) + " bases in " +
                     std::to_string(sequences) + (sequences == 1 ? " sequence" : " sequences") + ", GC " +
                     percent(gc, size) + ", repeats " +
                     percent(size - counts[static_cast<size_t>(repeat_genome::Kind::Background)], size) + " (";
  // Starts at 1 to skip Background, which is the first Kind; this relies on the enum's order and
  // on kKinds matching it.
  for (int k = 1; k < repeat_genome::kKinds; ++k) {
    line += std::string(k > 1 ? ", " : "") + repeat_genome::kindName(static_cast<repeat_genome::Kind>(k)) + " " +
            percent(counts[static_cast<size_t>(k)], size);
  }
  line += ")\n";
  // The genome is complete either way; a lost summary still fails the run.
  if (std::fputs(line.c_str(), stderr) < 0 || std::fflush(stderr) != 0) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Only gives the table something to point at while the help is built; run parses into its own
  // GenomeOptions.
  GenomeOptions defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("repeat_genome", usage.c_str(), argc, argv, run);
}
