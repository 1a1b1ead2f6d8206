// olapfuse: merges neighbor list files read by read over one range of read ids.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "le_bytes.h"
#include "mmap_reads.h"
#include "neighbor_set.h"
#include "neighbor_set_loader.h"
#include "options.h"
#include "program_main.h"
#include "range_warnings.h"

namespace {

const char kUsageHead[] =
    "usage: olapfuse -read READS -fpre PREFIX -fsuf SUFFIX [-input LIST]... [-st FIRST] [-ed END]\n"
    "\n"
    "Merges neighbor list files read by read for the read ids FIRST up to, not\n"
    "including, END, and writes PREFIXneighbors_SUFFIX.list.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "A neighbor found in several files keeps the earliest file's alignment,\n"
    "unless a later file has it at another offset with a strictly lower\n"
    "mismatch rate.\n"
    "\n"
    "Every entry read for the range is checked against the read file, as olapdump\n"
    "checks it: an offset that leaves no overlap of the two reads, or a mismatch\n"
    "count of -1, below 0 or above the overlap, is a malformed list and stops the\n"
    "run with one line naming the file, the read and the neighbor.\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

OptionTable optionTable(Options& o) {
  OptionTable t = suiteOptionTable(o);
  t["-read"].shows("READS", "the read file the lists were made from (read lengths)");
  t["-input"].shows("LIST", "a neighbor list file; repeat for each, earlier files win ties; a file that cannot be opened is skipped with a warning");
  t["-st"].shows("FIRST", "first read id");
  t["-ed"].shows("END", "end of the range, not included; give it: the default merges no read");
  t["-fpre"].shows("PREFIX", "output name prefix");
  t["-fsuf"].shows("SUFFIX", "output name suffix");
  t.ordered("-st", "-ed");
  return t;
}

// The merged neighbors of one read as list-file entries (6 bytes each, in
// ascending neighbor id), with the input each alignment came from (for
// messages).
struct MergedNeighbors {
  static constexpr size_t EntrySize = NeighborEntries::EntrySize;
  std::vector<unsigned char> bytes;
  std::vector<uint32_t> from;
  uint32_t count = 0;

  // Room for n entries.
  void reserve(size_t n) {
    if (from.size() < n) {
      from.resize(std::max(n, 2 * from.size()));
      bytes.resize(EntrySize * from.size());
    }
  }
  uint32_t id(size_t i) const { return load_u32(bytes.data() + EntrySize * i); }
};

// Walks the candidates (entries c[j..n)) whose neighbor is already held in
// m[i..held) at the same offset, leaving i and j at the first candidate that
// is not held or is held at another offset. Kept apart so that the hot loop
// has its registers to itself.
[[gnu::noinline]] void walkHeld(const unsigned char* m, size_t held, const unsigned char* c,
                                uint32_t n, size_t& iOut, uint32_t& jOut) {
  constexpr size_t E = MergedNeighbors::EntrySize;
  size_t i = iOut;
  uint32_t j = jOut;
  for (; j < n; ++j) {
    const uint32_t id = load_u32(c + E * j);
    while (i < held && load_u32(m + E * i) < id) ++i;
    if (i == held || load_u32(m + E * i) != id || m[E * i + 4] != c[E * j + 4]) break;
    ++i;
  }
  iOut = i;
  jOut = j;
}

// Number of leading entries that a and b (n entries each) hold byte for
// byte alike, compared eight bytes at a time.
size_t samePrefix(const unsigned char* a, const unsigned char* b, size_t n) {
  constexpr size_t E = MergedNeighbors::EntrySize;
  const size_t bytes = E * n;
  size_t k = 0;
  for (; k + 8 <= bytes; k += 8) {
    const uint64_t x = load_u64(a + k) ^ load_u64(b + k);
    if (x != 0) return (k + static_cast<size_t>(__builtin_ctzll(x)) / 8) / E;
  }
  for (; k < bytes; ++k)
    if (a[k] != b[k]) break;
  return k / E;
}

class Merger {
 public:
  // lengths: of every read of the read file.
  Merger(const std::vector<int>& lengths, const std::vector<std::shared_ptr<NeighborSetLoader>>& loaders)
      : lengths(lengths), loaders(loaders) {
    for (const auto& loader : loaders) checks.emplace_back(loader->path(), lengths);
  }

