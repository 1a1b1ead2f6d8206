// Reads FASTA and FASTQ records from a plain or gzip-compressed input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One read as it goes into a read file.
struct FastxRecord {
  std::string name;   // the header up to the first space or tab, without '>' or '@'
  std::string bases;  // upper-cased; every byte other than A, C, G, T is N
  std::string quality;  // FASTQ: the quality line as it is; FASTA: empty
};

// Records are taken one after the other; each record decides its own format
// by its first byte ('>' FASTA, '@' FASTQ). Compression is detected from the
// content, not the name: an input starting with the gzip magic bytes is read
// as one or more gzip members, and anything after the last member that is not
// another member is an error (zlib's own reader would drop it silently); an
// input compressed with bzip2, xz or zstd is refused by name. FASTA sequence
// lines are joined up to the next line starting with '>' or '@' (none: a
// read of no bases, wherever the record lies, once its header line ends);
// FASTQ records are four lines. A trailing '\r' is stripped from every line; blank
// lines between records are skipped. A UTF-8 byte-order mark at the start of
// the text is skipped; a text whose lines end in a CR alone (classic Mac OS)
// is refused as such.
//
// The input is read once, front to back, as a stream: what is looked at to
// tell its format stays in the reader's buffer, so pipes, process
// substitution and standard input give what the same bytes in a file give.
//
// Every problem is a Failure whose message starts with the input's label and,
// for a bad record, its number counted from 1: "reads.fq: record 7: ...".
// This covers records starting with neither '>' nor '@', FASTQ sequence and
// quality of different lengths, records cut off by the end of the input, an
// input without any record, corrupt, cut or trailed gzip data, and read
// errors.
class FastxReader {
 public:
  // Opens path; "-" is standard input (labelled "standard input").
  explicit FastxReader(const std::string& path);
  // Fails as the constructor would for a path that is missing, a folder or
  // not readable, without reading a byte: a pipe or a terminal would lose
  // what a trial read takes, and opening a named pipe waits for its writer,
  // so such inputs are only looked up. "-" is not checked.
  static void check(const std::string& path);
  // Reads from fd, which the reader takes over and closes. label names the
  // input in messages.
  FastxReader(int fd, std::string label);
  ~FastxReader();
  FastxReader(const FastxReader&) = delete;
  FastxReader& operator=(const FastxReader&) = delete;

  // The next record into rec; false once the input is used up.
  bool next(FastxRecord& rec);

  const std::string& label() const { return label_; }
  // Records returned so far.
  uint64_t records() const { return records_; }

 private:
  void open(int fd);
  void close();
  // The next line without its end-of-line bytes, as [begin, begin + len),
  // valid until the next call; false at the end of the input.
  bool readLine(const char*& begin, size_t& len);
  // Appends decoded bytes to buf_; false at the end of the input.
  bool fill();
  bool fillGzip(size_t room);
  // Appends bytes of the file to raw_; false at its end.
  bool readRaw();
  // Reads up to room bytes of the file to at, one of the buffers, whose
  // valid bytes then end at end; false, and eof set, at the file's end.
  bool readMore(void* at, size_t room, size_t& end, bool& eof);
  // Once, before the first record: skips a byte-order mark and refuses CR
  // line ends.
  void startText();
  // "record N: ", the record being read, for messages about the data.
  std::string where() const;
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void failRecord(const std::string& what) const;

  std::string label_;
  int fd_ = -1;
  bool gzip_ = false;
  void* zs_ = nullptr;  // z_stream, kept opaque so users need not see zlib
  bool memberEnded_ = false;  // the last gzip member read so far is complete
  std::vector<unsigned char> raw_;  // bytes of the file not yet decoded
  size_t rawStart_ = 0;
  size_t rawEnd_ = 0;
  bool rawEof_ = false;
  uint64_t rawOffset_ = 0;  // file offset of raw_[rawStart_]
  std::vector<char> buf_;
  size_t start_ = 0;  // first unread byte in buf_
  size_t end_ = 0;    // end of the valid bytes in buf_
  bool eof_ = false;
  bool started_ = false;  // startText() has run
  uint64_t records_ = 0;
  bool inRecord_ = false;  // past the header of record records_
  // A FASTA record ends at the next header, which is kept for the next
  // record.
  std::string pendingHeader_;
  bool pendingEnded_ = false;  // the kept header's line had its end
  bool hasPending_ = false;
  bool lineEnded_ = false;  // the last line readLine gave ended in a line end
};
