#include "neighbor_set_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure.h"
#include "le_bytes.h"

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

NeighborSetLoader::NeighborSetLoader(const char* NeighborFName)
    : NeighborSetLoader(NeighborFName, std::numeric_limits<unsigned long long>::max()) {}

NeighborSetLoader::NeighborSetLoader(const char* NeighborFName, unsigned long long nReads)
    : fname_(NeighborFName ? NeighborFName : ""), nReads_(nReads) {
  if (!NeighborFName) {
    openErrno_ = ENOENT;
    return;
  }
  NeighborFile = std::fopen(NeighborFName, "rb");
  if (!NeighborFile) {
    openErrno_ = errno;
    return;
  }
  struct stat st;
  if (::fstat(fileno(NeighborFile), &st) == 0) {
    // A folder opens, but cannot be read: treat it as not openable.
    if (S_ISDIR(st.st_mode)) {
      std::fclose(NeighborFile);
      NeighborFile = nullptr;
      openErrno_ = EISDIR;
      return;
    }
    if (S_ISREG(st.st_mode)) {
      fileSize_ = static_cast<uint64_t>(st.st_size);
      sizeKnown_ = true;
    }
  }
  std::setvbuf(NeighborFile, nullptr, _IOFBF, kStreamBuffer);
}

NeighborSetLoader::~NeighborSetLoader() {
  if (NeighborFile) std::fclose(NeighborFile);
}

void NeighborSetLoader::fail(const std::string& what) const { throw Failure(fname_ + ": " + what); }

void NeighborSetLoader::cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const {
  fail(haveID ? "record for read " + std::to_string(id) + " at byte " +
                    std::to_string(recordStart) + " is cut off at byte " + std::to_string(at)
              : "record at byte " + std::to_string(recordStart) + " is cut off at byte " +
                    std::to_string(at));
}

bool NeighborSetLoader::readExact(void* dst, size_t n, uint64_t recordStart, bool haveID,
                                  uint32_t id) {
  size_t got = std::fread(dst, 1, n, NeighborFile);
  pos_ += got;
  if (got == n) return true;
  if (std::ferror(NeighborFile))
    fail("read failed at byte " + std::to_string(pos_) + ": " + std::strerror(errno));
  if (got == 0 && pos_ == recordStart) return false;
  cutOff(recordStart, haveID, id, pos_);
}

std::shared_ptr<NeighborMap> NeighborSetLoader::get(unsigned int readID) {
  if (!NeighborFile) return std::make_shared<NeighborMap>();
  if (readID > MaxReadID)
    fail("read id " + std::to_string(readID) + " is above " + std::to_string(MaxReadID) +
         ", the largest a list file can be read to");
  if (cacheInit || readID >= cacheSt + CacheSize) {
    while (readID > cacheSt + CacheSize) cacheSt += CacheSize;
    cacheInit = false;
    load(cacheSt, cacheSt + CacheSize);
  }
  auto found = Neighbors.find(readID);
  if (found != Neighbors.end()) return found->second;
  return std::make_shared<NeighborMap>();
}

void NeighborSetLoader::load(unsigned int st, unsigned int ed) {
  if (!NeighborFile) return;
  Neighbors.erase(Neighbors.begin(), Neighbors.lower_bound(st));

  for (;;) {
    const uint64_t recordStart = pos_;
    unsigned char header[8];
    if (!readExact(header, 4, recordStart, false, 0)) return;  // end at a record boundary
    const uint32_t curID = load_u32(header);
    readExact(header + 4, 4, recordStart, true, curID);
    const uint32_t numNeighbors = load_u32(header + 4);

    auto record = [&] {
      return "record for read " + std::to_string(curID) + " at byte " + std::to_string(recordStart);
    };
    // A record that turns up after the window passed its id would be lost.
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

    // A record below the window is checked but not kept, so nothing is built for it.
    const bool keep = curID >= st;
    auto curNeighbors = keep ? std::make_shared<NeighborMap>() : nullptr;
    uint32_t left = numNeighbors;
    while (left > 0) {
      const uint32_t chunk = std::min(left, kEntriesPerChunk);
      entryBuf_.resize(kEntrySize * chunk);
      readExact(entryBuf_.data(), entryBuf_.size(), recordStart, true, curID);
      for (uint32_t i = 0; i < chunk; ++i) {
        const unsigned char* e = entryBuf_.data() + kEntrySize * i;
        const uint32_t neighborId = load_u32(e);
        if (neighborId >= nReads_)
          fail(record() + " lists neighbor " + std::to_string(neighborId) +
               ", which is not a read of the read file (" + std::to_string(nReads_) + " reads)");
        if (!keep) continue;
        // Entries come in ascending neighbor id, so the end is the right hint;
        // a neighbor id listed twice keeps its first entry.
        curNeighbors->emplace_hint(curNeighbors->end(), neighborId,
                                   NeighborInfo(static_cast<int8_t>(e[4]), static_cast<int8_t>(e[5])));
      }
      left -= chunk;
    }

    if (keep) Neighbors[curID] = std::move(curNeighbors);
    // The first record at or past the window's end stays cached: it is the
    // read asked for next when the window moves on.
    if (curID >= ed) return;
  }
}
