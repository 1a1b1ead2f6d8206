/*
 * Turns a byte stream, plain or gzip, into FASTA and FASTQ records by way of zlib's gz functions.
 * next asks readLine for lines, and readLine calls fill when buf_ holds no complete one. fill may
 * move or reallocate the buffer, so a line is good only until the following readLine, and whatever
 * must outlast it is copied. A FASTA record ends where another header is met, so that header waits
 * in pendingHeader_ for the next call. records_ and inRecord_ let an error found while decoding
 * name the record concerned.
 */
#include "fastx_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "failure.h"

namespace {

constexpr size_t kChunk = 1 << 20;

constexpr std::array<char, 256> makeBaseTable() {
  std::array<char, 256> t{};
  for (auto& c : t) c = 'N';
  t['A'] = t['a'] = 'A';
  t['C'] = t['c'] = 'C';
  t['G'] = t['g'] = 'G';
  t['T'] = t['t'] = 'T';
  return t;
}
constexpr std::array<char, 256> kBase = makeBaseTable();

// Writes behind what out already holds, so repeated calls join a sequence split over lines. Bytes
// are mapped one for one, which keeps the length: "acgu-" becomes "ACGNN".
void appendBases(std::string& out, const char* line, size_t len) {
  size_t at = out.size();
  out.resize(at + len);
  char* dst = out.data() + at;
  // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
  for (size_t i = 0; i < len; ++i) dst[i] = kBase[static_cast<unsigned char>(line[i])];
}

// Printable ASCII is shown in quotes and anything else in hex, so a tab reads 0x09 in the message.
std::string describeByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", u);
  return buf;
}

gzFile asGz(void* p) { return static_cast<gzFile>(p); }

}  // namespace

FastxReader::FastxReader(const std::string& path)
    : label_(path == "-" ? "standard input" : path) {
  int fd;
  if (path == "-") {
    // A duplicate, so that closing the reader leaves standard input open.
    fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) fail(std::string("cannot read: ") + std::strerror(errno));
  } else {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(std::string("cannot open: ") + std::strerror(errno));
  }
  open(fd);
}

FastxReader::FastxReader(int fd, std::string label) : label_(std::move(label)) { open(fd); }

// Owns fd from here on. Both failures close it by hand, because a constructor that throws runs no
// destructor and gzdopen takes the descriptor over only when it succeeds.
void FastxReader::open(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail("is a directory");
  }
  gz_ = gzdopen(fd, "rb");
  if (!gz_) {
    ::close(fd);
    fail("cannot read: out of memory");
  }
  // zlib accepts a new buffer size only before the first read.
  gzbuffer(asGz(gz_), 1 << 18);
  buf_.resize(kChunk);
}

FastxReader::~FastxReader() {
  if (gz_) gzclose_r(asGz(gz_));
}

void FastxReader::fail(const std::string& what) const { throw Failure(label_ + ": " + what); }

// Fits only once next has counted the record; before that, records_ is still the number of the
// previous one.
void FastxReader::failRecord(const std::string& what) const {
  throw Failure(label_ + ": record " + std::to_string(records_) + ": " + what);
}

