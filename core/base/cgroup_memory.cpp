#include "base/cgroup_memory.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace {

// Limits this large are the kernel's way of saying "none".
constexpr uint64_t kNoLimit = uint64_t{1} << 62;

std::vector<std::string> split(std::string_view text, char by) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    const size_t end = text.find(by, pos);
    parts.emplace_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) return parts;
    pos = end + 1;
  }
}

// A mountinfo field with its octal escapes (\040 for a space) undone.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    auto octal = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

struct Mount {
  std::string root;   // the part of the hierarchy mounted
  std::string point;  // where
};

// The mounts of the cgroup v2 hierarchy (v2) or of v1's memory controller.
std::vector<Mount> cgroupMounts(const std::string& mountinfo, bool v2) {
  std::vector<Mount> mounts;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = split(line, ' ');
    // id parent dev root point options [optional...] - type source super
    const auto dash = std::find(f.begin() + std::min<size_t>(f.size(), 6), f.end(), "-");
    if (f.size() < 10 || dash == f.end() || f.end() - dash < 4) continue;
    const std::string& type = dash[1];
    if (v2 ? type != "cgroup2" : type != "cgroup") continue;
    if (!v2) {
      const std::vector<std::string> options = split(dash[3], ',');
      if (std::find(options.begin(), options.end(), "memory") == options.end()) continue;
    }
    mounts.push_back({unescape(f[3]), unescape(f[4])});
  }
  return mounts;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of group path `group` under one of its hierarchy's mounts.
std::optional<MemoryCgroup> placeGroup(const std::string& group, const std::vector<Mount>& mounts,
                                       const std::string& root, bool v2) {
  if (mounts.empty()) return std::nullopt;
  // The mount holding the group, else (a container shown the host's path
  // of its group, its own group mounted as the root) the first.
  const Mount* chosen = &mounts.front();
  std::string below;
  for (const Mount& m : mounts) {
    const std::string r = m.root == "/" ? std::string() : m.root;
    if (group == r || group.compare(0, r.size() + 1, r + "/") == 0) {
      chosen = &m;
      below = group.substr(r.size());
      break;
    }
  }
  // A path that climbs out (a group outside the namespace) says nothing
  // about where the group is mounted.
  for (const std::string& part : split(below, '/'))
    if (part == "..") below.clear();
  std::string mount = root + chosen->point;
  while (mount.size() > 1 && mount.back() == '/') mount.pop_back();
  while (!below.empty() && below.back() == '/') below.pop_back();
  std::string folder = (mount == "/" ? std::string() : mount) + below;
  if (folder.empty() || !isFolder(folder)) folder = mount;
  return MemoryCgroup{folder, mount, v2};
}

std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// A whole number of bytes, alone on its line; "max" (and anything past
// kNoLimit) gives kNoLimit; nullopt for anything else.
std::optional<uint64_t> parseBytes(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text == "max") return kNoLimit;
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return kNoLimit;
    v = v * 10 + digit;
  }
  return std::min(v, kNoLimit);
}

std::optional<uint64_t> readBytes(const std::string& path) {
  const std::optional<std::string> text = readSmallFile(path);
  return text ? parseBytes(*text) : std::nullopt;
}

// The page cache memory.stat counts for the group: v1's hierarchical
// totals where it has them.
uint64_t pageCache(const std::string& folder, bool v2) {
  const std::optional<std::string> text = readSmallFile(folder + "/memory.stat");
  if (!text) return 0;
  std::istringstream lines(*text);
  std::string key, value;
  uint64_t local = 0, total = 0;
  bool haveTotal = false;
  while (lines >> key >> value) {
    const std::optional<uint64_t> v = parseBytes(value);
    if (!v || *v >= kNoLimit) continue;
    if (key == "active_file" || key == "inactive_file") local += *v;
    if (!v2 && (key == "total_active_file" || key == "total_inactive_file")) {
      total += *v;
      haveTotal = true;
    }
  }
  return haveTotal ? total : local;
}

// What one group leaves free, nullopt when it has no limit.
std::optional<uint64_t> groupFree(const std::string& folder, bool v2) {
  uint64_t limit = kNoLimit;
  for (const char* name : v2 ? std::vector<const char*>{"memory.max", "memory.high"}
                             : std::vector<const char*>{"memory.limit_in_bytes"})
    if (const std::optional<uint64_t> v = readBytes(folder + "/" + name)) limit = std::min(limit, *v);
  if (limit >= kNoLimit) return std::nullopt;
  const std::optional<uint64_t> usage = readBytes(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
  if (!usage || *usage >= kNoLimit) return limit;
  const uint64_t cache = pageCache(folder, v2);
  const uint64_t used = *usage > cache ? *usage - cache : 0;
  return limit > used ? limit - used : 0;
}

}  // namespace

std::vector<MemoryCgroup> memoryCgroups(const std::string& procCgroup, const std::string& mountinfo,
                                        const std::string& root) {
  std::vector<MemoryCgroup> groups;
  std::istringstream lines(procCgroup);
  std::string line;
  while (std::getline(lines, line)) {
    // hierarchy-id:controllers:path, the path possibly holding colons
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    bool v2 = false;
    if (id == "0" && controllers.empty()) {
      v2 = true;
    } else {
      const std::vector<std::string> names = split(controllers, ',');
      if (std::find(names.begin(), names.end(), "memory") == names.end()) continue;
    }
    if (std::optional<MemoryCgroup> g = placeGroup(path, cgroupMounts(mountinfo, v2), root, v2))
      groups.push_back(std::move(*g));
  }
  return groups;
}

std::optional<uint64_t> cgroupAvailable(const std::vector<MemoryCgroup>& groups) {
  std::optional<uint64_t> least;
  auto take = [&least](std::optional<uint64_t> v) {
    if (v && (!least || *v < *least)) least = v;
  };
  for (const MemoryCgroup& g : groups) {
    // From the group up to its mount: a parent's limit holds its children too.
    std::string folder = g.folder;
    for (;;) {
      take(groupFree(folder, g.v2));
      const size_t slash = folder.rfind('/');
      if (folder.size() <= g.mount.size() || folder.compare(0, g.mount.size(), g.mount) != 0 ||
          slash == std::string::npos || slash < g.mount.size())
        break;
      folder.resize(slash);
    }
  }
  return least;
}

std::optional<uint64_t> cgroupAvailable() {
  const std::optional<std::string> groups = readSmallFile("/proc/self/cgroup");
  const std::optional<std::string> mounts = readSmallFile("/proc/self/mountinfo");
  if (!groups || !mounts) return std::nullopt;
  return cgroupAvailable(memoryCgroups(*groups, *mounts));
}
