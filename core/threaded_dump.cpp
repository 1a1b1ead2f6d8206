#include "threaded_dump.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

// Consecutive records of the list and, once a worker has been at it, their
// text.
struct Block {
  enum class State { Free, Filling, Read, Formatting, Formatted };
  State state = State::Free;
  std::vector<uint32_t> readIds;
  std::vector<uint32_t> counts;  // entries per record
  std::vector<NeighborListReader::Entry> entries;
  bool last = false;            // the list ends (or stops being readable) after it
  std::exception_ptr readFault;  // the record after this block's last could not be read
  std::vector<char> text;
  std::exception_ptr formatFault;  // an entry of the block has no valid overlap
};

class DumpPipeline {
 public:
  DumpPipeline(NeighborListReader& list, const ListEntryChecks& geometry, const DumpThreads& how)
      : list_(list), geometry_(geometry), how_(how),
        blocks_(std::max<size_t>(2, kDumpBlocksPerThread * how.threads)) {}

  // Stops and joins every thread, however the writing ended.
  ~DumpPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run(const MakeRecordLines& make, TextOut& out) {
    // Every worker's writer is made here, before any thread starts, so that
    // what making one checks fails as it does with one thread.
    for (unsigned i = 0; i < how_.threads; ++i) {
      texts_.push_back(std::make_unique<TextOut>(TextOut::InMemory{}));
      writers_.push_back(make(*texts_.back()));
    }
    threads_.emplace_back([this] { readBlocks(); });
    for (unsigned i = 0; i < how_.threads; ++i)
      threads_.emplace_back([this, i] { formatBlocks(*texts_[i], writers_[i]); });
    writeBlocks(out);
  }

 private:
  Block& slot(uint64_t b) { return blocks_[b % blocks_.size()]; }

  // The reader thread: blocks in file order, each into the next slot once
  // its last text was written.
  void readBlocks() {
    for (uint64_t b = 0;; ++b) {
      Block& block = slot(b);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || block.state == Block::State::Free; });
        if (stop_) return;
        block.state = Block::State::Filling;
      }
      fill(block);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block.state = Block::State::Read;
        ++read_;
        if (block.last) lastBlock_ = b;
      }
      changed_.notify_all();
      if (block.last) return;
    }
  }

  void fill(Block& block) {
    block.readIds.clear();
    block.counts.clear();
    block.entries.clear();
    block.readFault = nullptr;
    block.last = false;
    try {
      uint32_t readid;
      while (block.entries.size() < how_.blockEntries && block.readIds.size() < how_.blockEntries) {
        if (!list_.next(readid, record_)) {
          block.last = true;
          return;
        }
        block.readIds.push_back(readid);
        block.counts.push_back(static_cast<uint32_t>(record_.size()));
        block.entries.insert(block.entries.end(), record_.begin(), record_.end());
      }
    } catch (...) {
      // The records before it are shown first, as one thread shows them.
      block.readFault = std::current_exception();
      block.last = true;
    }
  }

  // A worker thread: the next block read, in file order, into text.
  void formatBlocks(TextOut& text, const RecordLines& writer) {
    ListEntries neighbors;
    std::vector<EntryOverlap> overlaps;
    const std::vector<int>& lengths = geometry_.lengths();
    for (;;) {
      uint64_t b;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next_ < read_ || next_ > lastBlock_; });
        if (stop_ || next_ > lastBlock_) return;
        b = next_++;
        slot(b).state = Block::State::Formatting;
      }
      Block& block = slot(b);
      block.formatFault = nullptr;
      try {
        const NeighborListReader::Entry* at = block.entries.data();
        for (size_t r = 0; r < block.readIds.size(); ++r) {
          const uint32_t readid = block.readIds[r];
          neighbors.assign(at, at + block.counts[r]);
          at += block.counts[r];
          overlaps.clear();
          // The neighbors' lengths lie anywhere in the table: ask for all
          // of them before the first is needed.
          for (const auto& e : neighbors)
            if (e.neighbor < lengths.size()) __builtin_prefetch(lengths.data() + e.neighbor);
          for (const auto& e : neighbors) overlaps.push_back(geometry_.overlap(readid, e.neighbor, e.info));
          writer(readid, neighbors, overlaps);
        }
      } catch (...) {
        block.formatFault = std::current_exception();
      }
      text.takeText(block.text);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block.state = Block::State::Formatted;
      }
      changed_.notify_all();
    }
  }

  // This thread: the texts in block order, each in one write; the first
  // fault in file order ends it.
  void writeBlocks(TextOut& out) {
    for (uint64_t b = 0;; ++b) {
      Block& block = slot(b);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return block.state == Block::State::Formatted; });
      }
      // An entry's fault lies before the record the reader stopped at.
      if (block.formatFault) std::rethrow_exception(block.formatFault);
      out.putBlock(std::string_view(block.text.data(), block.text.size()));
      if (block.readFault) std::rethrow_exception(block.readFault);
      const bool last = block.last;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block.state = Block::State::Free;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  NeighborListReader& list_;
  const ListEntryChecks& geometry_;
  const DumpThreads how_;
  std::vector<Block> blocks_;
  std::vector<NeighborListReader::Entry> record_;  // the reader thread's
  // Each worker's text and record writer; members, so that they outlive the
  // threads however the writing ends.
  std::vector<std::unique_ptr<TextOut>> texts_;
  std::vector<RecordLines> writers_;

  std::mutex mutex_;
  std::condition_variable changed_;  // any block's state, or stop_
  bool stop_ = false;
  uint64_t read_ = 0;                  // blocks read so far
  uint64_t next_ = 0;                  // the next block a worker takes
  uint64_t lastBlock_ = UINT64_MAX;    // known once the reader reached the end
  std::vector<std::thread> threads_;
};

}  // namespace

void dumpListInThreads(NeighborListReader& list, const ListEntryChecks& geometry, const MakeRecordLines& make,
                       const DumpThreads& how, TextOut& out) {
  DumpPipeline pipeline(list, geometry, how);
  pipeline.run(make, out);
}
