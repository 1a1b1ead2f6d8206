#include "lists/neighbor_set_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/fuzzing.h"
#include "lists/neighbor_list_file.h"

namespace {
// Fuzzing: small reads on the heap, so that small inputs cross block
// boundaries and a read past the data is caught by the sanitizer.
constexpr size_t kBlock = kFuzzing ? 64 : 1 << 17;  // smallest read from the file
constexpr size_t kLinearSteps = 16;      // lookups walk this far before searching
constexpr size_t kPrefetchAhead = 4;     // records whose entries are fetched ahead of a view
constexpr size_t kTableAhead = 16;       // records whose table entry is fetched ahead
constexpr size_t kReadAhead = 2048;      // bytes fetched ahead of the record being parsed
}  // namespace

NeighborSetLoader::NeighborSetLoader(const char* NeighborFName)
    : NeighborSetLoader(NeighborFName, std::numeric_limits<unsigned long long>::max()) {}

NeighborSetLoader::NeighborSetLoader(const char* NeighborFName, unsigned long long nReads)
    : in_(NeighborFName), checks_(in_.path(), nReads) {
  if (!in_.isOpen()) return;
  // A regular file is mapped and read in place, front to back; pages behind
  // the window are handed back as it moves. Private and writable, so that a
  // record with unordered entries can be put in order where it lies without
  // touching the file.
#ifndef OLAPKIT_FUZZING
  const uint64_t size = in_.size();
  if (size > 0 && size <= std::numeric_limits<size_t>::max()) {
    void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fileno(in_.file()), 0);
    if (m != MAP_FAILED) {
      map_ = static_cast<unsigned char*>(m);
      ::madvise(map_, size, MADV_SEQUENTIAL);
      base_ = map_;
      have_ = size;
      eof_ = true;
      return;
    }
  }
#endif
  // Anything else is read straight into the loader's own buffer in large
  // blocks.
  std::setvbuf(in_.file(), nullptr, _IONBF, 0);
}

NeighborSetLoader::~NeighborSetLoader() {
  if (map_) ::munmap(map_, in_.size());
}

void NeighborSetLoader::fail(const std::string& what) const { checks_.fail(what); }

void NeighborSetLoader::cutOff(uint64_t recordStart, bool haveID, uint32_t id, uint64_t at) const {
  checks_.cutOff(recordStart, haveID, id, at);
}

bool NeighborSetLoader::fillSlow(size_t n) {
  while (have_ - parse_ < n) {
    if (eof_) return false;
    if (buf_.size() - have_ < kBlock) {
      // Records dropped below the window pile up until the move pays.
      const size_t keep = firstNeeded();
      if (keep > 0 && keep >= buf_.size() / 2) compact(keep);
      // Grows by doubling as data arrives, so a count that promises more
      // than the stream holds never allocates ahead of the data.
      if (buf_.size() - have_ < kBlock) {
        buf_.resize(std::max(2 * buf_.size(), have_ + kBlock));
        base_ = buf_.data();
      }
    }
    // Read-ahead stays small: it is moved down with every compaction.
    const size_t want = std::min(buf_.size() - have_, std::max(kBlock, n - (have_ - parse_)));
    const size_t got = std::fread(buf_.data() + have_, 1, want, in_.file());
    have_ += got;
    if (got < want) {
      if (std::ferror(in_.file()))
        fail("read failed at byte " + std::to_string(bufPos_ + have_) + ": " +
             std::strerror(errno));
      eof_ = true;
    }
  }
  return true;
}

size_t NeighborSetLoader::firstNeeded() const {
  return records_.empty() ? parse_ : std::min(records_.front().off, parse_);
}

void NeighborSetLoader::compact(size_t keep) {
  if (map_) {
    // Whole pages behind the first byte still needed go back to the system.
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t upTo = keep / page * page;
    if (upTo > released_) {
      ::madvise(map_ + released_, upTo - released_, MADV_DONTNEED);
      released_ = upTo;
    }
    return;
  }
  std::memmove(buf_.data(), buf_.data() + keep, have_ - keep);
  have_ -= keep;
  parse_ -= keep;
  bufPos_ += keep;
  for (Record& r : records_) r.off -= keep;
}

size_t NeighborSetLoader::find(unsigned int readID) {
  if (readID > MaxReadID)
    fail("read id " + std::to_string(readID) + " is above " + std::to_string(MaxReadID) +
         ", the largest a list file can be read to");
  if (cacheInit || readID >= cacheSt + CacheSize) {
    while (readID > cacheSt + CacheSize) cacheSt += CacheSize;
    cacheInit = false;
    load(cacheSt, cacheSt + CacheSize);
  }
  // Requests mostly ascend one id at a time: walk on from the last answer.
  auto below = [](const Record& r, uint32_t id) { return r.id < id; };
  const size_t n = records_.size();
  size_t i = std::min(cursor_, n);
  if (i > 0 && records_[i - 1].id >= readID) {
    i = static_cast<size_t>(std::lower_bound(records_.begin(), records_.begin() + static_cast<long>(i),
                                             readID, below) -
                            records_.begin());
  } else {
    for (size_t steps = 0; i < n && records_[i].id < readID; ++i) {
      if (++steps == kLinearSteps) {
        i = static_cast<size_t>(std::lower_bound(records_.begin() + static_cast<long>(i),
                                                 records_.end(), readID, below) -
                                records_.begin());
        break;
      }
    }
  }
  cursor_ = i;
  // The record table of a window outgrows the caches too.
  if (i + kTableAhead < n) __builtin_prefetch(&records_[i + kTableAhead]);
  return i < n && records_[i].id == readID ? i : npos;
}

