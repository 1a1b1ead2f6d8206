/*
 * Several threads draw their indexes from one shared counter, so a slow piece holds up only the
 * thread that has it.
 */
#include "base/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

void parallelFor(size_t n, unsigned threads, const std::function<void(size_t)>& work) {
  if (threads <= 1 || n <= 1) {
    for (size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::vector<std::exception_ptr> failures(n);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < n; i = next++) {
      try {
        work(i);
      } catch (...) {
        // Each index has a slot of its own, so storing needs no lock, and a failure does not stop
        // the other pieces.
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  // The calling thread works too: 8 threads for 3 pieces start 2 more.
  const size_t extra = std::min<size_t>(threads, n) - 1;
  pool.reserve(extra);
  for (size_t t = 0; t < extra; ++t) {
    // Fewer threads than asked for only make the work take longer.
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}
