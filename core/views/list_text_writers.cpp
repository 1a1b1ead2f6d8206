#include "views/list_text_writers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "cli/olapkit_version.h"

void writeTsv(TextOut& out, uint32_t readid, const ListEntries& neighbors,
              const std::vector<EntryOverlap>& overlaps, uint64_t onceForward, const ReadMates* mates) {
  if (mates && !mates->any()) mates = nullptr;
  char lead[kNumberRoom + 1];  // the read id and a tab, the same on every line
  char* leadEnd = putNumber(lead, readid);
  *leadEnd++ = '\t';
  const std::string_view leadText(lead, static_cast<size_t>(leadEnd - lead));
  for (size_t i = 0; i < neighbors.size(); ++i) {
    if (onceForward && !shownOnce(readid, neighbors[i].neighbor, onceForward)) continue;
    char* p = out.reserve(5 * kNumberRoom + 7);
    p = putText(p, leadText);
    p = putNumber(p, neighbors[i].neighbor);
    *p++ = '\t';
    p = putNumber(p, neighbors[i].info.get_offset());
    *p++ = '\t';
    p = putNumber(p, overlaps[i].nerr);
    *p++ = '\t';
    p = putNumber(p, overlaps[i].len);
    if (mates) {
      *p++ = '\t';
      *p++ = mates->areMates(readid, neighbors[i].neighbor) ? '1' : '0';
    }
    *p++ = '\n';
    out.commit(p);
  }
}

namespace {
// Bytes copied past a label's end by copyLabel; labels_ ends in that many
// spare bytes.
constexpr size_t kCopySlack = 16;

}  // namespace

PafLabels::PafLabels(const std::vector<int>& lengths, const std::function<std::string_view(uint32_t)>& nameOf,
                     uint64_t forward) {
  label_.reserve(forward);
  for (uint64_t id = 0; id < forward; ++id) {
    const std::string_view name = nameOf ? nameOf(static_cast<uint32_t>(id)) : std::string_view();
    char tail[2 * kNumberRoom + 2];  // the id when there is no name, and the length
    char* p = tail;
    if (name.empty()) p = putNumber(p, static_cast<long long>(id));
    *p++ = '\t';
    p = putNumber(p, lengths[id]);
    *p++ = '\t';
    const uint64_t start = labels_.size();
    labels_.insert(labels_.end(), name.begin(), name.end());
    labels_.insert(labels_.end(), tail, p);
    const size_t size = labels_.size() - start;
    if (size > UINT32_MAX) throw Failure("read " + std::to_string(id) + ": a name of " +
                                         std::to_string(name.size()) + " bytes, too long for PAF");
    label_.push_back({start, static_cast<uint32_t>(size), lengths[id]});
  }
  labels_.resize(labels_.size() + kCopySlack);
}

PafWriter::PafWriter(TextOut& out, const std::vector<int>& lengths,
                     const std::function<std::string_view(uint32_t)>& nameOf, uint64_t forward, PafStyle style)
    : out_(out), forward_(forward), style_(style) {
  // Checked before the labels are made, as it always was.
  if (style_.eqx && !style_.reads) throw Failure("-cigar eqx needs the reads' bases");
  labels_ = std::make_shared<const PafLabels>(lengths, nameOf, forward);
}

PafWriter::PafWriter(TextOut& out, std::shared_ptr<const PafLabels> labels, uint64_t forward, PafStyle style)
    : out_(out), forward_(forward), style_(style), labels_(std::move(labels)) {
  if (style_.eqx && !style_.reads) throw Failure("-cigar eqx needs the reads' bases");
}

namespace {
// Labels are short: copied 16 bytes at a time with fixed-size copies (no
// call), ending up to kCopySlack - 1 bytes past the label's end, inside the
// room reserved for the line, where the next column overwrites them.
inline char* copyLabel(char* p, const char* from, size_t size) {
  for (size_t k = 0; k < size; k += 16) std::memcpy(p + k, from + k, 16);
  return p + size;
}

// A read's neighbors lie anywhere in the label table: their labels are
// fetched this many entries ahead of the line being formatted, so that the
// waits overlap instead of adding up.
constexpr size_t kLabelAhead = 12;
constexpr size_t kTextAhead = 6;
}  // namespace

