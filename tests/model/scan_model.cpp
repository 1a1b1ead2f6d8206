#include "scan_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "kmers/hash_mmap.h"
#include "kmers/kmer.h"
#include "lists/neighbor_info.h"
#include "lists/neighbor_set.h"
#include "reads/mmap_reads.h"

namespace {

// True when the occurrence's read already has more than MaxNNeighbors
// neighbors. Looks only; never makes a map.
struct removeNeighborPredicate {
  NeighborSet& Neighbors;
  explicit removeNeighborPredicate(NeighborSet& Neighbors) : Neighbors(Neighbors) {}
  bool operator()(const KmerOccurrence& occ) const {
    auto it = Neighbors.getData().find(occ.readID);
    return it != Neighbors.getData().end() && it->second.size() > NeighborSet::MaxNNeighbors;
  }
};

void probe(const char* path, const char* message) {
  FILE* f = std::fopen(path, "rb");
  if (!f) throw OpenError(message, path, errno);
  std::fclose(f);
}

bool inRange(const Options& opt, uint32_t id) { return opt.read_st <= id && id < opt.read_ed; }

// The two entries of a pair hold pos1 - pos2 and pos2 - pos1: both must fit
// the entry's offset field (a signed byte classic, two wide).
template <class Info>
bool fitsBothWays(long long pos1, long long pos2) {
  auto fits = [](long long d) {
    return d >= std::numeric_limits<typename Info::index_t>::min() &&
           d <= std::numeric_limits<typename Info::index_t>::max();
  };
  return fits(pos1 - pos2) && fits(pos2 - pos1);
}

// The neighbor test spelled out for any offset and any count: overlap at
// least h, mismatches at most overlap * e (in single precision).
bool passesAt(const DNASeq& s1, const DNASeq& s2, long long offset, int h, float e) {
  const long long st1 = std::max(offset, 0LL), st2 = std::max(-offset, 0LL);
  const long long overlap = std::min(s1.seq_len - st1, s2.seq_len - st2);
  if (overlap < h) return false;
  long long count = 0;
  for (long long i = 0; i < overlap; ++i) count += s1.seq[st1 + i] != s2.seq[st2 + i];
  return static_cast<float>(count) <= static_cast<float>(overlap) * e;
}

// The model with Info the entry fields of the layout written.
template <class Info>
void runScanModelAs(bool tune, const Options& opt, uint64_t* visited, std::vector<uint64_t>* unstored) {
  probe(opt.inputFNames.at(0), "Could not open file 1.");
  probe(opt.inputFNames.at(1), "Could not open file 2.");
  HashMMAP kmer_mmap(opt.inputFNames[0], opt.inputFNames[1], opt.ihash_st, opt.ihash_ed);
  NeighborSet Neighbors = tune ? NeighborSet(opt.read_st, opt.read_ed, opt.read_st, opt.read_ed)
                               : NeighborSet(opt.read_st, opt.read_ed, opt.read_st2, opt.read_ed2);
  MMAPReads readfile(opt.readFName);
  auto& Data = Neighbors.getData();
  uint64_t pairsVisited = 0;
  std::set<std::pair<uint32_t, uint32_t>> unstoredPairs;

  uint32_t hashId = opt.ihash_st;
  for (auto kmer_iter = kmer_mmap.begin(); kmer_iter != kmer_mmap.end(); ++kmer_iter, ++hashId) {
    // Coverage filter (olapscan only).
    if (!tune && opt.max_cov > 0 &&
        static_cast<int64_t>(kmer_iter.getOccur()) >= 3 * static_cast<int64_t>(opt.max_cov))
      continue;

    std::unordered_map<uint32_t, DNASeq> Reads;
    std::vector<KmerOccurrence> kmer_occurrences;   // first reads
    std::vector<KmerOccurrence> kmer_occurrences2;  // second reads
    for (auto r = kmer_iter.read_begin(); r != kmer_iter.read_end(); ++r) {
      uint32_t id = r.getReadID();
      uint32_t pos = r.getPos();
      DNASeq view(readfile[id]);
      if (id >= readfile.nRead || pos >= static_cast<uint32_t>(view.seq_len))
        throw Failure("hash id " + std::to_string(hashId) + ": occurrence (read " +
                      std::to_string(id) + ", position " + std::to_string(pos) +
                      ") lies outside the read file");
      if (!tune || inRange(opt, id)) {
        Reads[id] = view;
        kmer_occurrences.push_back(KmerOccurrence(id, pos));
      }
      Reads[id] = view;
      kmer_occurrences2.push_back(KmerOccurrence(id, pos));
    }

    removeNeighborPredicate isFull(Neighbors);
    kmer_occurrences.erase(std::remove_if(kmer_occurrences.begin(), kmer_occurrences.end(), isFull),
                           kmer_occurrences.end());
    if (!tune)
      kmer_occurrences2.erase(
          std::remove_if(kmer_occurrences2.begin(), kmer_occurrences2.end(), isFull),
          kmer_occurrences2.end());

    for (const KmerOccurrence& read1 : kmer_occurrences) {
      uint32_t readid1 = read1.readID;
      for (const KmerOccurrence& read2 : kmer_occurrences2) {
        uint32_t readid2 = read2.readID;
        // 1. Pairs are examined from the smaller read; equal ids go on.
        if (readid2 < readid1) continue;
        ++pairsVisited;
        // 2. A full first read stops its pairing.
        auto iter_neighbor1 = Data.find(readid1);
        if (iter_neighbor1 != Data.end() && iter_neighbor1->second.size() > NeighborSet::MaxNNeighbors)
          break;
        // 3. A full second read is skipped (olapscan only).
        if (!tune) {
          auto iter_neighbor2 = Data.find(readid2);
          if (iter_neighbor2 != Data.end() &&
              iter_neighbor2->second.size() > NeighborSet::MaxNNeighbors)
            continue;
        }
        // An offset that does not fit one byte on both sides is not stored;
        // a passing pair is counted.
        if (!fitsBothWays<Info>(read1.pos, read2.pos)) {
          const long long offset = static_cast<long long>(read1.pos) - read2.pos;
          if (readid1 != readid2 && passesAt(Reads[readid1], Reads[readid2], offset, opt.h, opt.e))
            unstoredPairs.insert({readid1, readid2});
          continue;
        }
        // 4. The alignment under test.
        Info new_ninfo;
        Info old_ninfo;
        new_ninfo.set_offset(static_cast<int>(read1.pos), static_cast<int>(read2.pos));
        // 5. Look the pair up; this makes readid1's map.
        auto iter_old_ninfo = Data[readid1].find(readid2);
        bool seen = iter_old_ninfo != Data[readid1].end();
        // 6. Same offset as stored: not tested again.
        if (seen) {
          old_ninfo = Info(iter_old_ninfo->second.offset, iter_old_ninfo->second.nerr);
          if (old_ninfo.offset == new_ninfo.offset) continue;
        }
        // 7.
        DNASeq seq1 = Reads[readid1];
        DNASeq seq2 = Reads[readid2];
        // 8.
        bool is_neighbor = new_ninfo.isNeighbor(seq1, seq2, opt.K, opt.h, opt.e);
        if (!is_neighbor) {
          // More mismatches than the field holds cannot be stored, even
          // within the bound.
          if (readid1 != readid2 && new_ninfo.nerr == Info::MaxNErr &&
              passesAt(seq1, seq2, new_ninfo.offset, opt.h, opt.e))
            unstoredPairs.insert({readid1, readid2});
          continue;
        }
        // 9.
        bool is_better = true;
        if (seen) is_better = new_ninfo.isBetter(old_ninfo, seq1.seq_len, seq2.seq_len);
        if (!is_better) continue;
        // 10. Both sides; olaptune stores the second only for a read of its range.
        Data[readid1][readid2] = Info(static_cast<int>(read1.pos), static_cast<int>(read2.pos), new_ninfo.nerr);
        if (!tune || inRange(opt, readid2))
          Data[readid2][readid1] = Info(static_cast<int>(read2.pos), static_cast<int>(read1.pos), new_ninfo.nerr);
      }
    }
  }
  Neighbors.dump(opt.fpre, opt.fsuf, opt.wide ? ListLayout::Wide : ListLayout::Classic);
  if (visited) *visited = pairsVisited;
  if (unstored) {
    unstored->clear();
    for (const auto& [first, second] : unstoredPairs) unstored->push_back(static_cast<uint64_t>(first) << 32 | second);
  }
}

}  // namespace

void runScanModel(bool tune, const Options& opt, uint64_t* visited, std::vector<uint64_t>* unstored) {
  if (opt.wide)
    runScanModelAs<WideNeighborInfo>(tune, opt, visited, unstored);
  else
    runScanModelAs<NeighborInfo>(tune, opt, visited, unstored);
}
