// olapfuse: merges neighbor list files read by read over one range of read ids.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "mmap_reads.h"
#include "neighbor_set.h"
#include "neighbor_set_loader.h"
#include "options.h"
#include "program_main.h"

namespace {

const char kUsage[] =
    "usage: olapfuse -read READS -fpre PREFIX -fsuf SUFFIX [-input LIST]... [-st FIRST] [-ed END]\n"
    "\n"
    "Merges neighbor list files read by read for the read ids FIRST up to, not\n"
    "including, END, and writes PREFIXneighbors_SUFFIX.list.\n"
    "\n"
    "  -read   the read file the lists were made from (read lengths)\n"
    "  -input  a neighbor list file; repeat for each, earlier files win ties;\n"
    "          a file that cannot be opened is skipped with a warning\n"
    "  -st     first read id (default 0)\n"
    "  -ed     end of the range, not included (default 0: no read)\n"
    "  -fpre   output name prefix\n"
    "  -fsuf   output name suffix\n"
    "\n"
    "A neighbor found in several files keeps the earliest file's alignment,\n"
    "unless a later file has it at another offset with a strictly lower\n"
    "mismatch rate.\n";

// The merged neighbors of one read, in ascending neighbor id, with the input
// each alignment came from (for messages).
struct MergedNeighbors {
  std::vector<uint32_t> ids;
  std::vector<NeighborInfo> infos;
  std::vector<uint32_t> from;

  void clear() {
    ids.clear();
    infos.clear();
    from.clear();
  }
  void push(uint32_t id, NeighborInfo info, uint32_t input) {
    ids.push_back(id);
    infos.push_back(info);
    from.push_back(input);
  }
};

class Merger {
 public:
  Merger(const MMAPReads& readfile, const std::vector<std::shared_ptr<NeighborSetLoader>>& loaders)
      : readfile(readfile), loaders(loaders) {}

  // Merges the maps of every input for readid, in input order, into merged.
  void mergeRead(uint32_t readid, int seq_len, MergedNeighbors& merged) {
    merged.clear();
    for (uint32_t input = 0; input < loaders.size(); ++input) {
      std::shared_ptr<NeighborMap> newNeighbors = loaders[input]->get(readid);
      if (newNeighbors->empty()) continue;
      if (merged.ids.empty()) {
        for (const auto& [id, info] : *newNeighbors) merged.push(id, info, input);
        continue;
      }
      scratch.clear();
      size_t i = 0;
      auto nn = newNeighbors->begin();
      while (i < merged.ids.size() || nn != newNeighbors->end()) {
        if (nn == newNeighbors->end() || (i < merged.ids.size() && merged.ids[i] < nn->first)) {
          scratch.push(merged.ids[i], merged.infos[i], merged.from[i]);
          ++i;
        } else if (i == merged.ids.size() || nn->first < merged.ids[i]) {
          scratch.push(nn->first, nn->second, input);
          ++nn;
        } else {
          bool replace = candidateWins(readid, seq_len, nn->first, merged.infos[i], merged.from[i],
                                       nn->second, input);
          if (replace)
            scratch.push(nn->first, nn->second, input);
          else
            scratch.push(merged.ids[i], merged.infos[i], merged.from[i]);
          ++i;
          ++nn;
        }
      }
      std::swap(merged, scratch);
    }
  }

 private:
  // The same offset keeps the stored alignment whatever its mismatch count;
  // another offset replaces it only with a strictly lower mismatch rate.
  bool candidateWins(uint32_t readid, int seq_len, uint32_t neighbor, NeighborInfo stored,
                     uint32_t storedFrom, NeighborInfo candidate, uint32_t candidateFrom) const {
    if (stored.offset == candidate.offset) return false;
    int seq_len2 = readfile.view(neighbor).seq_len;
    checkComparable(readid, seq_len, neighbor, seq_len2, stored, storedFrom);
    checkComparable(readid, seq_len, neighbor, seq_len2, candidate, candidateFrom);
    return candidate.isBetter(stored, seq_len, seq_len2);
  }

  // Two alignments are compared by mismatch rate, which needs a computed
  // count and an overlap on both reads; a list made from another read file
  // can break either.
  void checkComparable(uint32_t readid, int seq_len, uint32_t neighbor, int seq_len2,
                       NeighborInfo info, uint32_t input) const {
    auto where = [&] {
      return loaders[input]->path() + ": record for read " + std::to_string(readid) +
             ": neighbor " + std::to_string(neighbor);
    };
    if (info.get_nerr() == -1)
      throw Failure(where() + " has no mismatch count (nerr -1), so its alignment cannot be compared");
    if (info.get_st1() >= seq_len || info.get_st2() >= seq_len2)
      throw Failure(where() + " at offset " + std::to_string(info.get_offset()) +
                    " leaves no overlap between read " + std::to_string(readid) + " (" +
                    std::to_string(seq_len) + " bases) and read " + std::to_string(neighbor) +
                    " (" + std::to_string(seq_len2) + " bases)");
  }

  const MMAPReads& readfile;
  const std::vector<std::shared_ptr<NeighborSetLoader>>& loaders;
  MergedNeighbors scratch;
};

int olapfuse(int argc, char** argv) {
  Options opt(argc, argv);
  if (!opt.readFName) throw UsageError("missing -read (the read file)");
  if (!opt.fpre) throw UsageError("missing -fpre (the output name prefix)");
  if (!opt.fsuf) throw UsageError("missing -fsuf (the output name suffix)");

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

  Merger merger(readfile, neighborLoader);
  MergedNeighbors readNeighbors;
  for (uint32_t readid = opt.read_st; readid < opt.read_ed; ++readid) {
    int seq_len = readfile.view(readid).seq_len;
    merger.mergeRead(readid, seq_len, readNeighbors);
    NSDumper.dumpRecord(readid, readNeighbors.ids.data(), readNeighbors.infos.data(),
                        static_cast<uint32_t>(readNeighbors.ids.size()));
  }

  neighborLoader.clear();
  NSDumper.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runProgram("olapfuse", kUsage, argc, argv, olapfuse); }
