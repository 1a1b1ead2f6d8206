/*
 * Builds a small set of well-formed input files and, from it, a long list of test cases, each with
 * one input damaged, replaced by something that is no plain file, or a command line that must be
 * refused. makeGoodSet comes first: it cuts reads from one genome, derives the other files from
 * them and gets the two list files by running the scan model. makeCases hands that set to one
 * function per format, which appends cases with the expected outcome and, where that is not a
 * plain failure, the reason. writeInputs then lays the good files in a folder, with the case's
 * bytes or special form in place of what it damages. Several cases change two files together, so
 * that just the intended disagreement is left.
 */
#include "corpus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

#include "base/le_bytes.h"
#include "cli/options.h"
#include "scan_model.h"
#include "sequences.h"

namespace corpus {

namespace ts = testing_support;

// The result also starts the name of the cases made here for a format. fastxCases cuts it off
// again by its length to put "fastx (FASTA)" or "fastx (gzip)" there, so the names must keep
// starting with exactly this text.
const char* formatName(Format f) {
  switch (f) {
    case Format::Fastx: return "fastx";
    case Format::Reads: return "read file";
    case Format::Hash: return "hash file";
    case Format::Index: return "index file";
    case Format::List: return "list file";
    case Format::List2: return "second list file";
    case Format::Names: return "names file";
    case Format::PackRecord: return "pack record";
  }
  // Reached just for a value outside the enumerators above, since each of them returns.
  return "?";
}

const char* expectName(Expect e) {
  switch (e) {
    case Expect::Fail: return "fail";
    case Expect::Same: return "same";
    case Expect::Model: return "model";
  }
  return "?";
}

// The files of a case lie side by side in one folder, so no two formats may share a name. The pack
// record's name is built from the read file's, giving input.reads.pack, and follows it if that
// name changes.
std::string inputName(Format f) {
  switch (f) {
    case Format::Fastx: return "input.fq";
    case Format::Reads: return "input.reads";
    case Format::Hash: return "input.hash";
    case Format::Index: return "input.index";
    case Format::List: return "input.list";
    case Format::List2: return "second.list";
    case Format::Names: return "input.names";
    case Format::PackRecord: return inputName(Format::Reads) + ".pack";
  }
  return "?";
}

namespace {

// The header line carries a second word after the name, while the names file and the reads a case
// expects hold the bare names[i]. A reader that kept the whole header line would therefore differ
// from them.
std::string fastqOf(const std::vector<std::string>& names, const std::vector<std::string>& reads) {
  std::string s;
  for (size_t i = 0; i < reads.size(); ++i)
    s += ts::fastqRecord(names[i] + " sample", reads[i]);
  return s;
}

// Sequences are wrapped at 10 bases, so a read of 22 gives lines of 10, 10 and 2. The cuts of the
// FASTA cases count on a first line of exactly 10 bases.
std::string fastaOf(const std::vector<std::string>& names, const std::vector<std::string>& reads) {
  std::string s;
  for (size_t i = 0; i < reads.size(); ++i) {
    s += ">" + names[i] + " sample\n";
    for (size_t p = 0; p < reads[i].size(); p += 10) s += reads[i].substr(p, 10) + "\n";
  }
  return s;
}

std::string u32(uint32_t v) {
  std::string s;
  ts::putU32(s, v);
  return s;
}

std::string u64(uint64_t v) {
  std::string s;
  ts::putU64(s, v);
  return s;
}

// The string is taken by value, so the good file the caller passes stays as it was. Four bytes are
// overwritten in place and the length is kept, which holds as long as at + 4 does not pass the
// end.
std::string withU32(std::string bytes, uint64_t at, uint32_t v) {
  return bytes.replace(at, 4, u32(v));
}

std::string withU64(std::string bytes, uint64_t at, uint64_t v) {
  return bytes.replace(at, 8, u64(v));
}

// A place in a good file worth cutting at. The description ends up in the case's name after
// "before" or "1 byte into", so it is worded to follow either.
struct Boundary {
  uint64_t at;
  std::string what;  // the structure that starts there
};

// Record- or line-aligned cuts leave a shorter file that may still be
// well-formed: `accepted` says so for a cut length, with the case it makes.
struct CutRule {
  // The default accepts no cut. A rule that returns true has to set c.expect itself, because
  // addCuts fills in Fail only after a false; it may also set the reason and the reads expected
  // from what is left.
  std::function<bool(uint64_t length, Case& c)> accepted = [](uint64_t, Case&) { return false; };
};

// Cuts at every boundary and one byte into the structure that starts there.
void addCuts(std::vector<Case>& out, Format f, const std::string& bytes,
             const std::vector<Boundary>& bounds, const CutRule& rule = {}) {
  // Lengths that already have a case. Boundaries may repeat or lie one byte apart, and the same
  // length twice would be the same damaged file under two names.
  std::set<uint64_t> done;
  // Cuts at boundaries first, so a length that is both keeps that name.
  for (uint64_t into : {uint64_t{0}, uint64_t{1}}) {
    for (const Boundary& b : bounds) {
      // Boundaries 0 and 8 give the lengths 0 and 8 in the first round, then 1 and 9 in the
      // second.
      const uint64_t len = b.at + into;
      // A length equal to the file's size would be the undamaged file, so it makes no case. For
      // any other length the insert both tests and records it.
      if (len >= bytes.size() || !done.insert(len).second) continue;
      Case c;
      c.format = f;
      c.name = std::string(formatName(f)) + ": cut to " + std::to_string(len) +
               (len == 1 ? " byte, " : " bytes, ") +
               (len == b.at ? "before " : "1 byte into ") + b.what;
      c.files[f] = bytes.substr(0, len);
      // The rule is asked after name and bytes are in place, so it can add to a case that is
      // otherwise complete.
      if (!rule.accepted(len, c)) c.expect = Expect::Fail;
      out.push_back(std::move(c));
    }
  }
}

// Makes a case that replaces the bytes of one file; writeInputs takes the others from the good
// set. expect holds for the programs not named in per. Where a second file must change with the
// first, the caller adds it to c.files afterwards.
Case bytesCase(Format f, std::string name, std::string bytes, Expect expect,
               std::map<std::string, Expect> per = {}, std::string why = "") {
  Case c;
  c.format = f;
  c.name = std::string(formatName(f)) + ": " + std::move(name);
  c.files[f] = std::move(bytes);
  c.expect = expect;
  c.per = std::move(per);
  c.why = std::move(why);
  return c;
}

// The index's entries as (start, text length, count position).
struct IndexEntry {
  // An entry is the k-mer's text, a NUL and a 4-byte count, so countAt is start + len + 1 and the
  // next entry starts at start + len + 5.
  uint64_t start, len, countAt;
  uint32_t count;
};
// Walks the entries by their NULs up to the end of the file without looking at the count in the
// header. It is meant for the well-formed index of the good set: nothing here handles a text
// without its NUL or a count cut short.
std::vector<IndexEntry> indexEntries(const std::string& index) {
  std::vector<IndexEntry> out;
  // The first 4 bytes are the entry count. With a text of 8 bases, entry 0 starts at 4, its NUL is
  // at 12, its count at 13 and entry 1 starts at 17.
  uint64_t p = 4;
  while (p < index.size()) {
    uint64_t nul = index.find('\0', p);
    IndexEntry e{p, nul - p, nul + 1, load_u32(index.data() + nul + 1)};
    out.push_back(e);
    p = nul + 5;
  }
  return out;
}

// ---------------------------------------------------------------------------

void readFileCases(const GoodSet& g, std::vector<Case>& out) {
  const std::string& rf = g.files.at(Format::Reads);
  const uint64_t n = g.nReads();
  // The read count takes 8 bytes and the offset table 8 per read. With the good set's 7 reads the
  // table covers bytes 8 to 63 and the text area starts at 64.
  const uint64_t text = 8 + 8 * n;
  std::vector<Boundary> b{{0, "the read count"}, {8, "the offset table"}};
  // Starts at read 1 because the offset of read 0 is the start of the table, which is in the list
  // already.
  for (uint64_t i = 1; i < n; ++i) b.push_back({8 + 8 * i, "the offset of read " + std::to_string(i)});
  b.push_back({text, "the text area"});
  for (uint64_t i = 0; i < n; ++i) {
    // A stored offset is counted from the start of the text area and points at the NUL before the
    // read's text, hence the 1 added to reach the first base.
    uint64_t start = text + load_u64(rf.data() + 8 + 8 * i) + 1;
    b.push_back({start, "the text of read " + std::to_string(i)});
    b.push_back({start + g.reads[i].size(), "the NUL ending read " + std::to_string(i)});
  }
  // Every program reads every read of the good set.
  addCuts(out, Format::Reads, rf, b);

  // With 7 reads, a count of 6 moves the start of the text area from byte 64 to 56. The offsets
  // that remain still lie inside the file, but they lead to places 8 bytes too early.
  const std::string shifted = "the offset table gives up 8 bytes to the text area, "
                              "which the format cannot tell: only the reads that are used can be checked";
  // The table would then reach 8 bytes into the texts, and the first of their bytes would be taken
  // for one more offset.
  out.push_back(bytesCase(Format::Reads, "read count one above the offset table", withU64(rf, 0, n + 1),
                          Expect::Fail));
  out.push_back(bytesCase(Format::Reads, "read count one below the offset table", withU64(rf, 0, n - 1),
                          Expect::Fail, {{"kmerbuild", Expect::Model}}, shifted));
  out.push_back(bytesCase(Format::Reads, "read count 0", withU64(rf, 0, 0), Expect::Fail,
                          {{"kmerbuild", Expect::Model}},
                          "a read file of no reads (the rest is an unused text area) is well-formed"));
  // In 64 bits 8 + 8 * 2^61 comes to 8, so a size check done by that multiplication would find a
  // table of no bytes and let the count pass.
  out.push_back(bytesCase(Format::Reads, "read count 2^61 (8 times it wraps to 0)",
                          withU64(rf, 0, uint64_t{1} << 61), Expect::Fail));
  // Here 8 * (2^64 - 1) wraps to 8 below zero, and the header's 8 bytes bring the sum to 0: a text
  // area that seems to start at the file's first byte.
  out.push_back(bytesCase(Format::Reads, "read count 2^64-1", withU64(rf, 0, ~uint64_t{0}), Expect::Fail));
  // Offsets inside the text area run from 0 to textLen - 1. The last of them is the NUL that ends
  // the last read, with no text after it, so the cases below try both textLen and textLen - 1.
  const uint64_t textLen = rf.size() - text;
  out.push_back(bytesCase(Format::Reads, "offset of read 0 at the end of the text area",
                          withU64(rf, 8, textLen), Expect::Fail));
  // The slot of read 2 is at 8 + 8 * 2, byte 24. Adding 1 to this offset to reach the text wraps
  // to 0, so a check made after the addition would miss it.
  out.push_back(bytesCase(Format::Reads, "offset of read 2 far outside the text area",
                          withU64(rf, 8 + 16, ~uint64_t{0}), Expect::Fail));
  out.push_back(bytesCase(Format::Reads, "offset of read 0 on the last NUL (its text starts past the end)",
                          withU64(rf, 8, textLen - 1), Expect::Fail));
  // FASTA/FASTQ handed over where the read file belongs.
  out.push_back(bytesCase(Format::Reads, "the reads as FASTQ", g.files.at(Format::Fastx), Expect::Fail));
  out.push_back(bytesCase(Format::Reads, "the reads as FASTA", g.fasta, Expect::Fail));
  out.push_back(bytesCase(Format::Reads, "the reads as gzip-compressed FASTQ", ts::gzipBytes(g.files.at(Format::Fastx)),
                          Expect::Fail));
  // The file's last byte is the NUL of the last read, so without it that read would run past the
  // end of the file.
  std::string noNul = rf;
  noNul.back() = 'A';
  out.push_back(bytesCase(Format::Reads, "last read without its NUL (an A instead)", noNul, Expect::Fail));
  // A NUL between two texts that turns into a base joins them: each read is
  // still a NUL-terminated text, so the file is well-formed.
  std::string joined = rf;
  // Byte 16 holds the offset of read 1, which is the position of the NUL between the two texts.
  // Read 0 grows from 22 to 22 + 1 + 20 = 43 bases, while read 1 keeps its own start and its 20
  // bases.
  joined[text + load_u64(rf.data() + 8 + 8)] = 'A';  // the NUL before read 1's text
  out.push_back(bytesCase(Format::Reads, "NUL after read 0 turned into a base (read 0 runs on into read 1)",
                          joined, Expect::Model, {},
                          "every read is still a NUL-terminated text; the format cannot tell"));
}

void indexCases(const GoodSet& g, std::vector<Case>& out) {
  const std::string& idx = g.files.at(Format::Index);
  const std::string& hash = g.files.at(Format::Hash);
  const std::vector<IndexEntry> es = indexEntries(idx);
  const uint32_t n = static_cast<uint32_t>(es.size());

  // Entry 0 is named here and again by the loop below at the same byte; addCuts keeps the first
  // name for the length.
  std::vector<Boundary> b{{0, "the entry count"}, {4, "entry 0"}};
  // The first two entries and the last two stand for the rest. n is unsigned, so n - 2 needs an
  // index of at least two entries.
  for (uint32_t i : {0u, 1u, n - 2, n - 1}) {
    const std::string e = "entry " + std::to_string(i);
    b.push_back({es[i].start, e});
    b.push_back({es[i].start + es[i].len, "the NUL ending the k-mer of " + e});
    b.push_back({es[i].countAt, "the count of " + e});
  }
  addCuts(out, Format::Index, idx, b);

  // Expectations for the two scans where damage lies in a part of the index they do not use.
  // Programs not named in the map fall back to the case's own expectation, mostly Fail.
  const std::map<std::string, Expect> scansSame = {{"olapscan", Expect::Same}, {"olaptune", Expect::Same}};
  const std::string headerUnused = "the scans locate ranges by entry size, not by the header count";
  out.push_back(bytesCase(Format::Index, "entry count one above the entries", withU32(idx, 0, n + 1),
                          Expect::Fail, scansSame, headerUnused));
  out.push_back(bytesCase(Format::Index, "entry count 2^32-1", withU32(idx, 0, 0xFFFFFFFFu), Expect::Fail,
                          scansSame, headerUnused));
  // Takes the map by value and adds kmerfuse to the copy, so scansSame stays as it is for the
  // cases that follow.
  auto kmerfuseModel = [](std::map<std::string, Expect> m) {
    m["kmerfuse"] = Expect::Model;
    return m;
  };
  out.push_back(bytesCase(Format::Index, "entry count one below the entries", withU32(idx, 0, n - 1),
                          Expect::Fail, kmerfuseModel(scansSame),
                          "kmerfuse merges the entries the header counts and ignores the rest"));
  out.push_back(bytesCase(Format::Index, "entry count 0", withU32(idx, 0, 0), Expect::Fail,
                          kmerfuseModel(scansSame), "an input whose header says 0 entries contributes nothing"));

  // The first entry with at least two records, for counts that shift records.
  uint32_t multi = 0;
  while (multi < n && es[multi].count < 2) ++multi;
  // Without such an entry the cases below could not be built. Throwing makes a changed good set
  // show itself instead of quietly testing less.
  if (multi == n) throw std::logic_error("the good set has no k-mer with two occurrences");
  const std::string m = "entry " + std::to_string(multi);
  // The entries after this one would start one record late, and the counts together would call for
  // one record more than the hash file holds.
  out.push_back(bytesCase(Format::Index, "count of " + m + " one above its records",
                          withU32(idx, es[multi].countAt, es[multi].count + 1), Expect::Fail));
  // The entries after this one now start one record early, and the last record of the hash file is
  // left over. The sums still fit, so the outcome is whatever the model finds for the shifted
  // records.
  out.push_back(bytesCase(Format::Index, "count of " + m + " one below its records",
                          withU32(idx, es[multi].countAt, es[multi].count - 1), Expect::Model, {},
                          "the hash file may hold more records than the counts call for, and the "
                          "records of each entry are only delimited by the counts"));
  // No entry follows the last one, so nothing shifts here; its own records simply run 8 bytes past
  // the end of the hash file.
  out.push_back(bytesCase(Format::Index, "count of the last entry one above its records",
                          withU32(idx, es[n - 1].countAt, es[n - 1].count + 1), Expect::Fail));
  out.push_back(bytesCase(Format::Index, "count of entry 0 2^32-1",
                          withU32(idx, es[0].countAt, 0xFFFFFFFFu), Expect::Fail));

  const std::string textUnused = "the scans read counts, not k-mer texts";
  // The 'a' in the first tuple is not written as such: it asks for the base already there in lower
  // case, so a G becomes g and the k-mer is otherwise the same. Any other character is put in as
  // it stands.
  for (auto [what, at, ch] : {std::tuple{"lower-case base in the k-mer of entry 0", es[0].start, 'a'},
                              std::tuple{"'#' in the k-mer of the last entry", es[n - 1].start + 3, '#'}}) {
    std::string bad = idx;
    bad[at] = ch == 'a' ? static_cast<char>(std::tolower(static_cast<unsigned char>(idx[at]))) : ch;
    out.push_back(bytesCase(Format::Index, what, bad, Expect::Fail, scansSame, textUnused));
  }
  // The text now ends half way, and the bytes after the new NUL are taken for the count. With 8
  // bases the NUL replaces the fifth, and the count is read from the last three bases and the old
  // NUL, which puts what follows out of step. The scans are not excepted, since they do read
  // counts.
  std::string nulInside = idx;
  nulInside[es[0].start + es[0].len / 2] = '\0';
  out.push_back(bytesCase(Format::Index, "NUL inside the k-mer of entry 0", nulInside, Expect::Fail));
  // Entry 1 and all after it move by one byte. That breaks the equal entry size by which the scans
  // find their ranges, so unlike the changes to a letter above this one must make them fail.
  std::string longer = idx;
  longer.insert(es[1].start, "A");
  out.push_back(bytesCase(Format::Index, "entry 1 one base longer than the others", longer, Expect::Fail,
                          {{"kmerfuse", Expect::Model}},
                          "kmerfuse merges k-mers of any length without complaint"));
  out.push_back(bytesCase(Format::Index, "no NUL at all", idx.substr(0, 4) + "ACGTACGTACGT", Expect::Fail));

  // Unsorted and repeated entries, with the hash file kept in step.
  auto records = [&](uint32_t i) {
    // The hash file holds the records of the entries one after another in index order, with no
    // marks between them. With counts 2, 1 and 3, entry 2 starts at record 3, which is byte 24.
    uint64_t first = 0;
    for (uint32_t j = 0; j < i; ++j) first += es[j].count;
    return hash.substr(8 * first, 8 * es[i].count);
  };
  // The 5 bytes beyond the text are its NUL and its count.
  auto entryBytes = [&](uint32_t i) { return idx.substr(es[i].start, es[i].len + 5); };
  {
    Case c = bytesCase(Format::Index, "entries 0 and 1 swapped (records too)",
                       idx.substr(0, 4) + entryBytes(1) + entryBytes(0) + idx.substr(es[2].start),
                       Expect::Model, {}, "the scans do not need the order; kmerfuse merges unsorted inputs as they come");
    // The records have to change places with their entries, or each k-mer would be given the
    // other's occurrences. What follows the two blocks is copied from the same position as before,
    // since their sizes add up to the same sum.
    c.files[Format::Hash] = records(1) + records(0) + hash.substr(records(0).size() + records(1).size());
    out.push_back(std::move(c));
  }
  {
    // The header count goes up with the added entry, and the hash file below gets the same records
    // once more in front, so the three agree and the repetition is all that is unusual.
    std::string dup = withU32(idx, 0, n + 1);
    dup.insert(es[0].start, entryBytes(0));
    Case c = bytesCase(Format::Index, "entry 0 repeated (records too)", dup, Expect::Model, {},
                       "a repeated entry is an entry like another for the scans and for kmerfuse");
    c.files[Format::Hash] = records(0) + hash;
    out.push_back(std::move(c));
  }
}

// A hash record is 8 bytes: the read id in the first four and the position in that read in the
// other four. Nothing in the file says which k-mer a record belongs to, so changes in the number
// of records need a matching index unless they come at the very end.
void hashCases(const GoodSet& g, std::vector<Case>& out) {
  const std::string& hash = g.files.at(Format::Hash);
  const std::string& idx = g.files.at(Format::Index);
  const uint64_t nrec = hash.size() / 8;
  std::vector<Boundary> b;
  // The first two records and the last two, each cut at its start and between its two numbers.
  for (uint64_t r : {uint64_t{0}, uint64_t{1}, nrec - 2, nrec - 1}) {
    b.push_back({8 * r, "record " + std::to_string(r)});
    b.push_back({8 * r + 4, "the position of record " + std::to_string(r)});
  }
  addCuts(out, Format::Hash, hash, b);

  const std::map<std::string, Expect> fuseCopies = {{"kmerfuse", Expect::Model}};
  const std::string copied = "kmerfuse copies records without interpreting them";
  // The extra record comes after all that the counts reach, so no entry changes and the results
  // must be the same.
  out.push_back(bytesCase(Format::Hash, "one record more than the counts call for",
                          hash + hash.substr(0, 8), Expect::Same, {},
                          "a hash file may hold more records than its index counts"));
  // Record 0 need not belong to read 0, so the limit for its position comes from the read it
  // names. Positions count from 0, which makes the read's length the first value that is too
  // large.
  const uint32_t read0 = load_u32(hash.data());
  const uint32_t len0 = static_cast<uint32_t>(g.reads[read0].size());
  out.push_back(bytesCase(Format::Hash, "read id of record 0 one past the reads",
                          withU32(hash, 0, g.nReads()), Expect::Fail, fuseCopies, copied));
  out.push_back(bytesCase(Format::Hash, "read id of record 0 2^32-1", withU32(hash, 0, 0xFFFFFFFFu),
                          Expect::Fail, fuseCopies, copied));
  out.push_back(bytesCase(Format::Hash, "position of record 0 at the end of its read",
                          withU32(hash, 4, len0), Expect::Fail, fuseCopies, copied));
  out.push_back(bytesCase(Format::Hash, "position of record 0 2^32-1", withU32(hash, 4, 0xFFFFFFFFu),
                          Expect::Fail, fuseCopies, copied));

  // The first entry with two records: swap them; repeat its first one.
  const std::vector<IndexEntry> es = indexEntries(idx);
  // Counts the records before the first entry that has two or more. The loop has no end test of
  // its own: it relies on indexCases, which makeCases runs earlier and which throws if the good
  // set has no such entry.
  uint64_t first = 0;
  size_t i = 0;
  while (es[i].count < 2) first += es[i++].count;
  std::string swapped = hash;
  // Exchanges records first and first + 1, the two 8-byte stretches that meet at byte 8 * first +
  // 8. Both belong to entry i, so the index needs no change.
  std::swap_ranges(swapped.begin() + static_cast<long>(8 * first),
                   swapped.begin() + static_cast<long>(8 * first + 8),
                   swapped.begin() + static_cast<long>(8 * first + 8));
  out.push_back(bytesCase(Format::Hash, "two records of entry " + std::to_string(i) + " swapped", swapped,
                          Expect::Model, {}, "records of a k-mer may come in any order"));
  std::string dup = hash;
  // The copy goes directly before the record it repeats, inside the same entry's block.
  dup.insert(8 * first, hash.substr(8 * first, 8));
  Case c = bytesCase(Format::Hash, "a record of entry " + std::to_string(i) + " repeated (count too)", dup,
                     Expect::Model, {}, "a repeated occurrence pairs like any other");
  // The count has to grow with the block, or the entry would stop one record short and each later
  // entry would start one record early.
  c.files[Format::Index] = withU32(idx, es[i].countAt, es[i].count + 1);
  out.push_back(std::move(c));
}

// A record of the good list is a 4-byte read id, a 4-byte count and 6 bytes per entry: the
// neighbor id in four, then one byte each for offset and mismatch count. A record of two entries
// thus takes 20 bytes.
void listCases(const GoodSet& g, std::vector<Case>& out) {
  const std::string& list = g.files.at(Format::List);
  const std::vector<ts::ListRecord> recs = ts::parseListFile(list);
  const size_t n = recs.size();
  std::vector<uint64_t> starts;
  uint64_t p = 0;
  for (const ts::ListRecord& r : recs) {
    starts.push_back(p);
    p += 8 + 6 * r.entries.size();
  }
  std::vector<Boundary> b;
  // The first and the last record, cut at each of their parts and at up to two entries after the
  // first.
  for (size_t i : {size_t{0}, n - 1}) {
    const std::string rec = "the record of read " + std::to_string(recs[i].read);
    b.push_back({starts[i], rec});
    b.push_back({starts[i] + 4, "the count of " + rec});
    b.push_back({starts[i] + 8, "the first entry of " + rec});
    for (size_t e = 1; e < recs[i].entries.size() && e < 3; ++e)
      b.push_back({starts[i] + 8 + 6 * e, "entry " + std::to_string(e) + " of " + rec});
    b.push_back({starts[i] + 8 + 4, "the offset of the first entry of " + rec});
    b.push_back({starts[i] + 8 + 5, "the mismatch count of the first entry of " + rec});
  }
  CutRule rule;
  const std::set<uint64_t> recordStarts(starts.begin(), starts.end());
  // The empty file is accepted too: 0 is the start of the first record, so a cut to 0 bytes is a
  // list of no records. The set is copied into the rule, which makes it independent of the vector
  // it came from.
  rule.accepted = [recordStarts](uint64_t len, Case& c) {
    if (!recordStarts.count(len)) return false;
    c.expect = Expect::Model;
    c.why = "a list cut between records is a shorter list: the format has no record count";
    return true;
  };
  addCuts(out, Format::List, list, b, rule);

  // The wide layout: the good list's records with 8-byte entries after the
  // 12-byte file header, damaged where only a wide list can be.
  {
    // The wide header is 8 bytes of tag and 4 of version, so a cut to 6 bytes ends in the tag and
    // one to 10 in the version.
    const std::string wide = ts::wideListFileBytes(recs);
    out.push_back(bytesCase(Format::List, "a wide list header cut inside its tag", wide.substr(0, 6), Expect::Fail));
    out.push_back(
        bytesCase(Format::List, "a wide list header cut inside its version", wide.substr(0, 10), Expect::Fail));
    std::string other = wide;
    // The lowest byte of the version, which follows the 8-byte tag.
    other[8] = 2;
    out.push_back(bytesCase(Format::List, "a wide list of version 2", other, Expect::Fail));
    // 31 bytes: the 12 of the file header, 8 for read id and count, one whole 8-byte entry and 3
    // bytes of the next.
    out.push_back(bytesCase(Format::List, "a wide list cut inside the second entry of its first record",
                            wide.substr(0, 12 + 8 + 8 + 3), Expect::Fail));
    out.push_back(bytesCase(Format::List, "a wide list cut inside its last mismatch count",
                            wide.substr(0, wide.size() - 1), Expect::Fail));
  }

  // The bytes are made from the changed records, with counts that match the entries present. A
  // count that disagrees therefore has to be made by hand, by trimming the bytes or overwriting
  // the number.
  auto rebuilt = [](std::vector<ts::ListRecord> r) { return ts::listFileBytes(r); };
  {
    auto r = recs;
    r.back().entries.push_back(r.back().entries.back());  // count +1 ...
    std::string bytes = rebuilt(r);
    bytes.resize(bytes.size() - 6);                         // ... without the entry
    out.push_back(bytesCase(Format::List, "count of the last record one above its entries", bytes, Expect::Fail));
  }
  {
    // Byte 4 is the count of the first record. One too many takes the first 6 bytes of the next
    // record for an entry; one too few leaves the last entry's 6 bytes to be read as the start of
    // the next record.
    std::string bytes = withU32(list, 4, static_cast<uint32_t>(recs[0].entries.size() + 1));
    out.push_back(bytesCase(Format::List, "count of the first record one above its entries", bytes, Expect::Fail));
    bytes = withU32(list, 4, static_cast<uint32_t>(recs[0].entries.size() - 1));
    out.push_back(bytesCase(Format::List, "count of the first record one below its entries", bytes, Expect::Fail));
    bytes = withU32(list, 4, 0xFFFFFFFFu);
    out.push_back(bytesCase(Format::List, "count of the first record 2^32-1", bytes, Expect::Fail));
  }
  {
    auto r = recs;
    // The read id stays, with a count of 0 behind it, so the following record starts 8 bytes
    // later.
    r[1].entries.clear();
    out.push_back(bytesCase(Format::List, "a record with a count of 0 and no entries", rebuilt(r), Expect::Model, {},
                            "a record of no neighbors adds nothing to the merge"));
  }
  {
    auto r = recs;
    // Both this and the repeated record below must fail: read ids have to rise from one record to
    // the next, and an equal id is no rise.
    std::swap(r[0], r[1]);
    out.push_back(bytesCase(Format::List, "records 0 and 1 swapped", rebuilt(r), Expect::Fail));
    r = recs;
    r.insert(r.begin() + 1, recs[0]);
    out.push_back(bytesCase(Format::List, "record 0 repeated", rebuilt(r), Expect::Fail));
  }
  // A record with at least two entries, for the entry cases.
  size_t multi = 0;
  while (multi < n && recs[multi].entries.size() < 2) ++multi;
  // As with the index, a good list without such a record ends the run here instead of dropping the
  // cases.
  if (multi == n) throw std::logic_error("the good list has no record with two neighbors");
  {
    auto r = recs;
    std::swap(r[multi].entries[0], r[multi].entries[1]);
    out.push_back(bytesCase(Format::List, "two entries of a record swapped", rebuilt(r), Expect::Model, {},
                            "the loader files entries by neighbor id"));
    r = recs;
    ts::ListEntry again = r[multi].entries[0];
    // The second entry for the neighbor gets another offset, so the result shows which of the two
    // was kept. Were they alike, a loader that kept the later one would go unnoticed.
    again.offset += 1;
    r[multi].entries.insert(r[multi].entries.begin() + 1, again);
    out.push_back(bytesCase(Format::List, "a neighbor listed twice in a record", rebuilt(r), Expect::Model, {},
                            "the first entry of a neighbor id in a record stays"));
  }
  {
    auto r = recs;
    // The last record is changed because a larger id there still follows the others in order; what
    // is wrong is the range alone.
    r.back().read = g.nReads();
    out.push_back(bytesCase(Format::List, "read id of the last record one past the reads", rebuilt(r), Expect::Fail));
    r = recs;
    r.back().read = 0xFFFFFFFFu;
    out.push_back(bytesCase(Format::List, "read id of the last record 2^32-1", rebuilt(r), Expect::Fail));
    r = recs;
    // The last entry is taken for the same reason: the ids within the record keep rising.
    r[0].entries.back().neighbor = g.nReads();
    out.push_back(bytesCase(Format::List, "neighbor id one past the reads", rebuilt(r), Expect::Fail));
  }
  // Alignments that cannot be: every reader with the read file refuses
  // them, whether or not olapfuse compares them with the second list's
  // alignment of the same pair.
  const std::vector<ts::ListRecord> second = ts::parseListFile(g.files.at(Format::List2));
  // Tells whether the second list has this neighbor under this read. It looks in that direction
  // only, not for the pair with the two reads exchanged.
  auto inSecond = [&](uint32_t read, uint32_t nb) {
    for (const ts::ListRecord& r : second)
      if (r.read == read)
        for (const ts::ListEntry& e : r.entries)
          if (e.neighbor == nb) return true;
    return false;
  };
  // Each row is a description, an offset and a mismatch count. The longest good read has 24 bases,
  // so at offset 100 two reads cannot meet. The 0 of the second row is used only for the entry
  // added further down; the shared entry gets an offset from its own value.
  const std::tuple<const char*, int, int> impossible[] = {{"offset 100 (no overlap)", 100, 1},
                                                         {"mismatch count -1", 0, -1}};
  // An entry both lists have, changed so that the merge compares the two.
  bool shared = false;
  // Stops at the first pair found in both lists, since one pair is enough for the two kinds of
  // damage.
  for (size_t i = 0; i < n && !shared; ++i) {
    for (size_t e = 0; e < recs[i].entries.size() && !shared; ++e) {
      if (!inSecond(recs[i].read, recs[i].entries[e].neighbor)) continue;
      shared = true;
      for (auto [what, offset, nerr] : impossible) {
        auto r = recs;
        // Another offset than the second list's, so the two are compared.
        r[i].entries[e].offset = offset == 100 ? 100 : r[i].entries[e].offset + 1;
        r[i].entries[e].nerr = nerr;
        out.push_back(bytesCase(Format::List, std::string("an alignment the second list also has, with ") + what,
                                rebuilt(r), Expect::Fail));
      }
    }
  }
  // A new entry for a neighbor neither list has for that read: met alone.
  bool alone = false;
  // Searches for a read and a neighbor id that occur together in neither list, again taking the
  // first one found.
  for (size_t i = 0; i < n && !alone; ++i) {
    for (uint32_t nb = 0; nb < g.nReads() && !alone; ++nb) {
      const auto& es = recs[i].entries;
      if (inSecond(recs[i].read, nb) ||
          std::any_of(es.begin(), es.end(), [nb](const ts::ListEntry& x) { return x.neighbor == nb; }))
        continue;
      alone = true;
      for (auto [what, offset, nerr] : impossible) {
        auto r = recs;
        auto& entries = r[i].entries;
        // The new entry goes before the first larger neighbor id, or at the end if there is none,
        // so the order in the record stays and the alignment itself is all that can be refused.
        auto at = std::find_if(entries.begin(), entries.end(), [nb](const ts::ListEntry& x) { return x.neighbor > nb; });
        entries.insert(at, ts::ListEntry{nb, offset, nerr});
        out.push_back(bytesCase(Format::List, std::string("an alignment only this list has, with ") + what,
                                rebuilt(r), Expect::Fail));
      }
    }
  }
  // A good set that lacks either kind of pair would leave out cases without a word, so it is
  // treated as an error in the set.
  if (!shared || !alone) throw std::logic_error("the good lists lack a shared or a lone pair");
}

void fastxCases(const GoodSet& g, std::vector<Case>& out) {
  const std::string& fq = g.files.at(Format::Fastx);
  const size_t n = g.reads.size();
  // Name and sequence of each good read, from which the cut rules below take the reads a shortened
  // file still holds.
  std::vector<std::pair<std::string, std::string>> all;
  for (size_t i = 0; i < n; ++i) all.push_back({g.names[i], g.reads[i]});

  // The last character is left out of the search, so a newline at the very end starts no further
  // line: "a\nb\n" gives 0 and 2.
  auto lineStarts = [](const std::string& s) {
    std::vector<uint64_t> starts{0};
    for (size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i] == '\n') starts.push_back(i + 1);
    return starts;
  };

