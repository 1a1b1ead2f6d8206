// The programs the reliability tests run, with their command lines and the
// plain models of what they must write for inputs they accept.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "base/le_bytes.h"
#include "cli/options.h"
#include "corpus.h"
#include "kmers/kmer.h"
#include "lists/neighbor_info.h"
#include "lists/neighbor_list_writer.h"
#include "lists/neighbor_set_loader.h"
#include "scan_model.h"

namespace corpus {

namespace ts = testing_support;

namespace {

// A null case, or one aimed at another format, leaves the file openable. For the format it does
// aim at, a form other than Bytes or Options counts as one that cannot be opened.
bool unopenable(const Case* c, Format f) {
  return c && c->format == f && c->form != Case::Form::Bytes && c->form != Case::Form::Options;
}

// Models that need an input go through here, so a file that cannot be opened becomes a
// ModelRejects. The map's at() throws if the paths hold no entry for the format.
std::string inputBytes(const Paths& p, const Case* c, Format f) {
  if (unopenable(c, f)) throw ModelRejects(std::string(formatName(f)) + " cannot be opened");
  return ts::readBytes(p.in.at(f));
}

// The texts of a read file, refusing anything the format does not allow.
std::vector<std::string> readTexts(const std::string& rf) {
  // The size is checked before the load, which reads eight bytes.
  if (rf.size() < 8) throw ModelRejects("read file shorter than its count");
  const uint64_t n = load_u64(rf.data());
  // Dividing the size keeps a huge count from wrapping 8 * n. With 24 bytes, n = 3 fails the
  // division test, n = 2 passes it but leaves no text byte and is refused by the second test, and
  // n = 1 leaves eight bytes of text.
  if (n > (rf.size() - 8) / 8 || 8 + 8 * n == rf.size()) throw ModelRejects("no room for the table and texts");
  const uint64_t text = 8 + 8 * n, textLen = rf.size() - text;
  std::vector<std::string> texts;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t off = load_u64(rf.data() + 8 + 8 * i);
    if (off >= textLen) throw ModelRejects("offset outside the text area");
    // A text begins one byte after its offset: with one read the text area starts at 16, so offset
    // 0 means a text from byte 17. An offset to the last byte makes the search start at the end of
    // the file, finds nothing and is refused.
    const size_t nul = rf.find('\0', text + off + 1);
    if (nul == std::string::npos) throw ModelRejects("text without NUL");
    texts.push_back(rf.substr(text + off + 1, nul - (text + off + 1)));
  }
  return texts;
}

// Builds the output names for the models and the output lists alike, so the two agree: prefix
// "out/", middle "neighbors_", suffix "x" and ending ".list" give "out/neighbors_x.list".
std::string withEnding(const Paths& p, const std::string& middle, const std::string& ending) {
  return p.fpre + middle + p.fsuf + ending;
}

// kmerfuse on one pair: a copy of the entries its header counts, each with
// the records its count calls for.
Outputs copyPair(const Paths& p, const Case* c) {
  const std::string hash = inputBytes(p, c, Format::Hash), index = inputBytes(p, c, Format::Index);
  if (index.size() < 4) throw ModelRejects("index shorter than its header");
  // Only this many entries are walked. Bytes after the last counted entry, and hash records beyond
  // those the counts call for, are neither refused nor copied.
  const uint32_t n = load_u32(index.data());
  std::string outIndex = index.substr(0, 4), outHash;
  // Two cursors move in step: fpos over the index, starting after its four-byte count, and fpos2
  // over the hash file, which is read from its first byte.
  uint64_t fpos = 4, fpos2 = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t nul = fpos < index.size() ? index.find('\0', fpos) : std::string::npos;
    // An entry is the k-mer, its NUL and a four-byte count, hence nul + 5. A k-mer "ACG" at 4 has
    // its NUL at 7 and its count at 8 to 11, and the next entry starts at 12.
    if (nul == std::string::npos || nul + 5 > index.size()) throw ModelRejects("index cut inside an entry");
    const uint32_t count = load_u32(index.data() + nul + 1);
    bool ok;
    // Called for its verdict on the characters; the hash value itself is dropped.
    Kmer::hashOf(std::string_view(index).substr(fpos, nul - fpos), ok);
    if (!ok) throw ModelRejects("non-base character");
    // The product is taken in 64 bits. In 32 bits a count of 536870912 would wrap to 0 and pass as
    // an entry without records.
    if (fpos2 + 8ULL * count > hash.size()) throw ModelRejects("records past the hash file");
    outIndex += index.substr(fpos, nul + 5 - fpos);
    outHash += hash.substr(fpos2, 8ULL * count);
    fpos = nul + 5;
    fpos2 += 8ULL * count;
  }
  return {{withEnding(p, "", ".hash"), outHash}, {withEnding(p, "", ".index"), outIndex}};
}

