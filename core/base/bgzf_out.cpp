/*
 * Cuts text into chunks, compresses them in parallel and passes the gzip members to a sink in
 * order. The caller's thread fills pending_ and swaps it into a mailbox of one chunk; the driver
 * thread runs the pipeline, whose fill step empties that mailbox and whose last step calls the
 * sink. mutex_ guards the mailbox and the flags, and changed_ wakes whoever waits on them. A fault
 * on the driver's side sets stopped_, which the caller meets at its next handover or in finish().
 */
#include "base/bgzf_out.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/ordered_pipeline.h"

namespace {
// Members per chunk: a thread's work is a megabyte of text, so handing over
// costs little against compressing.
constexpr size_t kBlocksPerChunk = 16;
constexpr size_t kChunkText = kBlocksPerChunk * kBgzfBlockText;
constexpr size_t kPiecesPerThread = 3;
constexpr size_t kHeader = 18;
constexpr size_t kFooter = 8;
constexpr size_t kMaxMember = 65536;
// The level gzip uses by default: files as small as gzip's, made faster.
constexpr int kLevel = 6;

constexpr unsigned char kEofMember[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                          2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void putLe16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void putLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

struct Compressors {
  libdeflate_compressor* level = nullptr;
  libdeflate_compressor* stored = nullptr;  // for text that deflate would grow past a member
  Compressors() : level(libdeflate_alloc_compressor(kLevel)), stored(libdeflate_alloc_compressor(0)) {}
  ~Compressors() {
    if (level) libdeflate_free_compressor(level);
    if (stored) libdeflate_free_compressor(stored);
  }
  Compressors(const Compressors&) = delete;
  Compressors& operator=(const Compressors&) = delete;
};

// One member of text [data, data + n) at out; its size, 0 when it cannot be
// made.
size_t compressMember(Compressors& c, const unsigned char* data, size_t n, unsigned char* out) {
  if (!c.level || !c.stored) return 0;
  // 65536 - 18 - 8 leaves 65510 bytes for the body; libdeflate returns 0 when its output does not
  // fit, which sends the text to the stored compressor.
  const size_t room = kMaxMember - kHeader - kFooter;
  size_t body = libdeflate_deflate_compress(c.level, data, n, out + kHeader, room);
  if (body == 0) body = libdeflate_deflate_compress(c.stored, data, n, out + kHeader, room);
  if (body == 0) return 0;
  const size_t size = kHeader + body + kFooter;
  const unsigned char header[kHeader - 2] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C', 2, 0};
  std::memcpy(out, header, sizeof header);
  // Two bytes can hold the size less one even for a full member: 65536 is written as 65535.
  putLe16(out + 16, static_cast<unsigned>(size - 1));
  putLe32(out + kHeader + body, libdeflate_crc32(0, data, n));
  putLe32(out + kHeader + body + 4, static_cast<uint32_t>(n));
  return size;
}
}  // namespace

bool endsWithGz(const char* path) {
  // A null path counts as empty, and a bare ".gz" with no name before it gives false.
  const size_t n = path ? std::strlen(path) : 0;
  return n > 3 && std::strcmp(path + n - 3, ".gz") == 0;
}

struct BgzfOut::Piece {
  std::vector<unsigned char> text;
  std::vector<unsigned char> gz;
  bool failed = false;
};

BgzfOut::BgzfOut(Sink sink, unsigned threads) : sink_(std::move(sink)) {
  pending_.reserve(kChunkText);
  driver_ = std::thread([this, threads] { drive(threads < 1 ? 1 : threads); });
}

BgzfOut::~BgzfOut() {
  if (!driver_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both flags are needed: closed_ ends the wait in takeChunk, abandoned_ keeps the remaining
    // pieces and the end member from the sink.
    abandoned_ = true;
    closed_ = true;
  }
  changed_.notify_all();
  driver_.join();
}

void BgzfOut::write(const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // With 480 bytes of room left, a write of 1000 takes 480, hands the chunk over and starts the
    // next with 520.
    const size_t take = std::min(n, kChunkText - pending_.size());
    pending_.insert(pending_.end(), p, p + take);
    p += take;
    n -= take;
    if (pending_.size() == kChunkText) handOver(false);
  }
}