  // FASTQ: four lines a record.
  {
    const std::vector<uint64_t> ls = lineStarts(fq);
    const char* lines[] = {"the header", "the sequence", "the '+' line", "the quality"};
    std::vector<Boundary> b;
    for (size_t r : {size_t{0}, n - 1})
      for (size_t l = 0; l < 4; ++l) {
        const std::string what = std::string(lines[l]) + " of record " + std::to_string(r + 1);
        b.push_back({ls[4 * r + l], what});
        // A line's newline is the byte before the next line's start, or the last byte of the file
        // for the last line.
        b.push_back({(4 * r + l + 1 < ls.size() ? ls[4 * r + l + 1] : fq.size()) - 1,
                     "the newline ending " + what});
      }
    CutRule rule;
    rule.accepted = [ls, all, &fq](uint64_t len, Case& c) {
      // Whole records, the last one perhaps without its end of line.
      size_t records = 0;
      for (size_t r = 1; r <= all.size(); ++r) {
        uint64_t end = 4 * r < ls.size() ? ls[4 * r] : fq.size();
        if (len == end || len == end - 1) records = r;
      }
      if (records == 0) return false;
      c.expect = Expect::Model;
      // The model cannot take the good reads here, because fewer are left; the case carries those
      // of the whole records.
      c.fastxReads.assign(all.begin(), all.begin() + static_cast<long>(records));
      c.why = "whole records make a shorter FASTQ file: the format has no record count";
      return true;
    };
    addCuts(out, Format::Fastx, fq, b, rule);
  }
  // FASTA: a header and lines of 10 bases a record.
  {
    const std::string& fa = g.fasta;
    std::vector<Boundary> b;
    std::vector<uint64_t> recordStarts;
    for (size_t p = fa.find('>'); p != std::string::npos; p = fa.find('>', p + 1)) recordStarts.push_back(p);
    for (size_t r : {size_t{0}, n - 1}) {
      const std::string rec = "record " + std::to_string(r + 1);
      uint64_t s = recordStarts[r];
      // The sequence starts after the header's newline, so seq - 1 is that newline.
      uint64_t seq = fa.find('\n', s) + 1;
      b.push_back({s, "the header of " + rec});
      b.push_back({seq - 1, "the newline ending the header of " + rec});
      b.push_back({seq, "the sequence of " + rec});
      b.push_back({seq + 10, "the second sequence line of " + rec});
    }
    CutRule rule;
    rule.accepted = [recordStarts, all, &fa](uint64_t len, Case& c) {
      // A cut inside a sequence line is still a FASTA file, with a shorter
      // last read, and so is one right after a header's line end (a read of
      // no bases); a cut inside a header is not.
      size_t r = 0;
      while (r + 1 < recordStarts.size() && recordStarts[r + 1] <= len) ++r;
      // r is now the last record that starts at or before the cut, and seq is where its sequence
      // starts in the uncut file.
      const uint64_t seq = fa.find('\n', recordStarts[r]) + 1;
      // The cut lies exactly before record r, so the r records before it are whole. The empty file
      // is kept out by r > 0 and, being shorter than seq, ends up in the refusal below.
      if (len == recordStarts[r] && r > 0) {
        c.fastxReads.assign(all.begin(), all.begin() + static_cast<long>(r));
      } else if (len >= seq) {
        // Record r counts as a read, with what is left of its sequence. A cut at seq + 11 keeps
        // one line of 10 bases and its newline, so the read has 10 bases; a cut at seq itself
        // leaves it with none.
        c.fastxReads.assign(all.begin(), all.begin() + static_cast<long>(r) + 1);
        std::string lines = fa.substr(seq, len - seq);
        lines.erase(std::remove(lines.begin(), lines.end(), '\n'), lines.end());
        c.fastxReads.back().second = lines;
      } else {
        // The cut is inside the header, or just before its newline, so there is no complete header
        // line.
        return false;
      }
      c.expect = Expect::Model;
      c.why = "a FASTA file cut between records or inside a sequence is still a FASTA file";
      return true;
    };
    // Collected apart because addCuts names them like the FASTQ cuts. Both sets hold a cut to 0
    // bytes, for one, and without the new prefix the two cases would have the same name.
    std::vector<Case> fastaCuts;
    addCuts(fastaCuts, Format::Fastx, fa, b, rule);
    for (Case& c : fastaCuts) {
      c.name.replace(0, std::string(formatName(Format::Fastx)).size(), "fastx (FASTA)");
      out.push_back(std::move(c));
    }
    Case whole = bytesCase(Format::Fastx, "the reads as FASTA", fa, Expect::Same, {}, "FASTA holds the same reads");
    out.push_back(std::move(whole));
  }
  // gzip.
  {
    const std::string gz = ts::gzipBytes(fq);
    out.push_back(bytesCase(Format::Fastx, "the reads as gzip-compressed FASTQ", gz, Expect::Same, {},
                            "compression is told from the content"));
    // A gzip header without optional fields is 10 bytes, and the file ends in 8 more: a CRC of the
    // unpacked data, then its length, 4 bytes each. No rule is passed, so each of these cuts must
    // fail, even one that loses just part of the trailer.
    std::vector<Boundary> b{{0, "the gzip header"}, {10, "the deflate data"},
                            {gz.size() / 2, "the middle of the deflate data"},
                            {gz.size() - 8, "the gzip trailer (CRC)"}, {gz.size() - 4, "the gzip length"}};
    std::vector<Case> cuts;
    addCuts(cuts, Format::Fastx, gz, b);
    for (Case& c : cuts) {
      c.name.replace(0, std::string(formatName(Format::Fastx)).size(), "fastx (gzip)");
      out.push_back(std::move(c));
    }
    std::string crc = gz;
    // One bit of the stored CRC is flipped. The compressed data is untouched and unpacks
    // completely, so the check at the end is what has to notice.
    crc[gz.size() - 8] ^= 0x40;
    out.push_back(bytesCase(Format::Fastx, "gzip with a wrong CRC", crc, Expect::Fail));
    std::string flipped = gz;
    flipped[gz.size() / 2] ^= 0xFF;
    out.push_back(bytesCase(Format::Fastx, "gzip with a damaged deflate byte", flipped, Expect::Fail));
    out.push_back(bytesCase(Format::Fastx, "gzip followed by garbage", gz + "garbage\n", Expect::Fail));
  }
  // Records that disagree with themselves.
  const std::string first = fq.substr(0, fq.find('@', 1));
  const std::string rest = fq.substr(first.size());
  out.push_back(bytesCase(Format::Fastx, "quality one character short",
                          "@q\nACGTACGTACGT\n+\nIIIIIIIIIII\n" + rest, Expect::Fail));
  out.push_back(bytesCase(Format::Fastx, "quality one character long",
                          rest + "@q\nACGT\n+\nIIIII\n", Expect::Fail));
  out.push_back(bytesCase(Format::Fastx, "third line not '+'", "@q\nACGT\n-\nIIII\n" + rest, Expect::Fail));
  out.push_back(bytesCase(Format::Fastx, "a record starting with neither '>' nor '@'",
                          first + "q\nACGT\n+\nIIII\n" + rest, Expect::Fail));
  // The length is given because the bytes include a NUL, at which a plain string literal would
  // end.
  out.push_back(bytesCase(Format::Fastx, "binary garbage", std::string("\x01\x7f\xff\x00\x10", 5), Expect::Fail));
  out.push_back(bytesCase(Format::Fastx, "only blank lines", "\n\n\r\n", Expect::Fail));
  // Compressions that are not read, by their magic bytes before the text.
  out.push_back(bytesCase(Format::Fastx, "bzip2 magic bytes", "BZh91AY&SY" + fq, Expect::Fail));
  // The literal is in two pieces because a hex escape takes in all hex digits that follow, and the
  // 7 would become part of it. The length of 6 keeps the NUL at the end.
  out.push_back(bytesCase(Format::Fastx, "xz magic bytes", std::string("\xFD" "7zXZ\0", 6) + fq, Expect::Fail));
  out.push_back(bytesCase(Format::Fastx, "zstd magic bytes", "\x28\xB5\x2F\xFD" + fq, Expect::Fail));
  out.push_back(bytesCase(Format::Fastx, "a UTF-8 byte-order mark before the first record", "\xEF\xBB\xBF" + fq,
                          Expect::Same, {}, "the byte-order mark is skipped"));
  out.push_back(bytesCase(Format::Fastx, "gzip of a UTF-8 byte-order mark and the reads",
                          ts::gzipBytes("\xEF\xBB\xBF" + fq), Expect::Same, {}, "the byte-order mark is skipped"));
  {
    // With no newline left, the whole file is one line to a reader that splits at newlines.
    std::string cr = fq;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    out.push_back(bytesCase(Format::Fastx, "CR line ends (classic Mac OS)", cr, Expect::Fail));
  }
  {
    std::string crlf;
    for (char ch : fq) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    out.push_back(bytesCase(Format::Fastx, "Windows line ends", crlf, Expect::Same, {}, "a trailing CR is dropped"));
    // The sequence lines (the second of every four) in lower case.
    std::string lc;
    size_t line = 0;
    // Takes the file line by line, relying on the good FASTQ ending in a newline, so that the
    // search finds one for each line.
    for (size_t p = 0; p < fq.size();) {
      size_t e = fq.find('\n', p);
      std::string l = fq.substr(p, e - p);
      if (line % 4 == 1)
        for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      lc += l + "\n";
      p = e + 1;
      ++line;
    }
    out.push_back(bytesCase(Format::Fastx, "lower-case bases", lc, Expect::Same, {}, "bases are upper-cased"));
    std::string blanks = fq;
    // The length of the first record is also the position of the second, so the blank lines fall
    // exactly between the two.
    blanks.insert(first.size(), "\n\n");
    out.push_back(bytesCase(Format::Fastx, "blank lines between records", blanks, Expect::Same, {},
                            "blank lines between records are skipped"));
    Case odd = bytesCase(Format::Fastx, "non-base characters in a sequence",
                         "@q\nAC.TX-GT\n+\nIIIIIIII\n", Expect::Model, {}, "other bytes than bases become N");
    // Each odd byte becomes one N, so AC.TX-GT keeps its 8 characters and still matches the 8 of
    // its quality line. The file consists of this one record, so the case lists one read.
    odd.fastxReads = {{"q", "ACNTNNGT"}};
    out.push_back(std::move(odd));
  }
}

// The names file: one name a line, as many lines as the read file has reads.
void namesCases(const GoodSet& g, std::vector<Case>& out) {
  const std::string& names = g.files.at(Format::Names);
  const size_t n = g.names.size();
  std::vector<uint64_t> starts{0};
  // Leaves out a newline at the very end, so there is one start per name and none after the last.
  for (size_t i = 0; i + 1 < names.size(); ++i)
    if (names[i] == '\n') starts.push_back(i + 1);
  std::vector<Boundary> b;
  for (size_t line : {size_t{0}, size_t{1}, n - 1}) b.push_back({starts[line], "the name of read " + std::to_string(line)});
  b.push_back({names.size() - 1, "the newline ending the last name"});
  CutRule rule;
  rule.accepted = [n, &names](uint64_t len, Case& c) {
    // Lines are counted, so a last line without its newline is still a line.
    const std::string cut = names.substr(0, len);
    // Counts the newlines, plus one for a last line that lacks its own. With the seven names r0 to
    // r6, a cut to 18 bytes has 6 lines and fails, while 19 bytes (down to the r of r6) and 20
    // both have 7.
    const size_t lines = static_cast<size_t>(std::count(cut.begin(), cut.end(), '\n')) +
                         (cut.empty() || cut.back() == '\n' ? 0 : 1);
    if (lines != n) return false;
    // One byte short means that just the final newline is gone and all names are whole. Any
    // shorter cut with enough lines has changed the last name, which shows in the output.
    c.expect = len + 1 == names.size() ? Expect::Same : Expect::Model;
    c.why = "every read still has its line; the last name is what is left of it";
    return true;
  };
  addCuts(out, Format::Names, names, b, rule);

  out.push_back(bytesCase(Format::Names, "one name more than the reads", names + "r" + std::to_string(n) + "\n",
                          Expect::Fail));
  // The second newline makes an empty eighth line, one more than there are reads. An empty line is
  // no fault in itself, as the case of read 3 below shows; the number of lines is.
  out.push_back(bytesCase(Format::Names, "a blank line after the last name", names + "\n", Expect::Fail));
  std::string tab = names;
  tab.insert(starts[2] + 1, "\tx");
  out.push_back(bytesCase(Format::Names, "a tab in the name of read 2", tab, Expect::Fail));
  out.push_back(bytesCase(Format::Names, "binary garbage without a line end", std::string("\x01\x7f\xff\x00\x10", 5),
                          Expect::Fail));
  std::string crlf;
  for (char ch : names) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  out.push_back(bytesCase(Format::Names, "Windows line ends", crlf, Expect::Same, {}, "a CR before the line end is dropped"));
  std::string empty = names;
  // Takes out the name but leaves its newline, so the number of lines still matches the reads and
  // the later names stay with theirs.
  empty.erase(starts[3], starts[4] - starts[3] - 1);
  out.push_back(bytesCase(Format::Names, "the name of read 3 empty", empty, Expect::Model, {},
                          "a read without a name is named by its id"));
}

// readpack's record beside the read file. The good set has none, so every
// case writes one: what a record of the good read file holds, damaged.
std::string goodPackRecord(const GoodSet& g) {
  // The numbers must be those of the good read file: its reads and its size in bytes. Most cases
  // below change one of these lines and keep the rest.
  return "reads " + std::to_string(g.nReads()) + "\nbytes " + std::to_string(g.files.at(Format::Reads).size()) +
         "\nrevcomp 0\n";
}

void packRecordCases(const GoodSet& g, std::vector<Case>& out) {
  const std::string good = goodPackRecord(g);
  out.push_back(bytesCase(Format::PackRecord, "the record of the read file", good, Expect::Same, {},
                          "it says what the command line says: no complements"));
  out.push_back(bytesCase(Format::PackRecord, "a line of a word of a later record after the others",
                          good + "packed_by readpack 2\n", Expect::Same, {}, "words the reader does not know are skipped"));
  std::vector<Boundary> b;
  size_t line = 0;
  // Steps from each line to the one after its newline and ends when that is the end of the text.
  // The text has to end in a newline: otherwise the failed search plus 1 would give 0 and the loop
  // would start again.
  for (size_t at = 0; at < good.size(); at = good.find('\n', at) + 1)
    b.push_back({at, "line " + std::to_string(++line)});
  b.push_back({good.size() - 1, "the newline ending the last line"});
  // No rule is passed, so every cut has to fail, including the empty file and the one that loses
  // nothing but the last newline.
  addCuts(out, Format::PackRecord, good, b);
  const std::string n = std::to_string(g.nReads()), size = std::to_string(g.files.at(Format::Reads).size());
  const std::string rest = "\nrevcomp 0\n";
  out.push_back(bytesCase(Format::PackRecord, "read count one above the read file's",
                          "reads " + std::to_string(g.nReads() + 1) + "\nbytes " + size + rest, Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "size one below the read file's",
                          "reads " + n + "\nbytes " + std::to_string(g.files.at(Format::Reads).size() - 1) + rest,
                          Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "revcomp 2", "reads " + n + "\nbytes " + size + "\nrevcomp 2\n",
                          Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "revcomp yes", "reads " + n + "\nbytes " + size + "\nrevcomp yes\n",
                          Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "read count with a trailing letter",
                          "reads " + n + "x\nbytes " + size + rest, Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "read count 2^64 (one past the largest)",
                          "reads 18446744073709551616\nbytes " + size + rest, Expect::Fail));
  // The repeated line says the same as the first, so it is the repetition that is refused and not
  // a contradiction.
  out.push_back(bytesCase(Format::PackRecord, "the revcomp line twice", good + "revcomp 0\n", Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "mates of a layout no readpack writes", good + "mates both\n",
                          Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "a line without a value", "reads\n" + good, Expect::Fail));
  std::string crlf;
  for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // Unlike in the FASTQ and names files, a CR before the line end is not dropped here.
  out.push_back(bytesCase(Format::PackRecord, "Windows line ends", crlf, Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "the names file in its place", g.files.at(Format::Names), Expect::Fail));
  out.push_back(bytesCase(Format::PackRecord, "5000 bytes of spaces and line ends",
                          std::string(2500, ' ') + std::string(2500, '\n'), Expect::Fail));
  // No record at all is a read file of an older readpack; the other forms
  // are no file a record can be read from.
  for (auto [form, what] : {std::pair{Case::Form::Missing, "missing"},
                            std::pair{Case::Form::Directory, "a folder"},
                            std::pair{Case::Form::Unreadable, "unreadable (mode 000, run as another user)"},
                            std::pair{Case::Form::Endless, "an endless stream of zero bytes (a link to /dev/zero)"},
                            std::pair{Case::Form::Fifo, "a named pipe that no one writes to"}}) {
    Case c;
    c.format = Format::PackRecord;
    c.form = form;
    c.name = std::string(formatName(Format::PackRecord)) + ": " + what;
    // The good set has no pack record, and writeInputs goes through the files it is given. Without
    // this entry it would never come to the record's path, and the form would have no effect. The
    // bytes themselves are written for the unreadable form only.
    c.files[Format::PackRecord] = good;
    if (form == Case::Form::Missing) {
      c.expect = Expect::Same;
      c.why = "a read file without a record, as older readpacks and hands make them";
    }
    out.push_back(std::move(c));
  }
}

// Inputs that are no files, or none that can be read.
void specialCases(std::vector<Case>& out) {
  for (Format f : {Format::Fastx, Format::Reads, Format::Hash, Format::Index, Format::List, Format::Names}) {
    // olapfuse is the one program with another expectation, and for list files alone; the map is
    // empty for the other formats.
    const std::map<std::string, Expect> skipped =
        f == Format::List ? std::map<std::string, Expect>{{"olapfuse", Expect::Model}}
                          : std::map<std::string, Expect>{};
    const std::string why = "a list file that cannot be opened is skipped, with a warning";
    for (auto [form, what] : {std::pair{Case::Form::Missing, "missing"},
                              std::pair{Case::Form::Directory, "a folder"},
                              std::pair{Case::Form::Unreadable, "unreadable (mode 000, run as another user)"}}) {
      // No bytes are set: these formats are all in the good set, so writeInputs meets their paths
      // anyway and makes the form there.
      Case c;
      c.format = f;
      c.form = form;
      c.name = std::string(formatName(f)) + ": " + what;
      c.per = skipped;
      c.why = f == Format::List ? why : "";
      out.push_back(std::move(c));
    }
  }
  // An endless stream of zero bytes: no format allows it, and a reader
  // that waits for a line end or the end of the file never stops.
  for (Format f : {Format::Fastx, Format::Reads, Format::Hash, Format::Index, Format::List, Format::Names}) {
    Case c;
    c.format = f;
    c.form = Case::Form::Endless;
    c.name = std::string(formatName(f)) + ": an endless stream of zero bytes (a link to /dev/zero)";
    out.push_back(std::move(c));
  }
  // Opening a named pipe waits for a writer; the mapped inputs must refuse
  // one at once rather than hang. (FASTA/FASTQ and list files are read as
  // streams, so a pipe is a fine input for them.)
  for (Format f : {Format::Reads, Format::Hash, Format::Index, Format::Names}) {
    Case c;
    c.format = f;
    c.form = Case::Form::Fifo;
    c.name = std::string(formatName(f)) + ": a named pipe that no one writes to";
    out.push_back(std::move(c));
  }
}

// Command lines that no program may run with: words without values, values
// with trailing characters or none at all, values outside their range,
// ranges that end before they start. Each must fail before any file is
// opened, with the word and the value named.
void optionCases(std::vector<Case>& out) {
  // Beginnings of the expected messages. A row below adds the range where it is missing and the
  // refused value in quotes, so a change of wording in the options has to be followed here.
  const std::string whole = "expected a whole number from ";
  const std::string positive = whole + "1 to 2147483647, got ";
  const std::string fraction = "expected a number from 0 to 1, got ";
  const std::string onOff = "expected 1, true, yes or on, or 0, false, no or off, got ";
  // Each row stands for one case per program it names. Some values are chosen to look harmless
  // once cut to 32 bits: 4294967326 is 2^32 + 30 and would turn into 30, 4294967316 into 20 and
  // 4294967296 into 0.
  const struct {
    std::vector<const char*> programs;
    std::vector<std::string> words;
    std::string message;
  } lines[] = {
      {{"readpack"}, {"-revcomp"}, "-revcomp: no value follows"},
      {{"readpack", "olapdump"}, {"-revcomp", "2"}, "-revcomp: " + onOff + "\"2\""},
      {{"olapscan", "olaptune"}, {"-h"}, "-h: no value follows"},
      {{"olapscan", "olaptune"}, {"-h", "abc"}, "-h: " + positive + "\"abc\""},
      {{"olapscan", "olaptune"}, {"-h", "-5"}, "-h: " + positive + "\"-5\""},
      {{"olapscan", "olaptune"}, {"-h", "4294967326"}, "-h: " + positive + "\"4294967326\""},
      {{"olapscan", "olaptune"}, {"-e", "abc"}, "-e: " + fraction + "\"abc\""},
      {{"olapscan", "olaptune"}, {"-e", "0,1"}, "-e: " + fraction + "\"0,1\""},
      {{"olapscan", "olaptune"}, {"-e", "0.1abc"}, "-e: " + fraction + "\"0.1abc\""},
      {{"olapscan", "olaptune"}, {"-e", "nan"}, "-e: " + fraction + "\"nan\""},
      {{"olapscan", "olaptune"}, {"-e", "1.5"}, "-e: " + fraction + "\"1.5\""},
      {{"olapscan", "olaptune"}, {"-K", "4294967316"}, "-K: " + positive + "\"4294967316\""},
      {{"olapscan", "olaptune"}, {"-ihash_ed", "4294967296"},
       "-ihash_ed: " + whole + "0 to 4294967295, got \"4294967296\""},
      {{"olapscan", "olaptune"}, {"-ihash_st", "5", "-ihash_ed", "3"},
       "-ihash_st 5 -ihash_ed 3: the range ends before it starts (-ihash_st may not exceed -ihash_ed)"},
      {{"olaptune", "olapfuse"}, {"-st", "5", "-ed", "3"},
       "-st 5 -ed 3: the range ends before it starts (-st may not exceed -ed)"},
      {{"olapfuse"}, {"-ed", "-1"}, "-ed: " + whole + "0 to 4294967295, got \"-1\""},
      {{"kmerbuild"}, {"-K", "2x"}, "-K: " + positive + "\"2x\""},
      {{"kmerfuse"}, {"-e", "0,1"}, "-e: " + fraction + "\"0,1\""},
      {{"olapdump"}, {"-format", "sam"}, "-format: expected tsv, paf, summary, gfa, contained or report, got \"sam\""},
      {{"olapdump"}, {"-o"}, "-o: no value follows"},
      {{"olaprun"}, {"-j", "0"}, "-j: " + whole + "1 to 4096, got \"0\""},
      {{"olaprun"}, {"-e", "0.1abc"}, "-e: " + fraction + "\"0.1abc\""},
      {{"olaprun"}, {"-keep", "yes2"}, "-keep: " + onOff + "\"yes2\""},
      // The results would be PREFIX + ".paf" and so on: hidden files in a
      // folder prefix such as out/.
      {{"olaprun"}, {"-fsuf", ""}, "-fsuf: an empty suffix (give a plain name, such as the default overlaps)"},
  };
  for (const auto& l : lines)
    for (const char* program : l.programs) {
      Case c;
      c.format = Format::Fastx;  // none is damaged
      // For this form writeInputs writes the good files as usual, so the words are the only thing
      // the program can object to.
      c.form = Case::Form::Options;
      c.program = program;
      c.words = l.words;
      c.message = l.message;
      c.name = std::string(program) + ": command line ending in";
      // The quotes keep an empty word visible in the name, as in the row for -fsuf.
      for (const std::string& w : l.words) c.name += " \"" + w + "\"";
      out.push_back(std::move(c));
    }
}

}  // namespace