// Runs the scan model in this process. The arguments must have been made from scratchPaths, since
// the model's list is read back from there and then returned under the name it has in p, leaving
// the tested program's own output alone.
Outputs scanModel(bool tune, const std::vector<std::string>& args, const Paths& p, const Paths& scratchPaths,
                  const std::string& name) {
  std::vector<std::string> a = args;
  a.insert(a.begin(), name);
  std::vector<char*> argv;
  // The pointers lead into the strings of a, so the program name goes in before this loop and the
  // vector must not change afterwards.
  for (std::string& s : a) argv.push_back(s.data());
  Options opt(static_cast<int>(argv.size()), argv.data());
  try {
    runScanModel(tune, opt);
  } catch (const std::exception& e) {
    // What the model throws counts as a refusal of the input, with its text kept as the reason.
    throw ModelRejects(e.what());
  }
  const std::string made = withEnding(scratchPaths, "neighbors_", ".list");
  return {{withEnding(p, "neighbors_", ".list"), ts::readBytes(made)}};
}

// A list file as the suite's readers take it: records in ascending read id,
// every read and neighbor id a read, entries by neighbor id with the first
// of a repeated id kept.
std::map<uint32_t, NeighborMap> listRecords(const std::string& b, uint64_t nReads) {
  std::map<uint32_t, NeighborMap> recs;
  uint64_t pos = 0;
  bool have = false;
  uint32_t last = 0;
  while (pos < b.size()) {
    if (pos + 8 > b.size()) throw ModelRejects("cut inside a record header");
    const uint32_t id = load_u32(b.data() + pos), cnt = load_u32(b.data() + pos + 4);
    pos += 8;
    // The flag lets the first record have read id 0 even though last also starts at 0. After that
    // ids must rise strictly: 0, 3, 3 is refused at the second 3.
    if ((have && id <= last) || id > NeighborSetLoader::MaxReadID || id >= nReads)
      throw ModelRejects("read id out of order or not a read");
    have = true;
    last = id;
    // 6ULL keeps the product in 64 bits, so a huge count cannot wrap around and slip under the
    // file size. Once this holds, the loads in the loop below stay inside the string.
    if (pos + 6ULL * cnt > b.size()) throw ModelRejects("cut inside the entries");
    NeighborMap m;
    for (uint32_t i = 0; i < cnt; ++i, pos += 6) {
      const uint32_t nb = load_u32(b.data() + pos);
      if (nb >= nReads) throw ModelRejects("neighbor not a read");
      // The two bytes after the neighbor id are signed, so 0xFB reads as -5. emplace does nothing
      // when the id is already there, which is what keeps the first of a repeated id.
      m.emplace(nb, NeighborInfo(static_cast<int8_t>(b[pos + 4]), static_cast<int8_t>(b[pos + 5])));
    }
    recs[id] = std::move(m);
  }
  return recs;
}

