// "Format in threads, write in order": work cut into pieces that one
// thread fills one after another, worker threads turn into bytes, and the
// calling thread writes in the order they were filled, so that the output
// is the one a single thread gives. A fixed number of pieces in flight
// bounds the memory. The writers of split lists (mirrored_lists.h), of
// olapdump's threaded text (threaded_dump.h) and of gzip outputs
// (bgzf_out.h) run on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

template <class Piece>
class OrderedPipeline {
 public:
  // workers: formatting threads (at least 1); pieces: in flight at once
  // (at least 2).
  OrderedPipeline(unsigned workers, size_t pieces)
      : workers_(workers < 1 ? 1 : workers), slots_(pieces < 2 ? 2 : pieces) {}
  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  // fill(Piece&) -> bool, on a thread of its own, piece after piece: false
  // when the piece is the last (it is still formatted and written).
  // format(Piece&, unsigned worker), on worker thread `worker`.
  // write(Piece&), in this thread, in the order filled.
  // What fill or format throws is thrown here when the piece's turn to be
  // written comes (pieces after it are not written); what write throws
  // stops the threads and is thrown here.
  // Every thread is joined before it returns or throws. A pipeline runs
  // once.
  template <class Fill, class Format, class Write>
  void run(Fill&& fill, Format&& format, Write&& write) {
    try {
      threads_.emplace_back([&] { fillPieces(fill); });
      for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([&, i] { formatPieces(format, i); });
      writePieces(write);
    } catch (...) {
      stopAll();
      throw;
    }
    stopAll();
  }

 private:
  enum class State { Free, Filling, Filled, Formatting, Formatted };
  struct Slot {
    Piece piece;
    State state = State::Free;
    bool last = false;
    std::exception_ptr fault;  // thrown by fill or format
  };

  Slot& slot(uint64_t n) { return slots_[n % slots_.size()]; }

  template <class Fill>
  void fillPieces(Fill& fill) {
    for (uint64_t n = 0;; ++n) {
      Slot& s = slot(n);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || s.state == State::Free; });
        if (stop_) return;
        s.state = State::Filling;
      }
      s.fault = nullptr;
      try {
        s.last = !fill(s.piece);
      } catch (...) {
        s.fault = std::current_exception();
        s.last = true;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s.state = State::Filled;
        ++filled_;
        if (s.last) lastPiece_ = n;
      }
      changed_.notify_all();
      if (s.last) return;
    }
  }

  template <class Format>
  void formatPieces(Format& format, unsigned worker) {
    for (;;) {
      uint64_t n;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next_ < filled_ || next_ > lastPiece_; });
        if (stop_ || next_ > lastPiece_) return;
        n = next_++;
        slot(n).state = State::Formatting;
      }
      Slot& s = slot(n);
      if (!s.fault) {
        try {
          format(s.piece, worker);
        } catch (...) {
          s.fault = std::current_exception();
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s.state = State::Formatted;
      }
      changed_.notify_all();
    }
  }

  template <class Write>
  void writePieces(Write& write) {
    for (uint64_t n = 0;; ++n) {
      Slot& s = slot(n);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return s.state == State::Formatted; });
      }
      if (s.fault) std::rethrow_exception(s.fault);
      write(s.piece);
      const bool last = s.last;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s.state = State::Free;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  void stopAll() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  const unsigned workers_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;  // any slot's state, or stop_
  bool stop_ = false;
  uint64_t filled_ = 0;              // pieces filled so far
  uint64_t next_ = 0;                // the next piece a worker takes
  uint64_t lastPiece_ = UINT64_MAX;  // known once fill said so
  std::vector<std::thread> threads_;
};