// Makes the reads first and all other files from them, so the files agree with each other. The
// list files come last, because the scan model needs the read, hash and index files on disk;
// scratch has to be a folder that can be written to.
GoodSet makeGoodSet(const std::string& scratch) {
  GoodSet g;
  // One stretch of 60 bases from fixed arguments, from which all reads are cut. The last read, 24
  // bases from 36, ends exactly at its end; a longer one would come out short without an error.
  const std::string genome = ts::randomReads(20240517, 1, 60, 60)[0];
  const int offsets[] = {0, 6, 12, 18, 24, 30, 36};
  // The reads end at 22, 26, 36, 39, 47, 50 and 60, so both starts and ends rise and no read lies
  // inside another. Reads 0 and 1 share bases 6 to 21, for example. The base changed below in read
  // 3 is number 28 of the genome, which reads 2 and 4 cover as well.
  const int lengths[] = {22, 20, 24, 21, 23, 20, 24};
  for (size_t i = 0; i < std::size(offsets); ++i) {
    g.names.push_back(std::string("r").append(std::to_string(i)));  // not operator+: g++ 12 warns wrongly
    g.reads.push_back(genome.substr(static_cast<size_t>(offsets[i]), static_cast<size_t>(lengths[i])));
  }
  // One substitution, so that some alignments carry a mismatch.
  g.reads[3][10] = g.reads[3][10] == 'A' ? 'C' : 'A';

  // The substitution has to come before this point: sequences, read file and k-mer table all have
  // to hold the same changed base.
  g.files[Format::Fastx] = fastqOf(g.names, g.reads);
  for (const std::string& name : g.names) g.files[Format::Names] += name + "\n";
  g.fasta = fastaOf(g.names, g.reads);
  g.files[Format::Reads] = ts::readFileBytes(g.reads);
  g.table = ts::kmerTable(g.reads, g.K);
  ts::HashPairBytes pair = ts::hashPairBytes(g.table);
  g.files[Format::Hash] = pair.hash;
  g.files[Format::Index] = pair.index;

  // The two list files: the scans of the two halves of the hash range.
  const std::string reads = scratch + "/good.reads", hash = scratch + "/good.hash",
                    index = scratch + "/good.index";
  ts::writeBytes(reads, g.files[Format::Reads]);
  ts::writeBytes(hash, pair.hash);
  ts::writeBytes(index, pair.index);
  // The first scan's range ends at the entry number where the second one's starts, so each list
  // gets a different part of the k-mers.
  const std::string half = std::to_string(g.nEntries() / 2), all = std::to_string(g.nEntries());
  for (auto [f, st, ed] : {std::tuple{Format::List, std::string("0"), half},
                           std::tuple{Format::List2, half, all}}) {
    std::vector<std::string> args = {"olapscan", "-input", hash, "-input", index, "-read", reads,
                                     "-ihash_st", st, "-ihash_ed", ed, "-h", g.h, "-e", g.e,
                                     "-fpre", scratch + "/good", "-fsuf", "_list"};
    // The pointers lead into the strings of args, so args must not change or go away while the
    // options are being read from them.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Options opt(static_cast<int>(argv.size()), argv.data());
    runScanModel(false, opt);
    // The file name is the prefix good, then neighbors_, the suffix _list and .list. Both scans
    // write to this same name, so the first list has to be read before the second scan replaces
    // it.
    g.files[f] = ts::readBytes(scratch + "/goodneighbors__list.list");
  }
  return g;
}

