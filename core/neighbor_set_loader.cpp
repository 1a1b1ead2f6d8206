#include "neighbor_set_loader.h"

#include "failure.h"

NeighborSetLoader::NeighborSetLoader(const char* NeighborFName) : NeighborFile(NeighborFName) {}

NeighborSetLoader::NeighborSetLoader(const char* NeighborFName, unsigned long long nReads)
    : NeighborFile(NeighborFName, nReads) {}

NeighborSetLoader::~NeighborSetLoader() = default;

std::shared_ptr<NeighborMap> NeighborSetLoader::get(unsigned int readID) {
  if (!NeighborFile.isOpen()) return std::make_shared<NeighborMap>();
  if (readID > MaxReadID)
    throw Failure(path() + ": read id " + std::to_string(readID) + " is above " +
                  std::to_string(MaxReadID) + ", the largest a list file can be read to");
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
  if (!NeighborFile.isOpen()) return;
  Neighbors.erase(Neighbors.begin(), Neighbors.lower_bound(st));

  uint32_t curID;
  while (NeighborFile.next(curID, entries_)) {
    // A record below the window is checked but not kept, so nothing is built for it.
    if (curID >= st) {
      auto curNeighbors = std::make_shared<NeighborMap>();
      for (const auto& e : entries_) curNeighbors->emplace_hint(curNeighbors->end(), e.neighbor, e.info);
      Neighbors[curID] = std::move(curNeighbors);
    }
    // The first record at or past the window's end stays cached: it is the
    // read asked for next when the window moves on.
    if (curID >= ed) return;
  }
}