// olapfuse: the union of the lists' neighbors per read of the range, the
// earlier list winning unless a later one has another offset with a strictly
// lower mismatch rate.
Outputs mergeLists(const Paths& p, const GoodSet& g, const Case* c) {
  const std::vector<std::string> texts = readTexts(inputBytes(p, c, Format::Reads));
  const uint64_t nReads = texts.size();
  // The same range as the -st and -ed that olapfuse is given. It comes from the good set, while
  // the texts come from the input as it stands, so a damaged read file may hold fewer reads than
  // the range needs.
  const uint32_t st = 0, ed = g.nReads();
  if (ed > nReads) throw ModelRejects("range past the reads");

  std::vector<std::map<uint32_t, NeighborMap>> lists;
  for (Format f : {Format::List, Format::List2}) {
    // Unlike the read file, a list that cannot be opened is passed over and not refused. A case
    // names one format, so at least one of the two lists remains to be merged.
    if (unopenable(c, f)) continue;
    // The whole list is checked here, including records of reads beyond the range that the merge
    // never looks up.
    std::map<uint32_t, NeighborMap> recs = listRecords(ts::readBytes(p.in.at(f)), nReads);
    lists.push_back(std::move(recs));
  }

  std::vector<ts::ListRecord> out;
  for (uint32_t read = st; read < ed; ++read) {
    const int len1 = static_cast<int>(texts[read].size());
    NeighborMap merged;
    for (const auto& recs : lists) {
      auto r = recs.find(read);
      if (r == recs.end()) continue;
      // Every entry must be an alignment of its two reads, as olapdump has it.
      for (const auto& [nb, cand] : r->second) {
        // The index is in range because listRecords has refused neighbor ids that are not reads.
        // This loop runs over the full record before the merging one, so a bad entry is refused
        // even if it would have lost to an earlier list.
        const int len2 = static_cast<int>(texts[nb].size());
        if (cand.get_st1() >= len1 || cand.get_st2() >= len2) throw ModelRejects("no overlap");
        const int len = std::min(len1 - cand.get_st1(), len2 - cand.get_st2());
        if (cand.nerr < 0 || cand.nerr > len) throw ModelRejects("mismatch count outside the overlap");
      }
      for (const auto& [nb, cand] : r->second) {
        auto stored = merged.find(nb);
        if (stored == merged.end()) {
          merged.emplace(nb, cand);
          continue;
        }
        // With equal offsets the earlier list's entry stays, whatever the mismatch counts say.
        if (stored->second.offset == cand.offset) continue;
        const int len2 = static_cast<int>(texts[nb].size());
        if (cand.isBetter(stored->second, len1, len2)) stored->second = cand;
      }
    }
    // A read without neighbors gets no record at all, even when a list holds an empty record for
    // it.
    if (merged.empty()) continue;
    ts::ListRecord rec{read, {}};
    for (const auto& [nb, info] : merged) rec.entries.push_back({nb, info.offset, info.nerr});
    out.push_back(rec);
  }
  return {{withEnding(p, "neighbors_", ".list"), ts::listFileBytes(out)}};
}

// The names of a names file, refusing what olapdump refuses: a line count
// other than the reads', a tab in a name.
std::vector<std::string> readNames(const std::string& bytes, size_t nReads) {
  std::vector<std::string> names;
  size_t pos = 0;
  // A final line without a newline still counts, and a final newline adds no empty name: "a\nb"
  // and "a\nb\n" both give two names. A blank line in between is an empty name, and an empty file
  // gives none.
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string name = bytes.substr(pos, end - pos);
    if (name.find('\t') != std::string::npos) throw ModelRejects("a tab in a name");
    // Takes off one carriage return, so files with CRLF line ends give the same names.
    if (!name.empty() && name.back() == '\r') name.pop_back();
    names.push_back(name);
    pos = end + 1;
  }
  if (names.size() != nReads) throw ModelRejects("not one name a read");
  return names;
}

// olapdump: every list entry with its overlap, as a table (tsv) or as PAF
// lines with the reads' names (self entries left out).
std::string dumpLines(bool paf, const Paths& p, const Case* c) {
  // The reads come first because their number is what the names file and the ids in the list are
  // checked against.
  const std::vector<std::string> texts = readTexts(inputBytes(p, c, Format::Reads));
  const std::vector<std::string> names = readNames(inputBytes(p, c, Format::Names), texts.size());
  std::string out;
  for (const auto& [id, entries] : listRecords(inputBytes(p, c, Format::List), texts.size())) {
    for (const auto& [nb, info] : entries) {
      const int offset = info.offset, nerr = info.nerr;
      const int len1 = static_cast<int>(texts[id].size()), len2 = static_cast<int>(texts[nb].size());
      // A positive offset skips bases at the start of the first read, a negative one at the start
      // of the neighbor. Offset -3 with lengths 10 and 12 gives st1 = 0, st2 = 3 and an overlap of
      // min(10, 9) = 9.
      const int st1 = std::max(offset, 0), st2 = std::max(-offset, 0);
      if (st1 >= len1 || st2 >= len2) throw ModelRejects("no overlap");
      const int len = std::min(len1 - st1, len2 - st2);
      if (nerr < 0 || nerr > len) throw ModelRejects("mismatch count outside the overlap");
      auto num = [](long long v) { return std::to_string(v); };
      if (!paf) {
        out += num(id) + "\t" + num(nb) + "\t" + num(offset) + "\t" + num(nerr) + "\t" + num(len) + "\n";
        continue;
      }
      // Placed after the overlap checks, so a bad self entry is refused in PAF mode too, although
      // a good one is not written.
      if (nb == id) continue;
      // A read with an empty name is written under its number, so the column is not left blank.
      auto name = [&](uint32_t r) { return names[r].empty() ? num(r) : names[r]; };
      // Matches are the overlap less its mismatches, and the single M run covers both: an overlap
      // of 9 with 2 mismatches gives 7 matches, a block of 9, NM:i:2 and cg:Z:9M.
      out += name(id) + "\t" + num(len1) + "\t" + num(st1) + "\t" + num(st1 + len) + "\t+\t" + name(nb) + "\t" +
             num(len2) + "\t" + num(st2) + "\t" + num(st2 + len) + "\t" + num(len - nerr) + "\t" + num(len) +
             "\t255\tNM:i:" + num(nerr) + "\tcg:Z:" + num(len) + "M\n";
    }
  }
  return out;
}