NeighborEntries NeighborSetLoader::view(unsigned int readID) {
  if (!in_.isOpen()) return {};
  const size_t i = find(readID);
  if (i == npos) return {};
  // The window is larger than the caches and a caller walking many loaders
  // reads each one's records a few dozen bytes at a time: fetch ahead.
  if (i + kPrefetchAhead < records_.size()) {
    const unsigned char* ahead = base_ + records_[i + kPrefetchAhead].off;
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + 64);
  }
  return NeighborEntries{base_ + records_[i].off, records_[i].count, layout_};
}

ListLayout NeighborSetLoader::layout() {
  if (headerRead_ || !in_.isOpen()) return layout_;
  headerRead_ = true;
  fill(kWideFileHeaderSize);  // fewer bytes only when the file is shorter
  const size_t n = std::min(have_ - parse_, kWideFileHeaderSize);
  layout_ = parseListFileHeader(in_.path(), base_ + parse_, n);
  entrySize_ = listEntrySize(layout_);
  checks_.setLayout(layout_);
  parse_ += listFileHeaderSize(layout_);
  return layout_;
}

uint32_t NeighborSetLoader::canonicalize(unsigned char* entries, uint32_t count) const {
  std::vector<unsigned char> copy(entries, entries + entrySize_ * count);
  std::vector<std::pair<uint32_t, uint32_t>> order;  // (neighbor id, position in the record)
  order.reserve(count);
  for (uint32_t i = 0; i < count; ++i) order.emplace_back(load_u32(copy.data() + entrySize_ * i), i);
  std::sort(order.begin(), order.end());
  uint32_t out = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && order[k].first == order[k - 1].first) continue;  // the first entry stays
    std::memcpy(entries + entrySize_ * out, copy.data() + entrySize_ * order[k].second, entrySize_);
    ++out;
  }
  return out;
}

void NeighborSetLoader::load(unsigned int st, unsigned int ed) {
  if (!in_.isOpen()) return;
  layout();
  auto below = [](const Record& r, uint32_t id) { return r.id < id; };
  const size_t dropped = static_cast<size_t>(
      std::lower_bound(records_.begin(), records_.end(), st, below) - records_.begin());
  records_.erase(records_.begin(), records_.begin() + static_cast<long>(dropped));
  cursor_ = cursor_ > dropped ? cursor_ - dropped : 0;
  // What is left is a record or two past the old window and the read-ahead:
  // moving them down now keeps the buffer the size of one window.
  if (const size_t keep = firstNeeded(); keep > 0) compact(keep);

  for (;;) {
    const uint64_t recordStart = bufPos_ + parse_;
    if (!fill(4)) {
      if (have_ == parse_) return;  // end at a record boundary
      cutOff(recordStart, false, 0, bufPos_ + have_);
    }
    const uint32_t curID = load_u32(base_ + parse_);
    if (!fill(kListHeaderSize)) cutOff(recordStart, true, curID, bufPos_ + have_);
    const uint32_t numNeighbors = load_u32(base_ + parse_ + 4);

    checks_.header(curID, recordStart);

    // A count that overruns the file is reported before anything is read for it.
    const uint64_t afterHeader = recordStart + kListHeaderSize;
    const size_t bytes = entrySize_ * numNeighbors;
    if (in_.runsPastEnd(afterHeader, bytes))
      cutOff(recordStart, true, curID, std::max(in_.size(), afterHeader));
    if (!fill(kListHeaderSize + bytes)) cutOff(recordStart, true, curID, bufPos_ + have_);

    unsigned char* entries = base_ + parse_ + kListHeaderSize;
    // Each 4 KiB page of a mapping starts the hardware's prefetch over.
    __builtin_prefetch(entries + kReadAhead);
    __builtin_prefetch(entries + kReadAhead + 64);
    // Ascending ids need no sort, and their largest is the last one.
    bool ascending = true;
    uint32_t maxID = numNeighbors > 0 ? load_u32(entries) : 0;
    for (uint32_t i = 1; i < numNeighbors; ++i) {
      const uint32_t id = load_u32(entries + entrySize_ * i);
      ascending &= id > maxID;
      maxID = id;
    }
    if (!ascending)
      for (uint32_t i = 0; i < numNeighbors; ++i)
        maxID = std::max(maxID, load_u32(entries + entrySize_ * i));
    checks_.neighbors(curID, recordStart, entries, numNeighbors, maxID);

    // A record below the window is checked but not kept.
    const bool keep = curID >= st;
    if (keep) {
      const uint32_t count = ascending ? numNeighbors : canonicalize(entries, numNeighbors);
      records_.push_back(Record{curID, count, parse_ + kListHeaderSize});
    }
    parse_ += kListHeaderSize + bytes;
    // The first record at or past the window's end stays cached: it is the
    // read asked for next when the window moves on.
    if (curID >= ed) return;
  }
}
