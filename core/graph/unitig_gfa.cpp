/*
 * Writes the header, then a segment per unitig, then the links, which name unitigs by their index
 * in the same vector. Text is built in room reserved from the output and handed over by commit, so
 * each reservation must cover what is put before the next commit. Sequences and read paths can be
 * long and go out in pieces.
 */
#include "graph/unitig_gfa.h"

#include <algorithm>

#include "base/failure.h"
#include "reads/dna_seq.h"

std::string unitigName(size_t i) { return "utg" + std::to_string(i + 1); }

namespace {

// The read's label: its name, or its id.
std::string_view label(const ReadLabel& nameOf, uint32_t read, char* idText) {
  // The returned view may point into idText, so it must be used before the next call with that
  // buffer.
  const std::string_view n = nameOf ? nameOf(read) : std::string_view();
  if (n.empty()) return {idText, static_cast<size_t>(putNumber(idText, read) - idText)};
  for (const char c : n)
    if (c < ' ' || c > '~')
      throw Failure("read " + std::to_string(read) + ": its name \"" + std::string(n) +
                    "\" holds a byte a GFA text tag cannot (printable ASCII only)");
  return n;
}

// Base i of the unitig's bases on a strand.
char baseAt(const std::string& seq, bool minus, size_t i) {
  // On the minus strand base 0 is the complement of the last base: for ACGG it is C.
  return minus ? DNASeq::ComplementBase[static_cast<unsigned char>(seq[seq.size() - 1 - i])] : seq[i];
}

// The mismatches of a link: the end of `from` on its strand against the
// start of `to` on its strand, over the overlap.
long long linkMismatches(const std::string& from, bool fromMinus, const std::string& to, bool toMinus, size_t overlap) {
  // Cut to the shorter sequence, so the subtraction below cannot wrap and no index runs past an
  // end. With 10 bases in `from` and an overlap of 3, its bases 7 to 9 meet bases 0 to 2 of `to`.
  overlap = std::min({overlap, from.size(), to.size()});
  long long n = 0;
  for (size_t i = 0; i < overlap; ++i)
    n += baseAt(from, fromMinus, from.size() - overlap + i) != baseAt(to, toMinus, i);
  return n;
}

}  // namespace

void writeUnitigGfa(TextOut& out, const std::vector<Unitig>& unitigs, const std::vector<std::string>& sequences,
                    const std::vector<UnitigLink>& links, const ReadLabel& nameOf) {
  out.put("H\tVN:Z:1.0\n");
  char idText[kNumberRoom];
  for (size_t u = 0; u < unitigs.size(); ++u) {
    const Unitig& t = unitigs[u];
    const std::string name = unitigName(u);
    char* p = out.reserve(name.size() + 3 * kNumberRoom + 32);
    p = putText(p, "S\t");
    p = putText(p, name);
    *p++ = '\t';
    out.commit(p);
    // The line's start is committed first, so the bases follow it; the pointer from before is
    // spent and new room is reserved after.
    out.putBlock(sequences[u]);
    p = out.reserve(3 * kNumberRoom + 32);
    p = putText(p, "\tLN:i:");
    p = putNumber(p, static_cast<long long>(sequences[u].size()));
    p = putText(p, "\tRC:i:");
    p = putNumber(p, static_cast<long long>(t.path.size()));
    p = putText(p, "\trd:Z:");
    out.commit(p);
    for (size_t i = 0; i < t.path.size(); ++i) {
      const std::string_view n = label(nameOf, readOf(t.path[i]), idText);
      // Room is made per read, for its label, a comma and the strand, so a path of any length
      // fits.
      p = out.reserve(n.size() + 2);
      if (i > 0) *p++ = ',';
      p = putText(p, n);
      *p++ = isMinus(t.path[i]) ? '-' : '+';
      out.commit(p);
    }
    out.put("\n");
  }
  for (const UnitigLink& l : links) {
    const std::string a = unitigName(l.from), b = unitigName(l.to);
    char* p = out.reserve(a.size() + b.size() + kNumberRoom + 16);
    *p++ = 'L';
    *p++ = '\t';
    p = putText(p, a);
    *p++ = '\t';
    *p++ = l.fromMinus ? '-' : '+';
    *p++ = '\t';
    p = putText(p, b);
    *p++ = '\t';
    *p++ = l.toMinus ? '-' : '+';
    *p++ = '\t';
    p = putNumber(p, l.overlap);
    p = putText(p, "M\tNM:i:");
    // Uses the same strands as the line's signs, so the count belongs to the ends the link joins.
    p = putNumber(p, linkMismatches(sequences[l.from], l.fromMinus, sequences[l.to], l.toMinus, l.overlap));
    *p++ = '\n';
    out.commit(p);
  }
}