void BgzfOut::handOver(bool last) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || !mailboxFull_; });
    if (stopped_) {
      // rethrowFault joins the driver, which needs mutex_ to store its fault; holding the lock
      // here would deadlock.
      lock.unlock();
      rethrowFault();
    }
    // The swap copies no text and gives pending_ the empty buffer that was in the mailbox.
    mailbox_.swap(pending_);
    mailboxFull_ = true;
    closed_ = last;
  }
  changed_.notify_all();
  pending_.clear();
}

bool BgzfOut::takeChunk(std::vector<unsigned char>& into) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return mailboxFull_ || closed_ || stopped_; });
  into.clear();
  if (mailboxFull_) {
    into.swap(mailbox_);
    mailboxFull_ = false;
  }
  // The last chunk comes out together with false, so the caller must still use what it got.
  const bool more = !closed_ && !stopped_;
  lock.unlock();
  changed_.notify_all();
  return more;
}

void BgzfOut::drive(unsigned threads) {
  std::vector<std::unique_ptr<Compressors>> compressors;
  // One pair per worker, since a libdeflate compressor must not be used by two threads at once.
  for (unsigned i = 0; i < threads; ++i) compressors.push_back(std::make_unique<Compressors>());
  try {
    OrderedPipeline<Piece> pipeline(threads, threads * kPiecesPerThread);
    pipeline.run([&](Piece& piece) { return takeChunk(piece.text); },
                 [&](Piece& piece, unsigned worker) {
                   // Rounds up: 100000 bytes make two members, of 65280 and 34720 bytes; an empty
                   // chunk makes none.
                   const size_t members = (piece.text.size() + kBgzfBlockText - 1) / kBgzfBlockText;
                   // Room for the largest possible members, because compressMember writes through
                   // a bare pointer; the resize after the loop cuts it to what was used.
                   piece.gz.resize(members * kMaxMember);
                   size_t at = 0;
                   piece.failed = false;
                   for (size_t m = 0; m < members; ++m) {
                     const size_t from = m * kBgzfBlockText;
                     const size_t n = std::min(kBgzfBlockText, piece.text.size() - from);
                     const size_t size = compressMember(*compressors[worker], piece.text.data() + from, n,
                                                        piece.gz.data() + at);
                     if (size == 0) {
                       piece.failed = true;
                       return;
                     }
                     at += size;
                   }
                   piece.gz.resize(at);
                 },
                 [&](Piece& piece) {
                   try {
                     {
                       std::lock_guard<std::mutex> lock(mutex_);
                       if (abandoned_) return;
                     }
                     if (piece.failed) throw Failure("gzip output: the compressor failed");
                     if (!piece.gz.empty()) sink_(piece.gz.data(), piece.gz.size());
                   } catch (...) {
                     // fill may wait for text that will not come: let it go.
                     {
                       std::lock_guard<std::mutex> lock(mutex_);
                       stopped_ = true;
                     }
                     changed_.notify_all();
                     throw;
                   }
                 });
    bool sendEnd;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sendEnd = !abandoned_;
    }
    // Reached only when the pipeline ended without throwing, so output cut short by a fault lacks
    // the end member.
    if (sendEnd) sink_(kEofMember, sizeof kEofMember);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

void BgzfOut::rethrowFault() {
  // The driver has stopped or is stopping: once joined, its fault is set.
  if (driver_.joinable()) driver_.join();
  if (fault_) std::rethrow_exception(fault_);
  throw Failure("gzip output: the compressing threads stopped early");
}

void BgzfOut::finish() {
  // A write() that met a fault has already joined the driver; the same fault is thrown again here.
  if (!driver_.joinable()) rethrowFault();
  handOver(true);
  driver_.join();
  if (fault_) std::rethrow_exception(fault_);
}
