#include "reads/name_repeats.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {
uint64_t hashName(std::string_view name) { return std::hash<std::string_view>{}(name); }
}  // namespace

void NameRepeats::add(std::string_view name) {
  if (!name.empty()) hashes_.push_back(hashName(name));
}

NameRepeats::Result NameRepeats::count(std::string_view names) {
  // The hashes seen more than once.
  std::sort(hashes_.begin(), hashes_.end());
  std::vector<uint64_t> suspects;
  for (size_t i = 1; i < hashes_.size(); ++i)
    if (hashes_[i] == hashes_[i - 1] && (suspects.empty() || suspects.back() != hashes_[i]))
      suspects.push_back(hashes_[i]);
  std::vector<uint64_t>().swap(hashes_);
  Result result;
  if (suspects.empty()) return result;

  // The names that carry them, as (hash, where the name starts, its length).
  struct Name {
    uint64_t hash;
    uint64_t at;
    uint64_t len;
  };
  std::vector<Name> found;
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\n', at);
    if (end == std::string_view::npos) end = names.size();
    const std::string_view name = names.substr(at, end - at);
    if (!name.empty()) {
      const uint64_t h = hashName(name);
      if (std::binary_search(suspects.begin(), suspects.end(), h)) found.push_back({h, at, end - at});
    }
    at = end + 1;
  }
  auto text = [&](const Name& n) { return names.substr(n.at, n.len); };
  // Equal names side by side, each run in read order: all but the first of
  // a run are repeats. Sorting (not comparing within a hash's group pair by
  // pair) keeps a data set of one name for all reads fast.
  std::sort(found.begin(), found.end(), [&](const Name& a, const Name& b) {
    return std::forward_as_tuple(a.hash, text(a), a.at) < std::forward_as_tuple(b.hash, text(b), b.at);
  });
  uint64_t firstAt = UINT64_MAX;
  for (size_t i = 1; i < found.size(); ++i) {
    if (found[i].hash != found[i - 1].hash || text(found[i]) != text(found[i - 1])) continue;
    ++result.repeats;
    if (found[i].at < firstAt) {
      firstAt = found[i].at;
      result.first = std::string(text(found[i]));
    }
  }
  return result;
}
