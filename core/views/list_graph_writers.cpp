#include "views/list_graph_writers.h"

#include <string>
#include <unordered_set>

#include "base/failure.h"
#include "reads/dna_seq.h"

OverlapPlace placeOverlap(const EntryOverlap& o, uint64_t xf, uint64_t yf, int l1, int l2) {
  const bool xInside = o.len == l1;  // then st1 is 0: x from end to end
  const bool yInside = o.len == l2;
  if (xInside && yInside) {
    if (xf == yf) return OverlapPlace::Self;
    return xf > yf ? OverlapPlace::ReadContained : OverlapPlace::NeighborContained;
  }
  if (xInside) return OverlapPlace::ReadContained;
  if (yInside) return OverlapPlace::NeighborContained;
  return OverlapPlace::Dovetail;
}

namespace {

std::string idText(uint64_t id) { return std::to_string(id); }

// GFA 1.0 segment names: printable ASCII without spaces, not starting with
// '*' or '='; '+' or '-' followed by ',' would confuse path lines.
bool validSegmentName(std::string_view s) {
  if (s.empty() || s[0] == '*' || s[0] == '=') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < '!' || c > '~') return false;
    if ((c == '+' || c == '-') && i + 1 < s.size() && s[i + 1] == ',') return false;
  }
  return true;
}

// Whether read `id`, taken as a forward read, is where the complements of
// a read file packed with -revcomp would start: half of all reads, read 0
// backwards and complemented.
bool secondHalfComplements(const MMAPReads& reads, const std::vector<int>& lengths, uint64_t forward, uint64_t id) {
  if (forward != lengths.size() || forward % 2 != 0 || id != forward / 2 || lengths[0] != lengths[id]) return false;
  const char* a = reads[0];
  const char* b = reads[static_cast<unsigned>(id)];
  const size_t len = static_cast<size_t>(lengths[0]);
  for (size_t j = 0; j < len; ++j)
    if (b[len - 1 - j] != DNASeq::ComplementBase[static_cast<unsigned char>(a[j])]) return false;
  return true;
}

}  // namespace

GfaWriter::GfaWriter(TextOut& out, const MMAPReads& reads, const std::vector<int>& lengths,
                     const ReadLabel& nameOf, uint64_t forward, bool once, bool sequences)
    : out_(out), lengths_(lengths), nameOf_(nameOf), forward_(forward), once_(once) {
  out_.put("H\tVN:Z:1.0\n");
  std::unordered_set<std::string> seen;
  if (nameOf_) seen.reserve(forward);
  for (uint64_t id = 0; id < forward; ++id) {
    std::string own;
    std::string_view n = nameOf_ ? nameOf_(static_cast<uint32_t>(id)) : std::string_view();
    if (n.empty()) {
      own = idText(id);
      n = own;
    }
    if (nameOf_) {
      if (!validSegmentName(n))
        throw Failure("read " + std::to_string(id) + ": its name \"" + std::string(n) +
                      "\" is no GFA 1.0 segment name (printable, no space, not starting with * or =)");
      // An empty name line gives the id, which could be another read's name.
      if (!seen.emplace(n).second) {
        if (secondHalfComplements(reads, lengths, forward, id) && n == nameOf_(0))
          throw Failure("read " + std::to_string(id) + ": its name \"" + std::string(n) +
                        "\" is read 0's too, and it is read 0's reverse complement: the read file looks "
                        "packed with readpack -revcomp 1 (give -revcomp 1)");
        throw Failure("read " + std::to_string(id) + ": its name \"" + std::string(n) +
                      "\" is an earlier read's too; GFA segment names must differ (leave out -names to "
                      "name the reads by their ids)");
      }
    }
    const int len = lengths[id];
    char* p = out_.reserve(n.size() + static_cast<size_t>(len) + 3 * kNumberRoom + 16);
    p = putText(p, "S\t");
    p = putText(p, n);
    *p++ = '\t';
    // An empty field is no sequence in GFA 1.0: a read of no bases is '*'.
    if (sequences && len > 0) {
      p = putText(p, std::string_view(reads[static_cast<unsigned>(id)], static_cast<size_t>(len)));
    } else {
      *p++ = '*';
    }
    p = putText(p, "\tLN:i:");
    p = putNumber(p, len);
    *p++ = '\n';
    out_.commit(p);
  }
}

