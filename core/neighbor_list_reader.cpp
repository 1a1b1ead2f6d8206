#include "neighbor_list_reader.h"


#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure.h"
#include "le_bytes.h"
#include "list_file_open.h"

namespace {
#ifdef OLAPKIT_FUZZING
// Small reads, so that small fuzzing inputs cross chunk boundaries.
constexpr size_t kStreamBuffer = 64;
constexpr uint32_t kEntriesPerChunk = 3;
#else
constexpr size_t kStreamBuffer = 1 << 20;
constexpr uint32_t kEntriesPerChunk = 1 << 14;  // entries read per fread
#endif
constexpr size_t kEntrySize = 6;
}  // namespace

NeighborListReader::NeighborListReader(const char* fname, unsigned long long nReads)
    : fname_(fname ? fname : ""), nReads_(nReads) {
  const OpenedListFile opened = openListFile(fname);
  file_ = opened.file;
  openErrno_ = opened.error;
  fileSize_ = opened.size;
  sizeKnown_ = opened.sizeKnown;
  if (!file_) return;
  std::setvbuf(file_, nullptr, _IOFBF, kStreamBuffer);
}

NeighborListReader::~NeighborListReader() {
  if (file_) std::fclose(file_);
}

void NeighborListReader::fail(const std::string& what) const { throw Failure(fname_ + ": " + what); }

void NeighborListReader::cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const {
  fail(haveID ? "record for read " + std::to_string(id) + " at byte " +
                    std::to_string(recordStart) + " is cut off at byte " + std::to_string(at)
              : "record at byte " + std::to_string(recordStart) + " is cut off at byte " +
                    std::to_string(at));
}

void NeighborListReader::readExact(void* dst, size_t n, uint64_t recordStart, uint32_t id) {
  size_t got = std::fread(dst, 1, n, file_);
  pos_ += got;
  if (got == n) return;
  if (std::ferror(file_))
    fail("read failed at byte " + std::to_string(pos_) + ": " + std::strerror(errno));
  cutOff(recordStart, true, id, pos_);
}

bool NeighborListReader::next(uint32_t& readID, std::vector<Entry>& entries) {
  entries.clear();
  if (!file_) return false;
  const uint64_t recordStart = pos_;
  // Read id and count in one read; a cut inside them is told by how much came.
  unsigned char header[8];
  const size_t got = std::fread(header, 1, sizeof header, file_);
  pos_ += got;
  if (got < sizeof header) {
    if (std::ferror(file_))
      fail("read failed at byte " + std::to_string(pos_) + ": " + std::strerror(errno));
    if (got == 0) return false;  // end at a record boundary
    cutOff(recordStart, got >= 4, got >= 4 ? load_u32(header) : 0, pos_);
  }
  const uint32_t curID = load_u32(header);
  const uint32_t numNeighbors = load_u32(header + 4);

  auto record = [&] {
    return "record for read " + std::to_string(curID) + " at byte " + std::to_string(recordStart);
  };
  // The window loader would lose a record that turns up after its window
  // passed the record's id.
  if (haveLast_ && curID <= lastID_)
    fail(record() + " is out of order: it follows read " + std::to_string(lastID_) +
         " (records must be in ascending read id)");
  if (curID > MaxReadID)
    fail(record() + ": read id is above " + std::to_string(MaxReadID) +
         ", the largest a list file can hold");
  if (curID >= nReads_)
    fail(record() + ": read " + std::to_string(curID) + " is not a read of the read file (" +
         std::to_string(nReads_) + " reads)");
  haveLast_ = true;
  lastID_ = curID;

  // A count that overruns the file is reported before anything is held for it.
  if (sizeKnown_ && kEntrySize * numNeighbors > fileSize_ - std::min(fileSize_, pos_))
    cutOff(recordStart, true, curID, std::max(fileSize_, pos_));

  bool ascending = true;
  uint32_t left = numNeighbors;
  while (left > 0) {
    const uint32_t chunk = std::min(left, kEntriesPerChunk);
    buf_.resize(kEntrySize * chunk);
    readExact(buf_.data(), buf_.size(), recordStart, curID);
    // Grown chunk by chunk: a stream of unknown size may end before its count.
    const size_t base = entries.size();
    entries.resize(base + chunk);
    Entry* out = entries.data() + base;
    uint32_t previous = base > 0 ? out[-1].neighbor : 0;
    for (uint32_t i = 0; i < chunk; ++i) {
      const unsigned char* e = buf_.data() + kEntrySize * i;
      const uint32_t neighborId = load_u32(e);
      if (neighborId >= nReads_)
        fail(record() + " lists neighbor " + std::to_string(neighborId) +
             ", which is not a read of the read file (" + std::to_string(nReads_) + " reads)");
      if (base + i > 0 && neighborId <= previous) ascending = false;
      previous = neighborId;
      out[i] = {neighborId, NeighborInfo(static_cast<int8_t>(e[4]), static_cast<int8_t>(e[5]))};
    }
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
