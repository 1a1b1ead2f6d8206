#include "neighbor_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "failure.h"
#include "le_bytes.h"

void requireScanOptions(const Options& opt) {
  std::string missing;
  auto add = [&](const char* what) { missing += (missing.empty() ? "" : ", ") + std::string(what); };
  if (opt.inputFNames.empty())
    add("-input (the k-mer hash file, then -input again for its index file)");
  else if (opt.inputFNames.size() == 1)
    add("a second -input (the index file)");
  if (!opt.readFName) add("-read (the read file)");
  if (!opt.fpre) add("-fpre (the output name prefix)");
  if (!opt.fsuf) add("-fsuf (the output name suffix)");
  if (!missing.empty()) throw UsageError("missing " + missing);
}

void probeInput(const char* path, const char* message) { probeMappable(path, message); }

NeighborScan::NeighborScan(const MMAPReads& reads, const ScanParams& params)
    : reads_(reads), params_(params), lengths_(reads.nRead, -1) {
  uint64_t n = reads.nRead;
  if (!params.readRange) {
    rows_.resize(n);
  } else {
    uint64_t ed = std::min<uint64_t>(params.read_ed, n);
    if (params.read_st < ed) rows_.resize(ed - params.read_st);
  }
}

void NeighborScan::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  const HashMMAP::ConstIterator end = kmers.end();
  uint32_t hashId = ihash_st;
  for (HashMMAP::ConstIterator kmer = kmers.begin(); kmer != end; ++kmer, ++hashId) {
    // Entries longer than the first one would carry the walk past the range.
    if (kmer.indexOffset() > end.indexOffset())
      throw Failure(kmers.indexFile().path() + ": hash id " + std::to_string(hashId - 1) +
                    ": k-mer length differs from the first entry's");
    if (params_.max_cov > 0 &&
        static_cast<uint64_t>(kmer.getOccur()) >= 3 * static_cast<uint64_t>(params_.max_cov))
      continue;
    collect(kmers, kmer, hashId);
    pairAll();
  }
}

void NeighborScan::collect(const HashMMAP& kmers, const HashMMAP::ConstIterator& kmer,
                           uint32_t hashId) {
  first_.clear();
  second_.clear();
  const uint32_t n = kmer.getOccur();
  const unsigned char* record = kmer.records();
  for (uint32_t i = 0; i < n; ++i, record += 8) {
    const uint32_t id = load_u32(record);
    const uint32_t pos = load_u32(record + 4);
    // The overlap of two reads is only defined for k-mers that lie in them.
    if (id >= reads_.nRead)
      throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " +
                    std::to_string(id) + " (position " + std::to_string(pos) +
                    ") is not in the read file " + reads_.path() + " (" +
                    std::to_string(reads_.nRead) + " reads)");
    // Each read is met in many k-mers; its length is measured once.
    const char* text = reads_[id];
    int32_t& length = lengths_[id];
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    const DNASeq seq(text, length);
    if (pos >= static_cast<uint32_t>(seq.seq_len))
      throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " +
                    std::to_string(id) + ": position " + std::to_string(pos) +
                    " lies beyond the end of the read (" + std::to_string(seq.seq_len) +
                    " bases in " + reads_.path() + ")");
    const Occurrence occ{id, pos, seq};
    // Reads that are full already take part in no new pair.
    if (!params_.readRange) {
      if (!full(rows_[id])) first_.push_back(occ);
    } else {
      Row* row = rowOf(id);
      if (row && !full(*row)) first_.push_back(occ);
      second_.push_back(occ);
    }
  }
}

void NeighborScan::pairAll() {
  // olapscan drops the same full reads from both sides, so one list serves.
  const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
  for (const Occurrence& a : first_) {
    Row& rowA = *rowOf(a.read);
    for (const Occurrence& b : second) {
      // Each pair is examined from its smaller read; a read pairs with itself.
      if (b.read < a.read) continue;
      if (full(rowA)) break;
      Row* rowB = rowOf(b.read);
      if (!params_.readRange && full(*rowB)) continue;
      // A wrapped one-byte offset would describe another alignment.
      if (!NeighborInfo::offsetFits(a.pos, b.pos)) continue;
      NeighborInfo ninfo;
      ninfo.set_offset(static_cast<int>(a.pos), static_cast<int>(b.pos));
      auto old = std::lower_bound(rowA.begin(), rowA.end(), b.read,
                                  [](const Entry& x, uint32_t id) { return x.id < id; });
      const bool seen = old != rowA.end() && old->id == b.read;
      // The stored alignment at this offset was found first; testing it again
      // could not improve on it.
      if (seen && old->info.offset == ninfo.offset) continue;
      if (!ninfo.isNeighbor(a.seq, b.seq, params_.K, params_.h, params_.e)) continue;
      if (seen && !ninfo.isBetter(old->info, a.seq.seq_len, b.seq.seq_len)) continue;
      const NeighborInfo forA(static_cast<int>(a.pos), static_cast<int>(b.pos), ninfo.nerr);
      if (seen)
        old->info = forA;
      else
        rowA.insert(old, Entry{b.read, forA});
      // Seen from b the offset is reversed. For a read paired with itself this
      // overwrites the entry just stored.
      if (rowB) put(*rowB, a.read, NeighborInfo(static_cast<int>(b.pos), static_cast<int>(a.pos), ninfo.nerr));
    }
  }
}

void NeighborScan::put(Row& row, uint32_t id, NeighborInfo info) {
  auto at = std::lower_bound(row.begin(), row.end(), id,
                             [](const Entry& x, uint32_t key) { return x.id < key; });
  if (at != row.end() && at->id == id)
    at->info = info;
  else
    row.insert(at, Entry{id, info});
}

void NeighborScan::write(NeighborSetDumper& out) const {
  const uint32_t first = params_.readRange ? params_.read_st : 0;
  std::vector<uint32_t> ids;
  std::vector<NeighborInfo> infos;
  for (size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    if (row.empty()) continue;
    ids.clear();
    infos.clear();
    for (const Entry& e : row) {
      ids.push_back(e.id);
      infos.push_back(e.info);
    }
    out.dumpRecord(first + static_cast<uint32_t>(r), ids.data(), infos.data(),
                   static_cast<uint32_t>(row.size()));
  }
  out.close();
}
