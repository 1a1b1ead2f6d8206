#include "base/memory_budget.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "base/cgroup_memory.h"

namespace {

uint64_t memInfoAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb;
  std::string unit;
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kb * 1024;
  }
  return 0;
}

}  // namespace

uint64_t lesserAvailable(uint64_t machine, std::optional<uint64_t> groups) {
  if (!groups) return machine;
  // 0 would read as "unknown", which is no limit at all.
  const uint64_t left = std::max<uint64_t>(*groups, 1);
  return machine == 0 ? left : std::min(machine, left);
}

uint64_t availableMemory() { return lesserAvailable(memInfoAvailable(), cgroupAvailable()); }

unsigned workersThatFit(unsigned wanted, uint64_t available, uint64_t shared, uint64_t perWorker) {
  if (available == 0 || perWorker == 0) return std::max(wanted, 1u);
  const uint64_t budget = available / 10 * 8;
  const uint64_t fit = budget > shared ? (budget - shared) / perWorker : 0;
  return static_cast<unsigned>(std::clamp<uint64_t>(fit, 1, std::max(wanted, 1u)));
}

double neighborsPerRead(double meanLength, uint32_t coveragePeak, int K, int h) {
  const double kmersPerRead = meanLength - K + 1;
  if (coveragePeak == 0 || kmersPerRead <= 0) return 0;
  const double reach = std::max(0.0, meanLength - h);
  return coveragePeak / kmersPerRead * 2 * reach + 1;
}

uint64_t scanMemory(uint64_t reads, double meanLength, uint32_t coveragePeak, int K, int h, size_t entryBytes) {
  const double neighbors = neighborsPerRead(meanLength, coveragePeak, K, h);
  if (neighbors == 0) return 0;
  // Per read: the list header, its length and 8-byte entries with room to
  // grow; measured about 1.4 GB for 3.4 M reads with 35 neighbors each, of
  // 6-byte entries (wide entries take 8).
  return static_cast<uint64_t>(reads * (48 + 2.0 * static_cast<double>(entryBytes) * std::min(neighbors, 1001.0)));
}

uint64_t mergeMemory(unsigned inputs, double neighbors) {
  if (neighbors == 0) return 0;
  // A window holds ordered maps: about 64 bytes per neighbor, 100 per read.
  return static_cast<uint64_t>(inputs * 50000.0 * (100 + 64 * neighbors));
}