// olaprun's outputs for a FASTA/FASTQ file are those it gives for a plain
// FASTA file of the reads readpack must take from it.
Outputs runOnCleanReads(const Paths& p, const GoodSet& g, const Case* c, const std::string& scratch,
                        const std::function<std::vector<std::string>(const Paths&, const GoodSet&)>& args,
                        const std::function<std::vector<std::string>(const Paths&)>& outputs) {
  std::vector<std::pair<std::string, std::string>> reads;
  // A case that lists the reads to be taken from its file overrides the good set; without a case,
  // or with an empty list, the good set's own reads stand.
  if (c && !c->fastxReads.empty()) {
    reads = c->fastxReads;
  } else {
    for (size_t i = 0; i < g.reads.size(); ++i) reads.push_back({g.names[i], g.reads[i]});
  }
  std::string fasta;
  for (const auto& [name, bases] : reads) fasta += ">" + name + "\n" + bases + "\n";
  // Only the input and the output prefix move to the scratch directory. The suffix stays, and args
  // and outputs build their paths from this copy, so this run cannot overwrite the results being
  // compared.
  Paths clean = p;
  clean.in[Format::Fastx] = scratch + "/clean.fa";
  clean.fpre = scratch + "/";
  ts::writeBytes(clean.in[Format::Fastx], fasta);
  const ts::RunResult r = ts::runTool("olaprun", args(clean, g), sweepRunOptions());
  // Not a ModelRejects: these reads have to be accepted, so a failure here says nothing about the
  // case's input.
  if (r.status != 0) throw std::runtime_error("olaprun fails on clean reads: " + r.err);
  Outputs out;
  // The same function names both sets of files in the same order, so made[i] and wanted[i] are one
  // output in two places.
  const std::vector<std::string> made = outputs(clean), wanted = outputs(p);
  for (size_t i = 0; i < made.size(); ++i) out[wanted[i]] = ts::readBytes(made[i]);
  return out;
}

// The hash range spans every entry of the good set. The same function serves the tested program
// and its model, which differ only in the paths they pass.
std::vector<std::string> scanArgs(const Paths& p, const GoodSet& g) {
  return {"-input", p.in.at(Format::Hash), "-input", p.in.at(Format::Index), "-read", p.in.at(Format::Reads),
          "-ihash_st", "0", "-ihash_ed", std::to_string(g.nEntries()), "-h", g.h, "-e", g.e,
          "-K", std::to_string(g.K), "-fpre", p.fpre, "-fsuf", p.fsuf};
}

std::vector<std::string> tuneArgs(const Paths& p, const GoodSet& g) {
  std::vector<std::string> a = scanArgs(p, g);
  a.insert(a.end(), {"-st", "0", "-ed", std::to_string(g.nReads())});
  return a;
}