bool FastxReader::fill() {
  if (eof_) return false;
  // readLine comes here only when the unread bytes hold no line end, so what moves to the front is
  // at most one partial line.
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // Still full after the move means a line longer than the buffer, which then doubles, at first
  // from 1 MiB to 2 MiB.
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  // gzread returns its count as an int, so a single request has to stay within that range.
  size_t room = std::min<size_t>(buf_.size() - end_, INT_MAX / 2);
  errno = 0;
  int n = gzread(asGz(gz_), buf_.data() + end_, static_cast<unsigned>(room));
  // Saved at once, since the calls below could overwrite errno before the message is made.
  int err = errno;
  // Messages name the record being read when the data ended or broke.
  std::string where = "record " + std::to_string(inRecord_ ? records_ : records_ + 1) + ": ";
  int errnum = Z_OK;
  const char* msg = gzerror(asGz(gz_), &errnum);
  if (n < 0) {
    if (errnum == Z_ERRNO) fail(where + "read error: " + std::strerror(err));
    // zlib puts "<fd:N>: " in front of its messages; the label says it better.
    std::string text = msg ? msg : "unknown error";
    if (text.rfind("<fd:", 0) == 0 && text.find(": ") != std::string::npos)
      text = text.substr(text.find(": ") + 2);
    fail(where + "gzip data is corrupt (" + text + ")");
  }
  if (n == 0) {
    // A gzip stream that stops before its end reads as a clean end of data,
    // with the fault recorded on the side.
    if (errnum == Z_BUF_ERROR) fail(where + "gzip data is cut off (unexpected end of file)");
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

bool FastxReader::readLine(const char*& begin, size_t& len) {
  // Bytes before searched are known to hold no line end, so a long line is not scanned from its
  // start again after each fill.
  size_t searched = start_;
  for (;;) {
    const char* base = buf_.data();
    const void* nl = std::memchr(base + searched, '\n', end_ - searched);
    if (nl) {
      size_t stop = static_cast<size_t>(static_cast<const char*>(nl) - base);
      begin = base + start_;
      len = stop - start_;
      start_ = stop + 1;
      break;
    }
    searched = end_ - start_;  // offsets move to the front in fill()
    if (!fill()) {
      if (start_ == end_) return false;
      // The last line may lack its end of line.
      begin = buf_.data() + start_;
      len = end_ - start_;
      start_ = end_;
      break;
    }
  }
  if (len > 0 && begin[len - 1] == '\r') --len;
  return true;
}

bool FastxReader::next(FastxRecord& rec) {
  const char* line;
  size_t len;
  std::string header;
  // Until a header is found, a read error belongs to the record to come: after 6 records it is
  // reported as record 7.
  inRecord_ = false;
  if (hasPending_) {
    header.swap(pendingHeader_);
    hasPending_ = false;
  } else {
    do {
      if (!readLine(line, len)) {
        if (records_ == 0) fail("no records (empty input)");
        return false;
      }
    } while (len == 0);  // blank lines between records
    header.assign(line, len);
  }
  ++records_;
  inRecord_ = true;

  // The header has at least one byte here: blank lines were skipped above, and a pending header
  // was kept for its marker.
  char kind = header[0];
  if (kind != '>' && kind != '@')
    failRecord("starts with " + describeByte(kind) + ", not with '>' (FASTA) or '@' (FASTQ)");
  // The search starts behind the marker: ">r1 x" gives nameEnd 3 and a name of 2 characters, "r1".
  // A bare ">" gives an empty name.
  size_t nameEnd = header.find_first_of(" \t", 1);
  rec.name.assign(header, 1, nameEnd == std::string::npos ? std::string::npos : nameEnd - 1);
  rec.bases.clear();

  if (kind == '>') {
    while (readLine(line, len)) {
      // No sequence line starts with '@': it is the next (FASTQ) record,
      // not bases to turn into N.
      if (len > 0 && (line[0] == '>' || line[0] == '@')) {
        pendingHeader_.assign(line, len);
        hasPending_ = true;
        break;
      }
      appendBases(rec.bases, line, len);
    }
    // Only the next header proves that a record without bases is complete.
    if (!hasPending_ && rec.bases.empty())
      failRecord("has no sequence after its header (cut off?)");
  } else {
    // The four lines are taken by position, so a quality line may start with '@' or '>' without
    // passing for a header, and a blank line counts as one of the four.
    if (!readLine(line, len)) failRecord("cut off after its header (no sequence line)");
    appendBases(rec.bases, line, len);
    if (!readLine(line, len)) failRecord("cut off after its sequence (no '+' line)");
    if (len == 0 || line[0] != '+')
      failRecord(std::string("third line starts with ") +
                 (len == 0 ? std::string("nothing") : describeByte(line[0])) +
                 ", not with '+' (multi-line FASTQ is not supported)");
    if (!readLine(line, len)) failRecord("cut off before its quality line");
    if (len != rec.bases.size())
      failRecord("sequence has " + std::to_string(rec.bases.size()) + " bases but quality has " +
                 std::to_string(len) + " characters");
  }
  // Tested on the joined sequence, as a FASTA record does not tell its length beforehand; exactly
  // INT_MAX bases still pass.
  if (rec.bases.size() > static_cast<size_t>(INT_MAX))
    failRecord("read of " + std::to_string(rec.bases.size()) + " bases is too long (at most " +
               std::to_string(INT_MAX) + ")");
  return true;
}
