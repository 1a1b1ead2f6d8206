#include "fastx/fastx_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "base/fd_io.h"
#include "base/fuzzing.h"

namespace {

// Fuzzing: tiny buffers, so that small inputs cross every refill and growth.
constexpr size_t kChunk = kFuzzing ? 16 : 1 << 20;
constexpr size_t kRawChunk = kFuzzing ? 8 : 1 << 18;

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

void appendBases(std::string& out, const char* line, size_t len) {
  size_t at = out.size();
  out.resize(at + len);
  char* dst = out.data() + at;
  for (size_t i = 0; i < len; ++i) dst[i] = kBase[static_cast<unsigned char>(line[i])];
}

std::string describeByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", u);
  return buf;
}

z_stream& zs(void* p) { return *static_cast<z_stream*>(p); }

// Moves the bytes of buf not yet used, [start, end), to its front.
template <class T>
void dropUsed(std::vector<T>& buf, size_t& start, size_t& end) {
  if (start == 0) return;
  std::memmove(buf.data(), buf.data() + start, end - start);
  end -= start;
  start = 0;
}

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

void FastxReader::check(const std::string& path) {
  if (path == "-") return;
  auto refuse = [&](const std::string& what) { throw Failure(path + ": " + what); };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) refuse(std::string("cannot open: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) refuse("is a directory");
  if (S_ISREG(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) refuse(std::string("cannot open: ") + std::strerror(errno));
    ::close(fd);
  } else if (::access(path.c_str(), R_OK) != 0) {
    refuse(std::string("cannot open: ") + std::strerror(errno));
  }
}

namespace {

// Other compressions a user may hand over, by their magic bytes.
struct Compression {
  const char* name;
  const char* magic;
  size_t magicLen;
  const char* magicText;  // the magic as the message shows it
  const char* decompress;  // the command that writes the text
};
constexpr Compression kForeign[] = {
    {"bzip2", "BZh", 3, "\"BZh\"", "bzcat"},
    {"xz", "\xFD" "7zXZ\0", 6, "FD 37 7A 58 5A 00", "xzcat"},
    {"zstd", "\x28\xB5\x2F\xFD", 4, "28 B5 2F FD", "zstdcat"},
};
constexpr size_t kLongestMagic = 6;

}  // namespace

void FastxReader::open(int fd) {
  fd_ = fd;
  try {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) fail("is a directory");
    raw_.resize(kRawChunk);
    buf_.resize(kChunk);
    // The first bytes tell gzip (and the compressions that are not read)
    // from plain text; they stay in raw_ to be decoded or copied.
    while (rawEnd_ < kLongestMagic && readRaw()) {
    }
    gzip_ = rawEnd_ >= 2 && raw_[0] == 0x1f && raw_[1] == 0x8b;
    for (const Compression& c : kForeign)
      if (rawEnd_ >= c.magicLen && std::memcmp(raw_.data(), c.magic, c.magicLen) == 0)
        fail(std::string("the input is ") + c.name + "-compressed (it starts with " + c.name +
             "'s magic bytes " + c.magicText + "); only gzip-compressed or plain FASTA/FASTQ is read: "
             "decompress it first, for example with -input <(" + c.decompress + " FILE)");
    if (gzip_) {
      auto* z = new z_stream{};
      // 16 + 15: a gzip wrapper, the largest window.
      if (inflateInit2(z, 16 + 15) != Z_OK) {
        delete z;
        fail("cannot read: out of memory");
      }
      zs_ = z;
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    close();
    throw;
  }
}

void FastxReader::close() {
  if (zs_) {
    inflateEnd(&zs(zs_));
    delete &zs(zs_);
    zs_ = nullptr;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FastxReader::~FastxReader() { close(); }

void FastxReader::fail(const std::string& what) const { throw Failure(label_ + ": " + what); }

void FastxReader::failRecord(const std::string& what) const {
  throw Failure(label_ + ": record " + std::to_string(records_) + ": " + what);
}

std::string FastxReader::where() const {
  return "record " + std::to_string(inRecord_ ? records_ : records_ + 1) + ": ";
}

bool FastxReader::readMore(void* at, size_t room, size_t& end, bool& eof) {
  const ssize_t n = readRetrying(fd_, at, room);
  if (n < 0) fail(where() + "read error: " + std::strerror(errno));
  if (n == 0) {
    eof = true;
    return false;
  }
  end += static_cast<size_t>(n);
  return true;
}

bool FastxReader::readRaw() {
  if (rawEof_) return false;
  dropUsed(raw_, rawStart_, rawEnd_);
  return readMore(raw_.data() + rawEnd_, raw_.size() - rawEnd_, rawEnd_, rawEof_);
}

bool FastxReader::fill() {
  if (eof_) return false;
  dropUsed(buf_, start_, end_);
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  const size_t room = std::min<size_t>(buf_.size() - end_, UINT_MAX);
  if (gzip_) return fillGzip(room);
  // Plain text: the bytes peeked at first, then straight from the file.
  if (rawStart_ < rawEnd_) {
    const size_t n = std::min(room, rawEnd_ - rawStart_);
    std::memcpy(buf_.data() + end_, raw_.data() + rawStart_, n);
    rawStart_ += n;
    end_ += n;
    return true;
  }
  return readMore(buf_.data() + end_, room, end_, eof_);
}

bool FastxReader::fillGzip(size_t room) {
  z_stream& z = zs(zs_);
  for (;;) {
    if (memberEnded_) {
      // Another member may follow (concatenated gzip files); anything else
      // is not gzip data and must not be dropped unread.
      while (rawEnd_ - rawStart_ < 2 && readRaw()) {
      }
      const size_t left = rawEnd_ - rawStart_;
      if (left == 0) {
        eof_ = true;
        return false;
      }
      if (left < 2 || raw_[rawStart_] != 0x1f || raw_[rawStart_ + 1] != 0x8b)
        fail(where() + "the gzip data ends at byte " + std::to_string(rawOffset_) +
             ", but the file goes on with data that is not gzip data");
      inflateReset(&z);
      memberEnded_ = false;
    }
    if (rawStart_ == rawEnd_) readRaw();
    const size_t in = rawEnd_ - rawStart_;
    z.next_in = raw_.data() + rawStart_;
    z.avail_in = static_cast<uInt>(in);
    z.next_out = reinterpret_cast<Bytef*>(buf_.data() + end_);
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t consumed = in - z.avail_in, produced = room - z.avail_out;
    rawStart_ += consumed;
    rawOffset_ += consumed;
    end_ += produced;
    if (rc == Z_STREAM_END) {
      memberEnded_ = true;
    } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
      fail(where() + "gzip data is corrupt (" + (z.msg ? z.msg : "unknown error") + ")");
    } else if (rc == Z_MEM_ERROR) {
      fail("cannot read: out of memory");
    } else if (produced == 0 && consumed == 0 && rawEof_ && rawStart_ == rawEnd_) {
      fail(where() + "gzip data is cut off (unexpected end of file)");
    }
    if (produced > 0) return true;
  }
}

void FastxReader::startText() {
  started_ = true;
  // Editors on Windows may put a UTF-8 byte-order mark before the text; it
  // is no part of a record.
  while (end_ - start_ < 3 && fill()) {
  }
  if (end_ - start_ >= 3 && std::memcmp(buf_.data() + start_, "\xEF\xBB\xBF", 3) == 0) start_ += 3;
  // Lines that end in a CR alone would make the whole file one line: with
  // no LF in the first stretch of text but a CR followed by more text, the
  // file is of that kind. (fill() moves the unread bytes to the front, so
  // offsets from start_ stay valid across it.)
  constexpr size_t kLook = 1 << 16;
  size_t looked = 0;
  for (;;) {
    if (std::memchr(buf_.data() + start_ + looked, '\n', end_ - start_ - looked)) return;
    looked = end_ - start_;
    if (looked >= kLook || !fill()) break;
  }
  const char* text = buf_.data() + start_;
  const void* cr = std::memchr(text, '\r', looked);
  if (cr && static_cast<size_t>(static_cast<const char*>(cr) - text) + 1 < looked)
    fail("the file uses CR line ends (classic Mac OS): its lines end in a CR byte with no LF "
         "after it; only LF or CR LF line ends are read: convert them first, for example with "
         "-input <(tr '\\r' '\\n' < FILE)");
}

bool FastxReader::readLine(const char*& begin, size_t& len) {
  size_t searched = start_;
  for (;;) {
    const char* base = buf_.data();
    const void* nl = std::memchr(base + searched, '\n', end_ - searched);
    if (nl) {
      size_t stop = static_cast<size_t>(static_cast<const char*>(nl) - base);
      begin = base + start_;
      len = stop - start_;
      start_ = stop + 1;
      lineEnded_ = true;
      break;
    }
    searched = end_ - start_;  // offsets move to the front in fill()
    if (!fill()) {
      if (start_ == end_) return false;
      // The last line may lack its end of line.
      begin = buf_.data() + start_;
      len = end_ - start_;
      start_ = end_;
      lineEnded_ = false;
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
  bool headerEnded;
  inRecord_ = false;
  if (!started_) startText();
  if (hasPending_) {
    header.swap(pendingHeader_);
    headerEnded = pendingEnded_;
    hasPending_ = false;
  } else {
    do {
      // The first byte tells whether a record starts here: binary data or an
      // endless stream (/dev/zero) may hold no line end to read up to.
      if (start_ < end_ || fill()) {
        const char first = buf_[start_];
        if (first != '>' && first != '@' && first != '\n' && first != '\r') {
          ++records_;
          inRecord_ = true;
          failRecord("starts with " + describeByte(first) + ", not with '>' (FASTA) or '@' (FASTQ)");
        }
      }
      if (!readLine(line, len)) {
        if (records_ == 0) fail("no records (empty input)");
        return false;
      }
    } while (len == 0);  // blank lines between records
    header.assign(line, len);
    headerEnded = lineEnded_;
  }
  ++records_;
  inRecord_ = true;

  char kind = header[0];
  if (kind != '>' && kind != '@')
    failRecord("starts with " + describeByte(kind) + ", not with '>' (FASTA) or '@' (FASTQ)");
  size_t nameEnd = header.find_first_of(" \t", 1);
  rec.name.assign(header, 1, nameEnd == std::string::npos ? std::string::npos : nameEnd - 1);
  rec.bases.clear();
  rec.quality.clear();

  if (kind == '>') {
    while (readLine(line, len)) {
      // No sequence line starts with '@': it is the next (FASTQ) record,
      // not bases to turn into N.
      if (len > 0 && (line[0] == '>' || line[0] == '@')) {
        pendingHeader_.assign(line, len);
        pendingEnded_ = lineEnded_;
        hasPending_ = true;
        break;
      }
      appendBases(rec.bases, line, len);
    }
    // A record of no bases is whole once its header line ends, at the end of
    // the input as before the next header; a header cut before its line end
    // is not.
    if (!headerEnded && rec.bases.empty()) failRecord("cut off in its header line (no line end, no sequence)");
  } else {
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
    rec.quality.assign(line, len);
  }
  if (rec.bases.size() > static_cast<size_t>(INT_MAX))
    failRecord("read of " + std::to_string(rec.bases.size()) + " bases is too long (at most " +
               std::to_string(INT_MAX) + ")");
  return true;
}