void PafWriter::read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps) {
  using Label = PafLabels::Label;
  const Label* const label = labels_->labels();
  const char* const text = labels_->text();
  const uint64_t forward = forward_;
  const auto targetOf = [forward](uint32_t neighbor) {
    return neighbor >= forward ? neighbor - forward : uint64_t{neighbor};
  };
  const Label& query = label[readid];
  const bool once = style_.once;
  const bool eqx = style_.eqx;
  const ReadMates* const mates = style_.mates.any() ? &style_.mates : nullptr;
  const size_t n = neighbors.size();
  for (size_t i = 0; i < n && i < kLabelAhead; ++i) __builtin_prefetch(label + targetOf(neighbors[i].neighbor));
  const MMAPReads* reads = eqx ? style_.reads : nullptr;
  for (size_t i = 0; i < n && reads && i < kLabelAhead; ++i) __builtin_prefetch(reads->ReadIdx + neighbors[i].neighbor);
  for (size_t i = 0; i < n; ++i) {
    if (i + kLabelAhead < n) __builtin_prefetch(label + targetOf(neighbors[i + kLabelAhead].neighbor));
    if (reads) {
      // The neighbors' bases lie anywhere in the read file: their offsets,
      // then the texts, fetched ahead as the labels are.
      if (i + kLabelAhead < n) __builtin_prefetch(reads->ReadIdx + neighbors[i + kLabelAhead].neighbor);
      if (i + kTextAhead < n) {
        const uint32_t ahead = neighbors[i + kTextAhead].neighbor;
        if (ahead < reads->nRead) {
          const char* text = reads->ReadMem + load_u64(reads->ReadIdx + ahead) + 1;
          __builtin_prefetch(text);
          __builtin_prefetch(text + 63);
          __builtin_prefetch(text + 127);
        }
      }
    }
    if (i + kTextAhead < n) {
      const Label& ahead = label[targetOf(neighbors[i + kTextAhead].neighbor)];
      __builtin_prefetch(text + ahead.start);
      __builtin_prefetch(text + ahead.start + ahead.size - 1);
    }
    const uint32_t neighbor = neighbors[i].neighbor;
    if (neighbor == readid) continue;  // aligners leave self hits out too
    if (once && !shownOnce(readid, neighbor, forward)) continue;
    const EntryOverlap& o = overlaps[i];
    const bool minus = neighbor >= forward;
    const Label& target = label[targetOf(neighbor)];
    int tst = o.st2, ted = o.st2 + o.len;
    if (minus) {
      // The neighbor is the target read reversed: map the interval back.
      tst = target.length - (o.st2 + o.len);
      ted = target.length - o.st2;
    }
    // The tags: NM:i, and cg:Z with one run (or, with eqx, up to one run a
    // base, each at most 4 digits and its letter).
    const size_t tags = (eqx ? 16 + 5 * static_cast<size_t>(o.len) : 16 + kNumberRoom) + 8;
    char* p = out_.reserve(query.size + target.size + 2 * kCopySlack + 12 * kNumberRoom + tags);
    p = copyLabel(p, text + query.start, query.size);
    p = putNumber(p, o.st1);
    *p++ = '\t';
    p = putNumber(p, o.st1 + o.len);
    *p++ = '\t';
    *p++ = minus ? '-' : '+';
    *p++ = '\t';
    p = copyLabel(p, text + target.start, target.size);
    p = putNumber(p, tst);
    *p++ = '\t';
    p = putNumber(p, ted);
    *p++ = '\t';
    p = putNumber(p, o.len - o.nerr);
    *p++ = '\t';
    p = putNumber(p, o.len);
    p = putText(p, "\t255\tNM:i:");
    p = putNumber(p, o.nerr);
    p = putText(p, "\tcg:Z:");
    if (eqx) {
      p = putEqx(p, readid, neighbor, o, minus);
    } else {
      p = putNumber(p, o.len);
      *p++ = 'M';
    }
    if (mates && mates->areMates(readid, neighbor)) p = putText(p, "\tmt:i:1");
    *p++ = '\n';
    out_.commit(p);
  }
}

char* PafWriter::putEqx(char* p, uint32_t readid, uint32_t neighbor, const EntryOverlap& o, bool minus) {
  // The neighbor's own text: a complement is a read of the read file too.
  const char* a = (*style_.reads)[readid] + o.st1;
  const char* b = (*style_.reads)[neighbor] + o.st2;
  runs_.clear();
  for (int k = 0; k < o.len;) {
    const bool same = a[k] == b[k];
    int end = k + 1;
    while (end < o.len && (a[end] == b[end]) == same) ++end;
    runs_.emplace_back(end - k, same ? '=' : 'X');
    k = end;
  }
  // PAF's CIGAR runs along the target's forward strand; on the minus strand
  // that is the overlap read backwards.
  if (minus) std::reverse(runs_.begin(), runs_.end());
  for (const auto& [count, op] : runs_) {
    p = putNumber(p, count);
    *p++ = op;
  }
  return p;
}

// By exact integer comparison: no rounding puts an entry in the next bin.
size_t mismatchRateBin(int nerr, int len) {
  if (nerr == 0) return 0;
  const long long scaled = 100LL * nerr;
  static const int kUpper[] = {1, 2, 5, 10};
  for (size_t i = 0; i < 4; ++i)
    if (scaled <= static_cast<long long>(kUpper[i]) * len) return i + 1;
  return 5;
}

namespace {

std::string percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * static_cast<double>(part) / whole);
  return buf;
}

}  // namespace

