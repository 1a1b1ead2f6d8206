// The memory a process's control groups leave it. A Slurm job or a
// container is held to its group's limit, whatever the machine has free,
// and is killed past it, so a plan made for the machine's free memory alone
// can end in the kernel's out-of-memory killer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MemoryCgroup {
  std::string folder;  // the group's folder, where its memory files are
  std::string mount;   // the hierarchy's mount point: the walk up ends there
  bool v2 = false;     // cgroup v2 (memory.max) or v1's memory controller
};

// The memory groups of a process: its cgroup v2 group and its v1 memory
// group, as far as a hierarchy holding them is mounted. procCgroup and
// mountinfo: the texts of /proc/<pid>/cgroup and /proc/<pid>/mountinfo;
// root: put before every mount point (a fixture folder; "" for the
// system's own).
std::vector<MemoryCgroup> memoryCgroups(const std::string& procCgroup, const std::string& mountinfo,
                                        const std::string& root = "");

// What the groups leave free: over each group and every group above it up
// to its mount, the smallest of limit less use, nullopt when none has a
// limit. The limit is the lower of memory.max and memory.high (v2) or
// memory.limit_in_bytes (v1), "max" or a value past 2^62 being none; the
// use is memory.current (v1: memory.usage_in_bytes) less the page cache
// memory.stat counts (active and inactive file pages, which the kernel
// takes back before it kills anything, as MemAvailable counts them free).
// A file that is missing or does not hold a number says nothing: an
// unreadable limit is none, an unreadable use leaves the whole limit.
std::optional<uint64_t> cgroupAvailable(const std::vector<MemoryCgroup>& groups);

// The same for this process.
std::optional<uint64_t> cgroupAvailable();
