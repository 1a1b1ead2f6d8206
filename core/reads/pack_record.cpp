/*
 * Builds and parses the small text record beside a read file, and settles from it whether
 * complements are present and how reads pair. readPackRecord takes the text from wholeFile, splits
 * it into a map of words and values, then converts the words it knows. packedRevcomp and
 * packedMates each read the record afresh. Only packedRevcomp compares it with the read file's
 * count and size; packedMates relies on its caller for nRead and revcomp.
 */
#include "reads/pack_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "base/failure.h"
#include "base/fd_io.h"

namespace {

// A record is a few short lines; anything much longer is some other file.
constexpr size_t kMostBytes = 4096;

// Only ENOENT sets absent. Other failures throw, so a record that exists but cannot be opened is
// not taken for a missing one.
std::string wholeFile(const std::string& path, bool& absent) {
  absent = false;
  // Not blocking: a named pipe of that name would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      absent = true;
      return {};
    }
    throw Failure(path + ": cannot open the pack record: " + std::strerror(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Failure(path + ": the pack record is no regular file");
  }
  std::string text;
  char buf[1024];
  for (;;) {
    const ssize_t got = readRetrying(fd, buf, sizeof buf);
    if (got < 0) {
      // The close below may change errno, so its value is kept for the message.
      const int err = errno;
      ::close(fd);
      throw Failure(path + ": cannot read the pack record: " + std::strerror(err));
    }
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
    // Tested after each chunk, so a file of whatever size is refused with at most 5120 bytes held.
    if (text.size() > kMostBytes) {
      ::close(fd);
      throw Failure(path + ": more than " + std::to_string(kMostBytes) + " bytes, too long for a pack record");
    }
  }
  ::close(fd);
  return text;
}

// Takes digits only, without sign or space. UINT64_MAX has 20 digits, so longer text is refused
// even if it is zeros. Use v only when the result is true.
bool wholeNumber(std::string_view s, uint64_t& v) {
  if (s.empty() || s.size() > 20) return false;
  v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before it happens: with v at 1844674407370955161, a 5 still fits and
    // gives UINT64_MAX, while a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  return true;
}

std::string switchWord(bool on) { return on ? "-revcomp 1" : "-revcomp 0"; }

}  // namespace

std::string packRecordPath(const std::string& readFile) { return readFile + ".pack"; }

// The mates line is left out for None, which is also what readPackRecord leaves in place when it
// finds no such line.
std::string packRecordText(const PackRecord& record) {
  return "reads " + std::to_string(record.reads) + "\nbytes " + std::to_string(record.bytes) + "\nrevcomp " +
         (record.revcomp ? "1" : "0") + "\n" +
         (record.mates == MateLayout::None ? std::string() : "mates " + std::string(mateLayoutWord(record.mates)) + "\n");
}

std::optional<PackRecord> readPackRecord(const std::string& readFile) {
  const std::string path = packRecordPath(readFile);
  bool absent = false;
  const std::string text = wholeFile(path, absent);
  if (absent) return std::nullopt;
  // Past this test each line has its '\n', so the find in the loop cannot fail. An empty text
  // passes here and is refused below for its missing "reads" line.
  if (!text.empty() && text.back() != '\n') throw Failure(path + ": the pack record is cut off (no line end at its end)");
  std::map<std::string, std::string, std::less<>> values;
  size_t pos = 0, line = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const std::string_view l(text.data() + pos, end - pos);
    ++line;
    // The first space splits the line, so a value may hold spaces or be empty; the checks below
    // judge the values of known words.
    const size_t space = l.find(' ');
    if (space == std::string_view::npos || space == 0)
      throw Failure(path + ": line " + std::to_string(line) + " of the pack record is no \"word value\" line");
    const std::string word(l.substr(0, space));
    // Unknown words go into the map too, so a repeated one is refused like a known one.
    if (!values.emplace(word, std::string(l.substr(space + 1))).second)
      throw Failure(path + ": line " + std::to_string(line) + " of the pack record repeats \"" + word + "\"");
    pos = end + 1;
  }
  PackRecord r;
  for (const char* word : {"reads", "bytes", "revcomp"}) {
    const auto it = values.find(word);
    if (it == values.end()) throw Failure(path + ": the pack record has no \"" + word + "\" line");
    const std::string& v = it->second;
    uint64_t n = 0;
    const bool number = wholeNumber(v, n);
    if (std::strcmp(word, "revcomp") == 0) {
      // Compares the text, not the number: "01" is refused although it parses as 1.
      if (v != "0" && v != "1") throw Failure(path + ": the pack record's revcomp is \"" + v + "\", not 0 or 1");
      r.revcomp = n == 1;
    } else if (!number) {
      throw Failure(path + ": the pack record's " + word + " is \"" + v + "\", not a whole number");
    } else {
      (std::strcmp(word, "reads") == 0 ? r.reads : r.bytes) = n;
    }
  }
  if (const auto it = values.find("mates"); it != values.end()) {
    const std::optional<MateLayout> mates = parseMateLayout(it->second);
    if (!mates)
      throw Failure(path + ": the pack record's mates is \"" + it->second + "\", not halves or interleaved");
    r.mates = *mates;
  }
  return r;
}

bool packedRevcomp(const std::string& readFile, uint64_t nRead, uint64_t bytes, std::optional<bool> option) {
  const std::optional<PackRecord> record = readPackRecord(readFile);
  if (!record) return option.value_or(false);
  const std::string path = packRecordPath(readFile);
  // This comes before the option is looked at, so a record that does not match is refused even
  // when the caller gave the option.
  if (record->reads != nRead || record->bytes != bytes)
    throw Failure(path + ": records a read file of " + std::to_string(record->reads) + " reads and " +
                  std::to_string(record->bytes) + " bytes, but " + readFile + " has " + std::to_string(nRead) +
                  " reads and " + std::to_string(bytes) +
                  " bytes: the record is another read file's (pack the reads again, or remove the record)");
  if (option && *option != record->revcomp)
    throw Failure(switchWord(*option) + " contradicts " + path + ": " + readFile + " was packed with " +
                  switchWord(record->revcomp) + " (leave out -revcomp to take the record)");
  return record->revcomp;
}

ReadMates packedMates(const std::string& readFile, uint64_t nRead, bool revcomp) {
  const std::optional<PackRecord> record = readPackRecord(readFile);
  if (!record || record->mates == MateLayout::None) return {};
  // Pairs are counted among the forward reads alone: with complements, 12 reads give 6 forward
  // ones, or 3 pairs, while 10 give 5 and are refused.
  const uint64_t forward = revcomp ? nRead / 2 : nRead;
  if (forward % 2 != 0)
    throw Failure(packRecordPath(readFile) + ": records mates, but " + readFile + " holds " + std::to_string(forward) +
                  " forward reads, an odd number");
  return {record->mates, forward};
}