// The order gives the order of the cases, and indexCases has to stay before hashCases, which
// counts on its check for a k-mer with two occurrences. An unsuitable good set comes out of here
// as a logic_error.
std::vector<Case> makeCases(const GoodSet& good) {
  std::vector<Case> cases;
  fastxCases(good, cases);
  readFileCases(good, cases);
  indexCases(good, cases);
  hashCases(good, cases);
  listCases(good, cases);
  namesCases(good, cases);
  packRecordCases(good, cases);
  specialCases(cases);
  optionCases(cases);
  return cases;
}

// Without a case (c null) the folder gets the plain good set. The path of each file is returned
// even where the case leaves nothing at it, so a program can still be pointed at a missing file.
Paths writeInputs(const GoodSet& good, const Case* c, const std::string& in, const std::string& fpre) {
  Paths p;
  p.fpre = fpre;
  ::mkdir(in.c_str(), 0755);
  ::chmod(in.c_str(), 0755);
  // The good files, and those only the case has.
  std::map<Format, std::string> files = good.files;
  // emplace leaves formats that are already there alone, so this adds just those the good set
  // lacks, such as the pack record. The case's own bytes for the others are chosen further down.
  if (c)
    for (const auto& [f, bytes] : c->files) files.emplace(f, bytes);
  for (const auto& [f, bytes] : files) {
    const std::string path = in + "/" + inputName(f);
    p.in[f] = path;
    // The special form applies to the case's own format; the other files are written normally. A
    // missing file matches none of the branches inside, so nothing is made for it, which needs a
    // folder that does not hold one from before.
    if (c && f == c->format && c->form != Case::Form::Bytes && c->form != Case::Form::Options) {
      if (c->form == Case::Form::Directory) ::mkdir(path.c_str(), 0755);
      if (c->form == Case::Form::Fifo) ::mkfifo(path.c_str(), 0644);
      if (c->form == Case::Form::Endless) ::symlink("/dev/zero", path.c_str());
      if (c->form == Case::Form::Unreadable) {
        // The file is written before its permissions are taken away, since it could not be opened
        // for writing afterwards by an ordinary user.
        ts::writeBytes(path, bytes);
        ::chmod(path.c_str(), 0);
      }
      continue;
    }
    const std::string* replaced = nullptr;
    // Looks at every format the case has bytes for, not just the damaged one: a case with entries
    // 0 and 1 of the index swapped also brings its own hash file.
    if (c && c->files.count(f)) replaced = &c->files.at(f);
    ts::writeBytes(path, replaced ? *replaced : bytes);
    // Readable by the unprivileged user some cases run as, whatever the umask.
    ::chmod(path.c_str(), 0644);
  }
  return p;
}

// Limits for a program that does not stop by itself: 120 seconds end one that waits on a pipe
// without a writer, and 4096 MB one that keeps storing an endless stream.
testing_support::RunOptions sweepRunOptions() {
  testing_support::RunOptions o;
  o.timeoutSeconds = 120;
  o.memoryLimitMB = 4096;
  return o;
}

}  // namespace corpus
