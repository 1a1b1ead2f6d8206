#include "reads/mmap_reads.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "base/parallel_for.h"

namespace {

// What the first bytes of a file that is no read file suggest it is, as an
// addition to the message that refuses it; empty when they suggest nothing.
std::string lookalike(const std::string& path, const unsigned char* bytes, unsigned long long size) {
  const std::string make = "; readpack makes a read file from it (readpack -input " + path + " -fpre PREFIX)";
  if (size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b)
    return "; it starts like gzip-compressed data (FASTA or FASTQ?)" + make;
  // A UTF-8 byte-order mark may come before the text.
  const unsigned long long at = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  if (size > at && bytes[at] == '@') return "; it looks like FASTQ (it starts with '@')" + make;
  if (size > at && bytes[at] == '>') return "; it looks like FASTA (it starts with '>')" + make;
  return "";
}

}  // namespace

MMAPReads::MMAPReads(const char* fname) : MMAP(fname) {
  const std::string seems = lookalike(path(), bytes(), flen);
  if (flen < read_file::kCountBytes)
    throw Failure(path() + ": read file is " + std::to_string(flen) +
                  " bytes long, too short for its read count" +
                  (seems.empty() ? "" : ": this is not a read file" + seems));
  nRead = load_u64(bytes());
  // Compared by division: the table size can wrap for a damaged count.
  if (nRead > (flen - read_file::kCountBytes) / read_file::kOffsetBytes) {
    // Every read takes 8 bytes of table and a NUL: a count above the size
    // cannot come from a read file, one below it from a file cut short.
    const bool notReads = !seems.empty() || nRead > flen;
    throw Failure(path() + ": read file is too short for its offset table of " +
                  std::to_string(nRead) + " reads (" + std::to_string(flen) + " bytes): " +
                  (notReads ? "this is not a read file: the read count in its first 8 bytes does "
                              "not fit the file's size"
                            : "the read count in its first 8 bytes does not fit the file's size "
                              "(a read file cut short, or not a read file)") +
                  seems);
  }
  if (read_file::textAreaStart(nRead) == flen)
    throw Failure(path() + ": read file has no text area after its offset table of " +
                  std::to_string(nRead) + " reads (" + std::to_string(flen) + " bytes)" +
                  (seems.empty() ? "" : ": this is not a read file" + seems));
  ReadIdx = reinterpret_cast<const uint64_t*>(bytes() + read_file::kCountBytes);
  ReadMem = reinterpret_cast<const char*>(bytes() + read_file::textAreaStart(nRead));
  textLen_ = flen - read_file::textAreaStart(nRead);
  const void* nul = memrchr(ReadMem, 0, textLen_);
  lastNul_ = nul ? static_cast<const char*>(nul) - ReadMem : -1;
  // A read count above the real one makes the table swallow the start of the
  // text area, whose bytes read as an offset far outside it: the last entry
  // tells at once, before a run that never uses that read goes on with
  // shifted texts.
  try {
    if (nRead > 0) textOf(nRead - 1);
  } catch (const Failure& e) {
    if (seems.empty()) throw;
    throw Failure(e.what() + (": this is not a read file" + seems));
  }
}

MMAPReads::~MMAPReads() = default;

const char* MMAPReads::operator[](unsigned int readid) const {
  if (readid >= nRead) return nullptr;
  return textOf(readid);
}

const char* MMAPReads::textOf(unsigned long long readid) const {
  uint64_t before = load_u64(ReadIdx + readid);
  // The text starts at before + 1 and must meet a NUL inside the mapping.
  if (before >= textLen_)
    throw Failure(path() + ": read " + std::to_string(readid) + ": text offset " +
                  std::to_string(before) + " lies outside the text area of " +
                  std::to_string(textLen_) + " bytes");
  if (static_cast<long long>(before) >= lastNul_)
    throw Failure(path() + ": read " + std::to_string(readid) +
                  ": text has no terminating NUL before the end of the file");
  return ReadMem + before + 1;
}

DNASeq MMAPReads::view(unsigned int readid) const {
  const char* text = (*this)[readid];
  return text ? DNASeq(text, static_cast<int>(std::strlen(text))) : DNASeq();
}

std::vector<int> MMAPReads::lengths(unsigned threads) const {
  std::vector<int> len(nRead);
  threads = std::max(1u, threads);
  // Consecutive ranges: the lowest range that fails holds the first damaged
  // read, and its failure is the one passed on.
  parallelFor(threads, threads, [&](size_t t) {
    const unsigned long long from = nRead * t / threads, to = nRead * (t + 1) / threads;
    for (unsigned long long i = from; i < to; ++i) len[i] = static_cast<int>(std::strlen(textOf(i)));
  });
  return len;
}

int MMAPReads::longestLength() const {
  size_t longest = 0;
  for (unsigned long long i = 0; i < nRead; ++i) longest = std::max(longest, std::strlen(textOf(i)));
  return static_cast<int>(longest);
}

bool MMAPReads::packedInOrder() const {
  if (nRead == 0) return true;
  uint64_t before = load_u64(ReadIdx);
  if (before >= textLen_) return false;
  for (unsigned long long i = 1; i < nRead; ++i) {
    const uint64_t next = load_u64(ReadIdx + i);
    if (next <= before || next >= textLen_ || ReadMem[next] != 0) return false;
    if (std::memchr(ReadMem + before + 1, 0, next - before - 1) != nullptr) return false;
    before = next;
  }
  // The last text ends at a NUL inside the file (checked when the file was
  // mapped).
  return true;
}

double MMAPReads::meanLength() const {
  if (nRead == 0) return 0;
  // The text area holds one spare byte and each text with its NUL.
  return std::max(0.0, (double(textLen_) - 1) / double(nRead) - 1);
}
