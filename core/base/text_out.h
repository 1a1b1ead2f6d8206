// Buffered text output to standard output or to a file that appears only
// when complete.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/bgzf_out.h"
#include "base/output_file.h"

// The digits of 0 to 999, left-aligned in three bytes, and their count in
// the fourth.
struct SmallNumbers {
  char text[1000][4]{};
  constexpr SmallNumbers() {
    for (int i = 0; i < 1000; ++i) {
      const int n = i < 10 ? 1 : i < 100 ? 2 : 3;
      int v = i;
      for (int k = n - 1; k >= 0; --k, v /= 10) text[i][k] = static_cast<char>('0' + v % 10);
      text[i][3] = static_cast<char>(n);
    }
  }
};
inline constexpr SmallNumbers kSmallNumbers{};

// Room a number takes at most.
constexpr size_t kNumberRoom = 24;

// Writes v in decimal at p (which has kNumberRoom bytes) and returns the end.
inline char* putNumber(char* p, long long v) {
  if (v < 0 && v > -1000) {
    *p++ = '-';
    v = -v;
  }
  if (static_cast<unsigned long long>(v) < 1000) {
    // Most numbers of a line are small coordinates and offsets: one table
    // look-up.
    const char* d = kSmallNumbers.text[v];
    std::memcpy(p, d, 3);
    return p + static_cast<unsigned char>(d[3]);
  }
  return std::to_chars(p, p + kNumberRoom, v).ptr;
}

inline char* putText(char* p, std::string_view s) {
  if (s.empty()) return p;  // an empty view may hold no address at all
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Lines are built in place: reserve() gives room for the longest the line
// can be, the caller writes through a local pointer (kept in a register, as
// nothing else is written meanwhile) and hands the end back to commit().
class TextOut {
 public:
  // path null: standard output. Otherwise an OutputFile, created at once so
  // that an output that cannot be made fails before any work is done.
  explicit TextOut(const char* path);
  // The same, gzip-compressed in BGZF members by `threads` threads.
  struct Gzip {
    unsigned threads = 1;
  };
  TextOut(const char* path, Gzip gzip);
  // In memory: nothing is written anywhere; the text grows until taken
  // (a worker thread's block of lines, written later in order).
  struct InMemory {};
  explicit TextOut(InMemory);
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // At least n free bytes at the end of the buffer.
  char* reserve(size_t n) {
    if (buf_.size() - used_ < n) makeRoom(n);
    return buf_.data() + used_;
  }
  // The bytes up to end (inside the room reserved last) are written.
  void commit(const char* end) { used_ = static_cast<size_t>(end - buf_.data()); }

  void put(std::string_view s) { commit(putText(reserve(s.size()), s)); }

  // After what is buffered, the bytes as they are, in one write when they
  // are many (a block of lines another TextOut made).
  void putBlock(std::string_view bytes);

  // In memory: the text so far moves into text, which is emptied first; its
  // old storage becomes this one's buffer, so blocks reuse their memory.
  void takeText(std::vector<char>& text);

  // Writes out what is left and tests that everything arrived: a failed
  // write, flush or close is a Failure. The file appears under its name here.
  void finish();

 private:
  void makeRoom(size_t n);
  void drain();
  void send(const void* data, size_t n);
  // To file_ or standard output, past the compressor.
  void sendPlain(const void* data, size_t n);

  bool inMemory_ = false;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<BgzfOut> gzip_;  // between the text and file_ (or standard output)
  std::vector<char> buf_;
  size_t used_ = 0;
};
