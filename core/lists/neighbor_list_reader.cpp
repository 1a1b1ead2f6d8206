#include "lists/neighbor_list_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/fuzzing.h"
#include "base/le_bytes.h"
#include "lists/neighbor_list_file.h"

namespace {
// Fuzzing: small reads, so that small inputs cross chunk boundaries.
constexpr size_t kStreamBuffer = kFuzzing ? 64 : 1 << 20;
constexpr uint32_t kEntriesPerChunk = kFuzzing ? 3 : 1 << 14;  // entries read per fread
}  // namespace

NeighborListReader::NeighborListReader(const char* fname, unsigned long long nReads)
    : in_(fname), checks_(in_.path(), nReads) {
  if (in_.isOpen()) std::setvbuf(in_.file(), nullptr, _IOFBF, kStreamBuffer);
}

void NeighborListReader::fail(const std::string& what) const { checks_.fail(what); }

void NeighborListReader::cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const {
  checks_.cutOff(recordStart, haveID, id, at);
}

size_t NeighborListReader::readSome(unsigned char* dst, size_t n) {
  const size_t early = std::min(n, aheadSize_ - aheadUsed_);
  std::memcpy(dst, ahead_ + aheadUsed_, early);
  aheadUsed_ += early;
  if (early == n) return n;
  return early + std::fread(dst + early, 1, n - early, in_.file());
}

void NeighborListReader::readFileHeader() {
  headerRead_ = true;
  aheadSize_ = std::fread(ahead_, 1, sizeof ahead_, in_.file());
  if (aheadSize_ < sizeof ahead_ && std::ferror(in_.file()))
    fail("read failed at byte " + std::to_string(aheadSize_) + ": " + std::strerror(errno));
  layout_ = parseListFileHeader(in_.path(), ahead_, aheadSize_);
  checks_.setLayout(layout_);
  if (layout_ == ListLayout::Wide) {
    aheadUsed_ = aheadSize_;
    pos_ = kWideFileHeaderSize;
  }
}

void NeighborListReader::readExact(void* dst, size_t n, uint64_t recordStart, uint32_t id) {
  size_t got = readSome(static_cast<unsigned char*>(dst), n);
  pos_ += got;
  if (got == n) return;
  if (std::ferror(in_.file()))
    fail("read failed at byte " + std::to_string(pos_) + ": " + std::strerror(errno));
  cutOff(recordStart, true, id, pos_);
}

bool NeighborListReader::next(uint32_t& readID, std::vector<Entry>& entries) {
  entries.clear();
  if (!in_.isOpen()) return false;
  if (!headerRead_) readFileHeader();
  const size_t entrySize = listEntrySize(layout_);
  const uint64_t recordStart = pos_;
  // Read id and count in one read; a cut inside them is told by how much came.
  unsigned char header[kListHeaderSize];
  const size_t got = readSome(header, sizeof header);
  pos_ += got;
  if (got < sizeof header) {
    if (std::ferror(in_.file()))
      fail("read failed at byte " + std::to_string(pos_) + ": " + std::strerror(errno));
    if (got == 0) return false;  // end at a record boundary
    cutOff(recordStart, got >= 4, got >= 4 ? load_u32(header) : 0, pos_);
  }
  const uint32_t curID = load_u32(header);
  const uint32_t numNeighbors = load_u32(header + 4);

  checks_.header(curID, recordStart);

  // A count that overruns the file is reported before anything is held for it.
  if (in_.runsPastEnd(pos_, entrySize * numNeighbors))
    cutOff(recordStart, true, curID, std::max(in_.size(), pos_));

  bool ascending = true;
  uint32_t left = numNeighbors;
  while (left > 0) {
    const uint32_t chunk = std::min(left, kEntriesPerChunk);
    buf_.resize(entrySize * chunk);
    readExact(buf_.data(), buf_.size(), recordStart, curID);
    // Grown chunk by chunk: a stream of unknown size may end before its count.
    const size_t base = entries.size();
    entries.resize(base + chunk);
    Entry* out = entries.data() + base;
    uint32_t previous = base > 0 ? out[-1].neighbor : 0;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < chunk; ++i) {
      const unsigned char* e = buf_.data() + entrySize * i;
      const uint32_t neighborId = listEntryNeighbor(e);
      largest = std::max(largest, neighborId);
      if (base + i > 0 && neighborId <= previous) ascending = false;
      previous = neighborId;
      out[i] = {neighborId, listEntryInfo(e, layout_)};
    }
    checks_.neighbors(curID, recordStart, buf_.data(), chunk, largest);
    left -= chunk;
  }
  // The writers list neighbors in ascending id, once each; anything else is
  // read as a map would hold it: sorted, the first entry of an id kept.
  if (!ascending) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.neighbor < b.neighbor; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry& a, const Entry& b) { return a.neighbor == b.neighbor; }),
                  entries.end());
  }
  readID = curID;
  return true;
}
