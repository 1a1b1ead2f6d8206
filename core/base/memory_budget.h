// How many workers of a stage fit in the memory the machine has free, so
// that olaprun does not drive a shared machine into thrashing. It changes
// only how many programs run at once, never the plan, so results stay the
// same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Memory this process may still take: what the system reports as available
// (MemAvailable), or less where a control group's limit (a Slurm job's,
// a container's) leaves less (cgroup_memory.h); 0 if unknown.
uint64_t availableMemory();

// The lesser of the machine's available memory (0: unknown) and what the
// control groups leave (nullopt: no limit); never 0 when a group has a
// limit, however full it is.
uint64_t lesserAvailable(uint64_t machine, std::optional<uint64_t> groups);

// Workers that may run at once: at most `wanted`, at least 1, and no more
// than fit into 80% of `available` after `shared` bytes (files every worker
// maps, which should stay in the page cache) when each needs `perWorker`
// bytes. available = 0 or perWorker = 0 means no limit.
unsigned workersThatFit(unsigned wanted, uint64_t available, uint64_t shared, uint64_t perWorker);

// Estimated memory of one olapscan run: it keeps the neighbor lists of all
// reads, whatever its hash range. Neighbors per read are estimated from the
// k-mer coverage peak: reads of one orientation start about
// peak / (length - K + 1) times per base, and those starting within
// length - h bases either side overlap by h or more (plus the read itself).
// 0 when there is no peak to go by. entryBytes: of a list entry (6 classic,
// 8 wide).
uint64_t scanMemory(uint64_t reads, double meanLength, uint32_t coveragePeak, int K, int h,
                    size_t entryBytes = 6);

// Estimated memory of one olapfuse run: each input is read through a window
// of 50000 reads' neighbor maps.
uint64_t mergeMemory(unsigned inputs, double neighborsPerRead);

// Neighbors per read as scanMemory estimates them.
double neighborsPerRead(double meanLength, uint32_t coveragePeak, int K, int h);
