// A parallel for: independent pieces of work on several threads, failing as
// the same pieces done one after another would.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(i) for every i in [0, n), on up to `threads` threads at once
// (1 or less: all on the calling thread, in order). When some pieces throw,
// the exception of the lowest such i is rethrown once all have ended, so a
// failure names the same file as a walk in order would have.
void parallelFor(size_t n, unsigned threads, const std::function<void(size_t)>& work);
