// gzip output in BGZF blocks, compressed in threads: gzip members of at most
// 64 KiB of text each, with the BC extra field giving the member's size, and
// the empty member that marks the end. gzip -d and zcat read it as one
// stream; htslib's tools can seek in it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Text goes in through write(); full chunks of blocks are compressed by
// worker threads and handed to the sink in order, on a thread of the
// writer's own. What the sink throws (a failed write) comes out of the next
// write() or of finish().
class BgzfOut {
 public:
  using Sink = std::function<void(const unsigned char* data, size_t n)>;

  // threads: compressing threads (at least 1).
  BgzfOut(Sink sink, unsigned threads);
  // Without finish(): the threads stop, what was not yet sent is dropped.
  ~BgzfOut();
  BgzfOut(const BgzfOut&) = delete;
  BgzfOut& operator=(const BgzfOut&) = delete;

  void write(const void* data, size_t n);
  // Compresses and sends the rest and the end-of-file member; a Failure
  // from the sink, or when the compressor fails.
  void finish();

 private:
  struct Piece;
  void handOver(bool last);
  bool takeChunk(std::vector<unsigned char>& into);
  void drive(unsigned threads);
  [[noreturn]] void rethrowFault();

  Sink sink_;
  std::vector<unsigned char> pending_;  // the chunk being filled by write()
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned char> mailbox_;  // a full chunk for the pipeline
  bool mailboxFull_ = false;
  bool closed_ = false;     // the last chunk is in the mailbox (or dropped)
  bool stopped_ = false;    // the pipeline has ended, done or failed
  bool abandoned_ = false;  // destroyed unfinished: nothing more goes to the sink
  std::exception_ptr fault_;
  std::thread driver_;
};

// Bytes of text one member holds at most (htslib's choice: a member of
// incompressible text still fits 64 KiB).
constexpr size_t kBgzfBlockText = 0xff00;

// Whether a file name asks for gzip output.
bool endsWithGz(const char* path);