  // Merges the entries of every input for readid, in input order, into
  // merged. Each input's entries are checked as soon as it answers, so the
  // first malformed entry in input order is the one reported.
  void mergeRead(uint32_t readid, MergedNeighbors& merged) {
    constexpr size_t E = MergedNeighbors::EntrySize;
    merged.count = 0;
    const int seq_len = lengths[readid];
    for (uint32_t input = 0; input < loaders.size(); ++input) {
      const NeighborEntries nn = loaders[input]->view(readid);
      if (nn.empty()) continue;
      // Every entry, also one met alone, must be an alignment of its reads.
      for (uint32_t j = 0; j < nn.count; ++j) checks[input].check(readid, nn.id(j), nn.info(j));
      const size_t held = merged.count;
      merged.reserve(held + nn.count);
      if (held == 0) {
        std::memcpy(merged.bytes.data(), nn.data, E * nn.count);
        std::fill_n(merged.from.begin(), nn.count, input);
        merged.count = nn.count;
        continue;
      }
      // The inputs mostly list the same neighbors: resolve in place until
      // the first neighbor not yet held, then merge the rest into scratch.
      unsigned char* m = merged.bytes.data();
      // Often the input holds exactly what is merged so far.
      size_t i = samePrefix(m, nn.data, std::min<size_t>(held, nn.count));
      uint32_t j = static_cast<uint32_t>(i);
      for (;;) {
        walkHeld(m, held, nn.data, nn.count, i, j);
        if (j == nn.count || i == held || load_u32(m + E * i) != nn.id(j)) break;
        resolve(seq_len, merged, i, nn, j, input);
        ++i;
        ++j;
      }
      if (j == nn.count) continue;

      scratch.reserve(held + nn.count);
      unsigned char* out = scratch.bytes.data();
      std::memcpy(out, m, E * i);
      std::copy_n(merged.from.begin(), i, scratch.from.begin());
      size_t k = i;
      auto take = [&](const unsigned char* entry, uint32_t fromInput) {
        std::memcpy(out + E * k, entry, E);
        scratch.from[k] = fromInput;
        ++k;
      };
      while (i < held || j < nn.count) {
        if (j == nn.count || (i < held && load_u32(m + E * i) < nn.id(j))) {
          take(m + E * i, merged.from[i]);
          ++i;
        } else if (i == held || nn.id(j) < load_u32(m + E * i)) {
          take(nn.data + E * j, input);
          ++j;
        } else {
          take(m + E * i, merged.from[i]);
          if (out[E * (k - 1) + 4] != nn.data[E * j + 4])
            resolve(seq_len, scratch, k - 1, nn, j, input);
          ++i;
          ++j;
        }
      }
      scratch.count = static_cast<uint32_t>(k);
      std::swap(merged, scratch);
    }
  }

 private:
  // Entry k of merged meets entry j of input at another offset.
  [[gnu::noinline]] void resolve(int seq_len, MergedNeighbors& merged, size_t k, const NeighborEntries& nn,
                                 uint32_t j, uint32_t input) const {
    constexpr size_t E = MergedNeighbors::EntrySize;
    unsigned char* stored = merged.bytes.data() + E * k;
    const NeighborInfo storedInfo(static_cast<int8_t>(stored[4]), static_cast<int8_t>(stored[5]));
    if (candidateWins(seq_len, nn.id(j), storedInfo, nn.info(j))) {
      std::memcpy(stored + 4, nn.data + E * j + 4, 2);
      merged.from[k] = input;
    }
  }

  // The same offset keeps the stored alignment whatever its mismatch count;
  // another offset replaces it only with a strictly lower mismatch rate.
  // Both were checked when their inputs answered.
  bool candidateWins(int seq_len, uint32_t neighbor, NeighborInfo stored, NeighborInfo candidate) const {
    if (stored.offset == candidate.offset) return false;
    return candidate.isBetter(stored, seq_len, lengths[neighbor]);
  }

  const std::vector<int>& lengths;
  const std::vector<std::shared_ptr<NeighborSetLoader>>& loaders;
  std::vector<ListEntryChecks> checks;  // per input
  MergedNeighbors scratch;
};

int olapfuse(int argc, char** argv) {
  Options opt;
  OptionTable table = optionTable(opt);
  table.parse(argc, argv);
  if (!opt.readFName) throw UsageError("missing -read (the read file)");
  if (!opt.fpre) throw UsageError("missing -fpre (the output name prefix)");
  if (!opt.fsuf) throw UsageError("missing -fsuf (the output name suffix)");
  if (!table.given("-ed"))
    std::fputs(defaultReadEndWarning("olapfuse", opt.read_st, opt.read_ed).c_str(), stderr);

  MMAPReads readfile(opt.readFName);
  if (opt.read_st < opt.read_ed && opt.read_ed > readfile.nRead)
    throw Failure(readfile.path() + ": read range -st " + std::to_string(opt.read_st) + " -ed " +
                  std::to_string(opt.read_ed) + " reaches past the " +
                  std::to_string(readfile.nRead) + " reads of the read file");

  // The output is written under a temporary name, so an input of the same
  // name is not truncated while it is still being read.
  NeighborSetDumper NSDumper(opt.fpre, opt.fsuf);

  std::vector<std::shared_ptr<NeighborSetLoader>> neighborLoader;
  for (char* name : opt.inputFNames) {
    auto loader = std::make_shared<NeighborSetLoader>(name, readfile.nRead);
    if (!loader->isOpen())
      std::fprintf(stderr, "olapfuse: warning: cannot open list file %s: %s; skipped\n", name,
                   std::strerror(loader->openError()));
    neighborLoader.push_back(std::move(loader));
  }

  // Every entry is checked against the lengths of its two reads.
  const std::vector<int> lengths = readfile.lengths();
  Merger merger(lengths, neighborLoader);
  MergedNeighbors readNeighbors;
  for (uint32_t readid = opt.read_st; readid < opt.read_ed; ++readid) {
    merger.mergeRead(readid, readNeighbors);
    NSDumper.dumpEntries(readid, readNeighbors.bytes.data(), readNeighbors.count);
  }

  neighborLoader.clear();
  NSDumper.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("olapfuse", usage.c_str(), argc, argv, olapfuse);
}