std::vector<Program> makePrograms() {
  std::vector<Program> ps;
  ps.push_back(Program{
      "readpack",
      {Format::Fastx},
      [](const Paths& p, const GoodSet&) {
        return std::vector<std::string>{"-input", p.in.at(Format::Fastx), "-fpre", p.fpre, "-fsuf", p.fsuf};
      },
      [](const Paths& p) {
        return std::vector<std::string>{withEnding(p, "reads", ".bin"), withEnding(p, "reads", ".names"),
                                        withEnding(p, "reads", ".bin.pack")};
      },
      [](const Paths& p, const GoodSet& g, const Case* c, const std::string&) {
        std::vector<std::string> texts = g.reads, names = g.names;
        // The same choice of reads as in runOnCleanReads: those the case lists, if it lists any,
        // in place of the good set's.
        if (c && !c->fastxReads.empty()) {
          texts.clear();
          names.clear();
          for (const auto& [name, bases] : c->fastxReads) {
            names.push_back(name);
            texts.push_back(bases);
          }
        }
        std::string namesFile;
        for (const std::string& n : names) namesFile += n + "\n";
        // Built once, as the pack record also has to state its size in bytes.
        const std::string readFile = ts::readFileBytes(texts);
        return Outputs{{withEnding(p, "reads", ".bin"), readFile},
                       {withEnding(p, "reads", ".names"), namesFile},
                       {withEnding(p, "reads", ".bin.pack"), "reads " + std::to_string(texts.size()) + "\nbytes " +
                                                                 std::to_string(readFile.size()) + "\nrevcomp 0\n"}};
      },
      Format::Fastx});
  ps.push_back(Program{
      "kmerbuild",
      {Format::Reads},
      [](const Paths& p, const GoodSet& g) {
        return std::vector<std::string>{"-read", p.in.at(Format::Reads), "-K", std::to_string(g.K),
                                        "-fpre", p.fpre, "-fsuf", p.fsuf};
      },
      [](const Paths& p) {
        return std::vector<std::string>{withEnding(p, "", ".hash"), withEnding(p, "", ".index")};
      },
      [](const Paths& p, const GoodSet& g, const Case* c, const std::string&) {
        // The table is made from the texts the input file really holds, so a changed file that is
        // still accepted gets a matching expectation. Only K comes from the good set.
        ts::HashPairBytes pair = ts::hashPairBytes(ts::kmerTable(readTexts(inputBytes(p, c, Format::Reads)), g.K));
        return Outputs{{withEnding(p, "", ".hash"), pair.hash}, {withEnding(p, "", ".index"), pair.index}};
      },
      Format::Reads});
  ps.push_back(Program{
      "kmerfuse",
      {Format::Hash, Format::Index},
      [](const Paths& p, const GoodSet&) {
        return std::vector<std::string>{"-input", p.in.at(Format::Hash), "-input", p.in.at(Format::Index),
                                        "-fpre", p.fpre, "-fsuf", p.fsuf};
      },
      [](const Paths& p) {
        return std::vector<std::string>{withEnding(p, "", ".hash"), withEnding(p, "", ".index")};
      },
      [](const Paths& p, const GoodSet&, const Case* c, const std::string&) { return copyPair(p, c); },
      Format::Index, 1,
      // The index's header is filled in last.
      Program::Through::Seekable});
  for (bool tune : {false, true}) {
    const std::string name = tune ? "olaptune" : "olapscan";
    // Both functions have one signature, so this is a plain function pointer. The model's lambda
    // copies it along with tune and name, because it outlives this pass of the loop.
    auto args = tune ? tuneArgs : scanArgs;
    ps.push_back(Program{
        name,
        {Format::Hash, Format::Index, Format::Reads},
        args,
        [](const Paths& p) { return std::vector<std::string>{withEnding(p, "neighbors_", ".list")}; },
        [tune, name, args](const Paths& p, const GoodSet& g, const Case* c, const std::string& scratch) {
          // Tested up front because scanModel gets its inputs through the argument list and not
          // through inputBytes, which would otherwise refuse them.
          for (Format f : {Format::Hash, Format::Index, Format::Reads})
            if (unopenable(c, f)) throw ModelRejects("an input cannot be opened");
          Paths s = p;
          s.fpre = scratch + "/";
          return scanModel(tune, args(s, g), p, s, name);
        },
        Format::Reads});
  }
  ps.push_back(Program{
      "olapfuse",
      {Format::Reads, Format::List, Format::List2},
      [](const Paths& p, const GoodSet& g) {
        // The order of the two lists matters: mergeLists takes List before List2, and the earlier
        // one wins ties.
        return std::vector<std::string>{"-read", p.in.at(Format::Reads), "-input", p.in.at(Format::List),
                                        "-input", p.in.at(Format::List2), "-st", "0",
                                        "-ed", std::to_string(g.nReads()), "-fpre", p.fpre, "-fsuf", p.fsuf};
      },
      [](const Paths& p) { return std::vector<std::string>{withEnding(p, "neighbors_", ".list")}; },
      [](const Paths& p, const GoodSet& g, const Case* c, const std::string&) { return mergeLists(p, g, c); },
      Format::List});
  // olapdump once writing PAF to -o, once a table to standard output.
  {
    Program dump{
        "olapdump",
        {Format::Reads, Format::List, Format::Names, Format::PackRecord},
        [](const Paths& p, const GoodSet&) {
          return std::vector<std::string>{"-input", p.in.at(Format::List), "-read", p.in.at(Format::Reads),
                                          "-names", p.in.at(Format::Names), "-format", "paf",
                                          "-o", withEnding(p, "", ".paf")};
        },
        [](const Paths& p) { return std::vector<std::string>{withEnding(p, "", ".paf")}; },
        [](const Paths& p, const GoodSet&, const Case* c, const std::string&) {
          return Outputs{{withEnding(p, "", ".paf"), dumpLines(true, p, c)}};
        },
        Format::List};
    // The vector gets a copy, so the changes below shape only the second entry, which keeps the
    // input formats and other fields it does not reset.
    ps.push_back(dump);
    // The names must differ for findProgram to tell the two apart, while both run the same binary.
    dump.name = "olapdump_stdout";
    dump.binary = "olapdump";
    dump.args = [](const Paths& p, const GoodSet&) {
      return std::vector<std::string>{"-input", p.in.at(Format::List), "-read", p.in.at(Format::Reads),
                                      "-names", p.in.at(Format::Names)};
    };
    dump.outputs = [](const Paths&) { return std::vector<std::string>{Program::kStdout}; };
    dump.model = [](const Paths& p, const GoodSet&, const Case* c, const std::string&) {
      return Outputs{{Program::kStdout, dumpLines(false, p, c)}};
    };
    ps.push_back(dump);
  }
  {
    Program run{
        "olaprun",
        {Format::Fastx},
        [](const Paths& p, const GoodSet& g) {
          // Two of every step, so that kmerfuse and the merges run too.
          return std::vector<std::string>{"-input", p.in.at(Format::Fastx), "-fpre", p.fpre, "-fsuf", p.fsuf,
                                          "-K", std::to_string(g.K), "-h", g.h, "-e", g.e, "-j", "2"};
        },
        [](const Paths& p) {
          return std::vector<std::string>{withEnding(p, "neighbors_", ".list"), withEnding(p, "", ".paf"),
                                          withEnding(p, "", ".summary.txt")};
        },
        nullptr,
        Format::Fastx};
    // The model is set after the rest because it needs run's own args and outputs. They are
    // captured as copies: run is a local that is changed further down, and a reference would
    // follow those changes and then dangle.
    run.model = [args = run.args, outputs = run.outputs](const Paths& p, const GoodSet& g, const Case* c,
                                                          const std::string& scratch) {
      return runOnCleanReads(p, g, c, scratch, args, outputs);
    };
    run.reportsSteps = true;
    // The list is read back by the run, and its results never replace an
    // input.
    run.aliasThrough = Program::Through::None;
    run.refusesOutputOverInput = true;
    ps.push_back(run);
    // With the report page and its MultiQC file, placed last of all.
    run.name = "olaprun_report";
    run.binary = "olaprun";
    // The old function is copied into the new one before the assignment, so the call inside
    // reaches the plain olaprun arguments and not itself.
    run.args = [args = run.args](const Paths& p, const GoodSet& g) {
      std::vector<std::string> a = args(p, g);
      a.insert(a.end(), {"-report", withEnding(p, "", ".html")});
      return a;
    };
    // The two report files are appended after the plain run's outputs, again through a copy of the
    // earlier function.
    run.outputs = [outputs = run.outputs](const Paths& p) {
      std::vector<std::string> o = outputs(p);
      o.insert(o.end(), {withEnding(p, "", ".html"), withEnding(p, "", "_mqc.json")});
      return o;
    };
    // The model has to be made anew. The one set before holds copies of the plain args and
    // outputs, and would neither ask for the report nor return its two files.
    run.model = [args = run.args, outputs = run.outputs](const Paths& p, const GoodSet& g, const Case* c,
                                                          const std::string& scratch) {
      return runOnCleanReads(p, g, c, scratch, args, outputs);
    };
    ps.push_back(run);
  }
  return ps;
}

}  // namespace

// Built on the first call and kept until the process ends, so references and pointers into the
// list stay good.
const std::vector<Program>& programs() {
  static const std::vector<Program> ps = makePrograms();
  return ps;
}

// Matches the suite's name, not the binary's, so "olapdump_stdout" finds the table variant. An
// unknown name gives null; otherwise the pointer leads into the list that programs() keeps.
const Program* findProgram(const std::string& name) {
  for (const Program& p : programs())
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace corpus