std::string_view GfaWriter::name(uint64_t id) const {
  const std::string_view n = nameOf_ ? nameOf_(static_cast<uint32_t>(id)) : std::string_view();
  return n;
}

void GfaWriter::read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps) {
  const uint64_t forward = forward_;
  char xid[kNumberRoom], yid[kNumberRoom];
  std::string_view xname = name(readid);
  if (xname.empty()) xname = std::string_view(xid, static_cast<size_t>(putNumber(xid, readid) - xid));
  for (size_t i = 0; i < neighbors.size(); ++i) {
    const uint32_t neighbor = neighbors[i].neighbor;
    if (neighbor == readid) continue;
    if (once_ && !shownOnce(readid, neighbor, forward)) continue;
    const uint64_t yf = forwardRead(neighbor, forward);
    const EntryOverlap& o = overlaps[i];
    const int l1 = lengths_[readid], l2 = lengths_[yf];
    const OverlapPlace place = placeOverlap(o, readid, yf, l1, l2);
    if (place == OverlapPlace::Self) continue;
    std::string_view yname = name(yf);
    if (yname.empty()) yname = std::string_view(yid, static_cast<size_t>(putNumber(yid, static_cast<long long>(yf)) - yid));
    const char ys = neighbor >= forward ? '-' : '+';
    char* p = out_.reserve(xname.size() + yname.size() + 6 * kNumberRoom + 32);
    // The segments in order, their strands, and the position of a C line.
    std::string_view a = xname, b = yname;
    char as = '+', bs = ys;
    char kind = 'L';
    long long pos = -1;
    switch (place) {
      case OverlapPlace::Dovetail:
        // Base j of y lies against base j + offset of x: with st1 > 0 x
        // comes first, y's start overlapping x's end; otherwise y first.
        if (o.st1 == 0) std::swap(a, b), std::swap(as, bs);
        break;
      case OverlapPlace::NeighborContained:
        kind = 'C';
        pos = o.st1;
        break;
      case OverlapPlace::ReadContained:
        // The container y on '+': on the minus strand x's complement lies
        // at the mirrored place of y.
        kind = 'C';
        std::swap(a, b);
        as = '+';
        bs = ys;
        pos = ys == '+' ? o.st2 : l2 - (o.st2 + o.len);
        break;
      case OverlapPlace::Self:
        break;
    }
    *p++ = kind;
    *p++ = '\t';
    p = putText(p, a);
    *p++ = '\t';
    *p++ = as;
    *p++ = '\t';
    p = putText(p, b);
    *p++ = '\t';
    *p++ = bs;
    *p++ = '\t';
    if (kind == 'C') {
      p = putNumber(p, pos);
      *p++ = '\t';
    }
    p = putNumber(p, o.len);
    p = putText(p, "M\tNM:i:");
    p = putNumber(p, o.nerr);
    *p++ = '\n';
    out_.commit(p);
  }
}

ContainedReads::ContainedReads(const std::vector<int>& lengths, uint64_t forward)
    : lengths_(lengths), forward_(forward), contained_(forward, false) {}

void ContainedReads::read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps) {
  for (size_t i = 0; i < neighbors.size(); ++i) {
    const uint32_t neighbor = neighbors[i].neighbor;
    if (neighbor == readid) continue;
    const uint64_t yf = forwardRead(neighbor, forward_);
    switch (placeOverlap(overlaps[i], readid, yf, lengths_[readid], lengths_[yf])) {
      case OverlapPlace::ReadContained:
        contained_[readid] = true;
        break;
      case OverlapPlace::NeighborContained:
        // Also from this side: a list need not hold the pair on both.
        contained_[yf] = true;
        break;
      default:
        break;
    }
  }
}

void ContainedReads::write(TextOut& out, const ReadLabel& nameOf) const {
  for (uint64_t id = 0; id < contained_.size(); ++id) {
    if (!contained_[id]) continue;
    const std::string_view n = nameOf ? nameOf(static_cast<uint32_t>(id)) : std::string_view();
    char* p = out.reserve(n.size() + kNumberRoom + 1);
    p = n.empty() ? putNumber(p, static_cast<long long>(id)) : putText(p, n);
    *p++ = '\n';
    out.commit(p);
  }
}