void ListSummary::read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps) {
  entries_ += neighbors.size();
  uint64_t others = 0;
  for (size_t i = 0; i < neighbors.size(); ++i) {
    const EntryOverlap& o = overlaps[i];
    if (neighbors[i].neighbor == readid) {
      ++selfEntries_;
      continue;
    }
    ++others;
    ++rateBins_[mismatchRateBin(o.nerr, o.len)];
    if (mates_.areMates(readid, neighbors[i].neighbor)) ++mateEntries_;
  }
  if (others > 0) perRead_.push_back(others);
}

void ListSummary::writeVersion(TextOut& out) {
  const std::string line = std::string("version:              olapkit ") + kOlapkitVersion + "\n";
  out.put(line);
}

void ListSummary::write(TextOut& out, uint64_t reads, bool revcomp) {
  char line[256];
  auto put = [&](int n) { out.put({line, static_cast<size_t>(std::clamp<int>(n, 0, sizeof line - 1))}); };
  put(std::snprintf(line, sizeof line, "reads:                %llu%s\n",
                    static_cast<unsigned long long>(reads),
                    revcomp ? " forward reads (-revcomp 1: their neighbors on both strands "
                              "are counted)"
                            : ""));
  put(std::snprintf(line, sizeof line, "reads with neighbors: %zu (%s of the reads)\n",
                    perRead_.size(), percent(perRead_.size(), reads).c_str()));
  if (perRead_.empty()) {
    put(std::snprintf(line, sizeof line, "neighbors per read:   none\n"));
  } else {
    std::sort(perRead_.begin(), perRead_.end());
    const size_t n = perRead_.size();
    const uint64_t twiceMedian = perRead_[(n - 1) / 2] + perRead_[n / 2];
    put(std::snprintf(line, sizeof line,
                      "neighbors per read:   min %llu, median %llu%s, max %llu "
                      "(over reads with neighbors; self entries not counted)\n",
                      static_cast<unsigned long long>(perRead_.front()),
                      static_cast<unsigned long long>(twiceMedian / 2),
                      twiceMedian % 2 ? ".5" : "",
                      static_cast<unsigned long long>(perRead_.back())));
  }
  put(std::snprintf(line, sizeof line, "entries:              %llu (%llu of them self entries)\n",
                    static_cast<unsigned long long>(entries_),
                    static_cast<unsigned long long>(selfEntries_)));
  const uint64_t others = entries_ - selfEntries_;
  put(std::snprintf(line, sizeof line,
                    "mismatch rate (mismatches / overlap) of the %llu other entries:\n",
                    static_cast<unsigned long long>(others)));
  for (size_t b = 0; b < rateBins_.size(); ++b)
    put(std::snprintf(line, sizeof line, "  %-9s %12llu  %7s\n", kMismatchRateBins[b],
                      static_cast<unsigned long long>(rateBins_[b]),
                      percent(rateBins_[b], others).c_str()));
  if (mates_.any())
    put(std::snprintf(line, sizeof line,
                      "mates:                %llu pairs (names NAME/1 and NAME/2); %llu of the other entries are "
                      "between the two mates of a fragment (PAF tag mt:i:1)\n",
                      static_cast<unsigned long long>(mates_.pairs()),
                      static_cast<unsigned long long>(mateEntries_)));
}

// What the run left out of the list: the coverage filter's share, from
// the plan (reads counted over the whole read file).
void ListSummary::writeSkipped(TextOut& out, const ShardPlan& plan) {
  const auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  char line[512];
  auto put = [&](int len) { out.put({line, static_cast<size_t>(std::clamp<int>(len, 0, sizeof line - 1))}); };
  if (plan.max_cov == 0) {
    put(std::snprintf(line, sizeof line, "coverage filter:      off (max_cov 0): no k-mer skipped\n"));
    return;
  }
  put(std::snprintf(line, sizeof line,
                    "coverage filter:      max_cov %d skipped %llu k-mers of %llu or more occurrences "
                    "(%llu occurrences)\n",
                    plan.max_cov, n(plan.skipped.kmers), n(3ULL * plan.max_cov), n(plan.skipped.occurrences)));
  const uint64_t reads = plan.skipped.reads.value_or(0);
  put(std::snprintf(line, sizeof line,
                    "skipped reads:        %llu of the %llu reads of the read file (%s) occur only in "
                    "skipped k-mers and have no neighbors\n",
                    n(reads), n(plan.reads), percent(reads, plan.reads).c_str()));
}

// Overlapping pairs the scans found but the list format cannot hold.
void ListSummary::writeUnstored(TextOut& out, uint64_t pairs) {
  char line[256];
  const int len = std::snprintf(line, sizeof line,
                                "not stored:           %llu overlapping pairs not stored: their offset or "
                                "mismatch count does not fit the list format\n",
                                static_cast<unsigned long long>(pairs));
  out.put({line, static_cast<size_t>(std::clamp<int>(len, 0, sizeof line - 1))});
}

