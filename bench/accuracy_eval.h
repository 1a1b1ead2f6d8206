// Scores a set of reported read overlaps (PAF, or SGA's ASQG) against the
// truth of simulated reads: each read's true place on the genome, as ART's
// SAM output gives it (reference, leftmost position, span from the CIGAR,
// strand from flag 16). bench/accuracy.sh runs it through accuracy_eval.
//
// The truth of a pair of reads: its true overlap is the length of the
// intersection of their genome intervals (0 on different references), its
// strand relation "same" when both reads come from one strand of the genome,
// "opposite" otherwise. A reported pair names two reads and a relation (PAF
// strand '+' or '-', ASQG rc 0 or 1); a pair reported more than once with
// one relation (a PAF line from each read, several alignments) counts once.
// A reported pair is
//   found        when the reads truly overlap and the relation is right;
//   wrong strand when they truly overlap but the relation is wrong;
//   false        when they do not overlap in the genome at all.
// Recall at T bases: found pairs with a true overlap of T or more, over all
// true pairs with an overlap of T or more (counted by a sweep over the
// intervals, never listed).
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace accuracy {

// The overlap lengths recall is given at.
inline constexpr std::array<uint32_t, 5> kThresholds = {20, 30, 40, 50, 80};

struct TrueRead {
  uint32_t ref = 0;    // reference sequence (number of its first appearance)
  uint64_t start = 0;  // 0-based leftmost base on the reference's forward strand
  uint64_t end = 0;    // one past the last base
  bool reverse = false;
};

struct HashSv {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Reads in the order of the SAM, found by name.
class Truth {
 public:
  // ART's SAM (or any SAM with one primary line per read): header lines are
  // skipped; a line that cannot be read throws std::runtime_error naming its
  // number. A name seen twice throws too.
  static Truth fromSam(std::istream& in);
  void add(std::string_view name, std::string_view ref, uint64_t start, uint64_t end, bool reverse);

  size_t size() const { return reads_.size(); }
  const TrueRead& read(uint32_t id) const { return reads_[id]; }
  // The read's id, or -1 when no read has that name.
  int64_t find(std::string_view name) const;
  // The true overlap of two reads in bases (0: none).
  uint64_t overlap(uint32_t a, uint32_t b) const;
  bool sameStrand(uint32_t a, uint32_t b) const { return reads_[a].reverse == reads_[b].reverse; }

 private:
  std::vector<TrueRead> reads_;
  std::unordered_map<std::string, uint32_t, HashSv, std::equal_to<>> byName_;
  std::unordered_map<std::string, uint32_t, HashSv, std::equal_to<>> refs_;
};

// True pairs (each unordered pair of different reads once) with an overlap of
// at least each threshold, in all and by strand relation.
struct TruthCounts {
  std::array<uint64_t, kThresholds.size()> all{}, same{}, opposite{};
};
TruthCounts countTruePairs(const Truth& truth);

// The read sequences of a FASTQ or FASTA file, by the truth's read ids
// (names up to the first space or tab; reads the truth lacks throw).
class ReadSeqs {
 public:
  static ReadSeqs fromFastx(std::istream& in, const Truth& truth);
  std::string_view seq(uint32_t id) const;
  bool has(uint32_t id) const { return id < begin_.size() && begin_[id] != kNone; }

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};
  std::string text_;
  std::vector<uint64_t> begin_, len_;
};

// Mismatches of the gapless alignment of query [qs, qe) against target
// [ts, te) (equal lengths): with reverse, the query's bases lie against the
// reverse complement of the target's, target coordinates being on its
// forward strand (PAF's convention). Bases compare case-insensitively; N
// differs from every base.
uint32_t gaplessMismatches(std::string_view q, uint64_t qs, std::string_view t, uint64_t ts, uint64_t len,
                           bool reverse);

// One reported overlap.
struct Reported {
  std::string_view query, target;
  bool opposite = false;
  // PAF only (has_coords): coordinates and the NM:i tag (has_nm).
  bool has_coords = false, has_nm = false;
  uint64_t qlen = 0, qs = 0, qe = 0, tlen = 0, ts = 0, te = 0, nm = 0;
};
// A PAF line (tab-separated; 12 fields or more). False for a line that is
// not PAF.
bool parsePafLine(std::string_view line, Reported& out);
// An ASQG line: true only for an ED line ("ED\tid1 id2 s1 e1 l1 s2 e2 l2 rc nd"),
// which fills out; other lines (HT, VT) give false and leave it.
bool parseAsqgLine(std::string_view line, Reported& out);

struct Score {
  TruthCounts truth;
  std::array<uint64_t, kThresholds.size()> found{}, foundSame{}, foundOpposite{};
  uint64_t lines = 0;          // overlap lines read
  uint64_t selfLines = 0;      // lines of a read against itself (left out)
  uint64_t reported = 0;       // distinct (pair, relation)
  uint64_t falsePairs = 0;     // reported pairs that do not overlap in the genome
  uint64_t wrongStrand = 0;    // reported pairs that overlap, with the wrong relation
  uint64_t foundAny = 0;       // reported with the right relation and a true overlap of >= 1 base
  uint64_t nmChecked = 0;      // lines whose NM:i was recomputed
  uint64_t nmWrong = 0;        // ... and differed from the recomputation
  uint64_t notGapless = 0;     // lines whose query and target spans differ (NM not checkable)
};

class Scorer {
 public:
  // seqs may be null: then no NM check.
  Scorer(const Truth& truth, const ReadSeqs* seqs) : truth_(truth), seqs_(seqs) {}
  // One overlap; throws std::runtime_error for a read the truth lacks or
  // coordinates outside the reads.
  void add(const Reported& r);
  // Reads a whole PAF (asqg false) or ASQG (asqg true) stream; throws on a
  // line that is not one, naming its number.
  void addStream(std::istream& in, bool asqg);
  Score finish();

 private:
  const Truth& truth_;
  const ReadSeqs* seqs_;
  std::vector<uint64_t> keys_;
  Score s_;
};

// The table of bench/accuracy.sh: its header, and one row.
std::string tableHeader();
std::string tableRow(const std::string& reads, const std::string& tool, const Score& s, bool nm);
// What the truth holds, one line.
std::string truthLine(const std::string& reads, const Truth& truth, const TruthCounts& c);

}  // namespace accuracy
