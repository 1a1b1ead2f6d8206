/*
 * Scores reported read overlaps against the simulated reads' places on the genome. A SAM stream
 * becomes a table of intervals whose indices serve as read ids; the sequences and the packed pair
 * keys use the same ids, so that table must be complete before reads are loaded or lines scored.
 * Parsed PAF or ASQG lines pass one by one through the scorer, which may recompute their
 * mismatches and keeps one key per line. Finishing removes duplicate keys, classifies each pair
 * and adds the true pair counts that the table's percentages divide by.
 */
#include "accuracy_eval.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace accuracy {

namespace {

// Empty fields are kept, so "a\t\tb" gives three fields and empty input gives one; f[0] therefore
// exists for every caller. The views point into s and last only as long as its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> f;
  size_t p = 0;
  while (true) {
    const size_t q = s.find(sep, p);
    f.push_back(s.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
    if (q == std::string_view::npos) break;
    p = q + 1;
  }
  return f;
}

// The whole field must be a number that fits: empty text, a sign, overflow or trailing characters
// give false. Use v only on true, since "12x" stores 12 and still fails.
bool toU64(std::string_view s, uint64_t& v) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string_view firstWord(std::string_view s) {
  const size_t e = s.find_first_of(" \t");
  return e == std::string_view::npos ? s : s.substr(0, e);
}

// getline removes only the '\n', so a line ending in CRLF would otherwise keep '\r' in its last
// field.
std::string_view chomp(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

char complement(char c) {
  switch (upper(c)) {
    case 'A': return 'T';
    case 'C': return 'G';
    case 'G': return 'C';
    case 'T': return 'A';
    default: return 'N';
  }
}

std::string pct(uint64_t a, uint64_t b) {
  if (b == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 100.0 * double(a) / double(b));
  return buf;
}

// Two decimals keep small error rates visible: 3 of 10000 gives 0.03, where pct would print 0.0.
std::string pct2(uint64_t a, uint64_t b) {
  if (b == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", 100.0 * double(a) / double(b));
  return buf;
}

}  // namespace

void Truth::add(std::string_view name, std::string_view ref, uint64_t start, uint64_t end, bool reverse) {
  auto r = refs_.find(ref);
  if (r == refs_.end()) r = refs_.emplace(std::string(ref), uint32_t(refs_.size())).first;
  // The id is the index the read is about to get, so this must come before the push_back.
  if (!byName_.emplace(std::string(name), uint32_t(reads_.size())).second)
    throw std::runtime_error("read name " + std::string(name) + " appears twice");
  reads_.push_back({r->second, start, end, reverse});
}

Truth Truth::fromSam(std::istream& in) {
  Truth t;
  std::string line;
  uint64_t no = 0;
  while (std::getline(in, line)) {
    ++no;
    const std::string_view l = chomp(line);
    if (l.empty() || l[0] == '@') continue;
    const auto f = split(l, '\t');
    uint64_t flag = 0, pos = 0;
    // Position 0 must be refused, because pos - 1 below would wrap around.
    if (f.size() < 6 || !toU64(f[1], flag) || !toU64(f[3], pos) || pos == 0)
      throw std::runtime_error("SAM line " + std::to_string(no) + ": not a SAM record");
    // Secondary and supplementary lines repeat a read's name, which add would reject as a
    // duplicate.
    if (flag & 0x904) continue;  // unmapped, secondary, supplementary
    // The span on the reference: M, D, N, = and X consume it.
    uint64_t span = 0, n = 0;
    bool digits = false;
    // For 10S50M2D48M the span is 50 + 2 + 48 = 100; the clipped bases count for nothing. With
    // position 101 the read covers [100, 200).
    for (char c : f[5]) {
      if (c >= '0' && c <= '9') {
        n = n * 10 + uint64_t(c - '0');
        digits = true;
        continue;
      }
      if (!digits) throw std::runtime_error("SAM line " + std::to_string(no) + ": bad CIGAR");
      if (c == 'M' || c == 'D' || c == 'N' || c == '=' || c == 'X') span += n;
      n = 0;
      digits = false;
    }
    // Digits left over mean a length without its operation, as in 50M3.
    if (digits || span == 0) throw std::runtime_error("SAM line " + std::to_string(no) + ": bad CIGAR");
    t.add(f[0], f[2], pos - 1, pos - 1 + span, (flag & 16) != 0);
  }
  // getline ends the loop at end of input and on a failed read alike; only bad() tells them apart.
  if (in.bad()) throw std::runtime_error("SAM: read error");
  return t;
}

int64_t Truth::find(std::string_view name) const {
  const auto i = byName_.find(name);
  return i == byName_.end() ? -1 : int64_t(i->second);
}

uint64_t Truth::overlap(uint32_t a, uint32_t b) const {
  const TrueRead &x = reads_[a], &y = reads_[b];
  if (x.ref != y.ref) return 0;
  // The ends are unsigned, so e > s is tested before subtracting. [100, 200) and [150, 250) share
  // 50 bases; intervals that merely touch share none.
  const uint64_t s = std::max(x.start, y.start), e = std::min(x.end, y.end);
  return e > s ? e - s : 0;
}

TruthCounts countTruePairs(const Truth& truth) {
  std::vector<uint32_t> order(truth.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const TrueRead &x = truth.read(a), &y = truth.read(b);
    return x.ref != y.ref ? x.ref < y.ref : x.start < y.start;
  });
  TruthCounts c;
  // Reads of one reference in order of start: a pair is counted from its
  // first read x; the reads after x overlap it while they start before x ends.
  for (size_t p = 0; p < order.size(); ++p) {
    const TrueRead& x = truth.read(order[p]);
    for (size_t q = p + 1; q < order.size(); ++q) {
      const TrueRead& y = truth.read(order[q]);
      // Sorting makes this break final: every later read starts no earlier or lies on a later
      // reference.
      if (y.ref != x.ref || y.start >= x.end) break;
      // y starts no earlier than x, so the intersection begins at y.start; the min covers a y
      // contained in x. An overlap of 50 counts at 20, 30, 40 and 50.
      const uint64_t len = std::min(x.end, y.end) - y.start;
      const bool same = x.reverse == y.reverse;
      for (size_t k = 0; k < kThresholds.size(); ++k) {
        // Thresholds ascend, so the first one missed ends the search.
        if (len < kThresholds[k]) break;
        ++c.all[k];
        ++(same ? c.same : c.opposite)[k];
      }
    }
  }
  return c;
}

ReadSeqs ReadSeqs::fromFastx(std::istream& in, const Truth& truth) {
  ReadSeqs r;
  r.begin_.assign(truth.size(), kNone);
  r.len_.assign(truth.size(), 0);
  std::string line;
  int64_t cur = -1;
  bool fastq = false;
  int state = 0;  // FASTQ: 0 header, 1 sequence, 2 plus, 3 quality
  while (std::getline(in, line)) {
    const std::string_view l = chomp(line);
    // The state decides what a FASTQ line is, so a quality line beginning with '@' is not taken
    // for a header. FASTA stays in state 1, where sequence may span several lines until the next
    // '>'.
    if (state == 0 || (!fastq && !l.empty() && l[0] == '>')) {
      if (l.empty()) continue;
      if (l[0] != '@' && l[0] != '>') throw std::runtime_error("reads: expected a header, got " + std::string(l));
      fastq = l[0] == '@';
      const std::string_view name = firstWord(l.substr(1));
      cur = truth.find(name);
      if (cur < 0) throw std::runtime_error("reads: read " + std::string(name) + " is not in the SAM");
      r.begin_[cur] = r.text_.size();
      state = 1;
      continue;
    }
    if (state == 1) {
      r.text_.append(l);
      r.len_[cur] += l.size();
      if (fastq) state = 2;
      continue;
    }
    if (state == 2) {
      state = 3;
      continue;
    }
    state = 0;  // the quality line
  }
  return r;
}

std::string_view ReadSeqs::seq(uint32_t id) const {
  if (!has(id)) throw std::runtime_error("reads: no sequence for read " + std::to_string(id));
  return std::string_view(text_).substr(begin_[id], len_[id]);
}

// Indexes without bounds checks, so the caller must ensure both spans lie inside their reads. In
// reverse, query base j faces target base ts + len - 1 - j: ACG against CGT gives 0 mismatches.
uint32_t gaplessMismatches(std::string_view q, uint64_t qs, std::string_view t, uint64_t ts, uint64_t len,
                           bool reverse) {
  uint32_t m = 0;
  for (uint64_t j = 0; j < len; ++j) {
    const char a = upper(q[qs + j]);
    const char b = reverse ? complement(t[ts + len - 1 - j]) : upper(t[ts + j]);
    m += a != b || a == 'N' || b == 'N';
  }
  return m;
}

// Fills a fresh record and copies it at the end, so a rejected line leaves out untouched and no
// tag carries over from the previous line. The names are views into the line's text.
bool parsePafLine(std::string_view line, Reported& out) {
  line = chomp(line);
  const auto f = split(line, '\t');
  if (f.size() < 12 || (f[4] != "+" && f[4] != "-")) return false;
  Reported r;
  r.query = f[0];
  r.target = f[5];
  r.opposite = f[4] == "-";
  if (!toU64(f[1], r.qlen) || !toU64(f[2], r.qs) || !toU64(f[3], r.qe) || !toU64(f[6], r.tlen) ||
      !toU64(f[7], r.ts) || !toU64(f[8], r.te))
    return false;
  r.has_coords = true;
  for (size_t i = 12; i < f.size(); ++i)
    if (f[i].substr(0, 5) == "NM:i:") r.has_nm = toU64(f[i].substr(5), r.nm);
  out = r;
  return true;
}

// has_coords stays false, which keeps these overlaps out of the mismatch check in Scorer::add.
bool parseAsqgLine(std::string_view line, Reported& out) {
  line = chomp(line);
  if (line.substr(0, 3) != "ED\t") return false;
  const auto f = split(line.substr(3), ' ');
  uint64_t rc = 0;
  if (f.size() < 9 || !toU64(f[8], rc) || rc > 1) throw std::runtime_error("ASQG: bad ED line");
  Reported r;
  r.query = f[0];
  r.target = f[1];
  r.opposite = rc == 1;
  out = r;
  return true;
}

void Scorer::add(const Reported& r) {
  ++s_.lines;
  const int64_t a = truth_.find(r.query), b = truth_.find(r.target);
  if (a < 0) throw std::runtime_error("read " + std::string(r.query) + " is not in the SAM");
  if (b < 0) throw std::runtime_error("read " + std::string(r.target) + " is not in the SAM");
  if (a == b) {
    ++s_.selfLines;
    return;
  }
  if (seqs_ && r.has_coords && r.has_nm) {
    // The second test is needed because unsigned differences wrap: 10 to 5 and 20 to 15 would look
    // like equal spans.
    if (r.qe - r.qs != r.te - r.ts || r.qe < r.qs) {
      ++s_.notGapless;
    } else {
      const std::string_view q = seqs_->seq(uint32_t(a)), t = seqs_->seq(uint32_t(b));
      if (r.qe > q.size() || r.te > t.size())
        throw std::runtime_error("overlap of " + std::string(r.query) + " and " + std::string(r.target) +
                                 " reaches beyond a read");
      ++s_.nmChecked;
      s_.nmWrong += gaplessMismatches(q, r.qs, t, r.ts, r.qe - r.qs, r.opposite) != r.nm;
    }
  }
  // Ordering the ids makes A-B and B-A one key. Reads 5 and 3 on opposite strands give 3 << 33 | 5
  // << 1 | 1. The lower id has 31 bits of room, so ids must stay below 2^31.
  const uint64_t lo = uint64_t(std::min(a, b)), hi = uint64_t(std::max(a, b));
  keys_.push_back(lo << 33 | hi << 1 | uint64_t(r.opposite));
}

void Scorer::addStream(std::istream& in, bool asqg) {
  std::string line;
  uint64_t no = 0;
  // r holds views into line, so each record must be scored before the next getline overwrites the
  // text.
  Reported r;
  while (std::getline(in, line)) {
    ++no;
    if (line.empty()) continue;
    if (asqg) {
      if (parseAsqgLine(line, r)) add(r);
    } else {
      if (!parsePafLine(line, r)) throw std::runtime_error("PAF line " + std::to_string(no) + ": not PAF");
      add(r);
    }
  }
  if (in.bad()) throw std::runtime_error("read error");
}

// Call once, after the last add: the keys are given up here and the tallies in s_ are not reset.
Score Scorer::finish() {
  std::sort(keys_.begin(), keys_.end());
  // The relation is part of the key, so a pair reported both ways stays as two entries, one of
  // them with the wrong strand.
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  s_.reported = keys_.size();
  for (uint64_t k : keys_) {
    const uint32_t a = uint32_t(k >> 33), b = uint32_t((k >> 1) & 0xffffffffu);
    const bool opposite = k & 1;
    const uint64_t len = truth_.overlap(a, b);
    if (len == 0) {
      ++s_.falsePairs;
      continue;
    }
    // Equal values mean a contradiction: same strand but reported opposite, or the reverse.
    if (truth_.sameStrand(a, b) == opposite) {
      ++s_.wrongStrand;
      continue;
    }
    ++s_.foundAny;
    for (size_t i = 0; i < kThresholds.size(); ++i) {
      if (len < kThresholds[i]) break;
      ++s_.found[i];
      ++(opposite ? s_.foundOpposite : s_.foundSame)[i];
    }
  }
  s_.truth = countTruePairs(truth_);
  keys_.clear();
  keys_.shrink_to_fit();
  return s_;
}

// The columns must match the order of the cells in tableRow.
std::string tableHeader() {
  return "| reads | program and settings | found >= 20 % | >= 30 % | >= 40 % | >= 50 % | >= 80 % | "
         "same strand >= 40 % | opposite strands >= 40 % | pairs reported | without true overlap | % | "
         "wrong strand | NM checked | NM wrong |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
}

std::string tableRow(const std::string& reads, const std::string& tool, const Score& s, bool nm) {
  std::string row = "| ";
  auto cell = [&row](const std::string& v) {
    row.append(v);
    row.append(" | ");
  };
  cell(reads);
  cell(tool);
  for (size_t i = 0; i < kThresholds.size(); ++i) cell(pct(s.found[i], s.truth.all[i]));
  // Index of 40 in kThresholds; it must follow any change to that list, as must the index 2 in
  // truthLine.
  const size_t k40 = 2;
  cell(pct(s.foundSame[k40], s.truth.same[k40]));
  cell(pct(s.foundOpposite[k40], s.truth.opposite[k40]));
  cell(std::to_string(s.reported));
  cell(std::to_string(s.falsePairs));
  cell(pct2(s.falsePairs, s.reported));
  cell(std::to_string(s.wrongStrand));
  if (nm) {
    cell(std::to_string(s.nmChecked));
    std::string wrong = std::to_string(s.nmWrong);
    if (s.notGapless) wrong.append(" (" + std::to_string(s.notGapless) + " not gapless)");
    cell(wrong);
  } else {
    // Placeholders keep the row as wide as the header.
    cell("-");
    cell("-");
  }
  row.back() = '\n';  // "... | " ends "... |\n"
  return row;
}

std::string truthLine(const std::string& reads, const Truth& truth, const TruthCounts& c) {
  std::string s = reads + ": " + std::to_string(truth.size()) + " reads; true pairs";
  // Only the first threshold goes without a leading comma.
  for (size_t i = 0; i < kThresholds.size(); ++i)
    s += std::string(i ? "," : "") + " >= " + std::to_string(kThresholds[i]) + ": " + std::to_string(c.all[i]);
  s += " (>= 40: " + std::to_string(c.same[2]) + " same strand, " + std::to_string(c.opposite[2]) +
       " opposite)\n";
  return s;
}

}  // namespace accuracy
