// A half-open range of ids, the cut of every part of a run.
#pragma once

#include <cstdint>

// A half-open range of ids [st, ed).
struct IdRange {
  uint32_t st = 0;
  uint32_t ed = 0;
  bool operator==(const IdRange&) const = default;
};
