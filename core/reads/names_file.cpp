/*
 * Gathers names in a scratch file, then copies the whole list to the output as often as asked, and
 * reads such a file back by line. The add calls come before write, and commit after it. With
 * mates, the gathered text goes through mateNames into a second scratch file, and that one is
 * copied out. The reader records line starts in one pass, and name() cuts its views from the
 * mapping with them.
 */
#include "reads/names_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "reads/read_file_writer.h"

// Members are built in declaration order: out_ must stay declared before text_, which takes its
// folder from out_.path().
NamesFileWriter::NamesFileWriter(const std::string& finalPath)
    : out_(finalPath), text_(folderOf(out_.path())) {}

void NamesFileWriter::add(std::string_view name) {
  text_.append(name.data(), name.size());
  const char newline = '\n';
  text_.append(&newline, 1);
}

std::string_view NamesFileWriter::write(int copies) {
  // An empty scratch file has nothing to map.
  if (text_.size() == 0) return {};
  const unsigned char* text = text_.map();
  for (int copy = 0; copy < copies; ++copy) out_.write(text, text_.size());
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(text_.size())};
}

std::string_view NamesFileWriter::text() {
  if (text_.size() == 0) return {};
  return {reinterpret_cast<const char*>(text_.map()), static_cast<size_t>(text_.size())};
}

std::string_view NamesFileWriter::write(int copies, MateLayout mates) {
  if (mates == MateLayout::None || text_.size() == 0) return write(copies);
  const std::string_view names = text();
  renamed_ = std::make_unique<ScratchFile>(folderOf(out_.path()));
  renamedPairs_ = mateNames(names, mates, [this](std::string_view name, std::string_view suffix) {
    renamed_->append(name.data(), name.size());
    renamed_->append(suffix.data(), suffix.size());
    renamed_->append("\n", 1);
  });
  const unsigned char* text = renamed_->map();
  for (int copy = 0; copy < copies; ++copy) out_.write(text, renamed_->size());
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(renamed_->size())};
}

ReadNames::ReadNames(const char* path, unsigned long long nRead, const std::string& readFile)
    : map_(path) {
  const char* text = reinterpret_cast<const char*>(map_.bytes());
  const uint64_t size = map_.size();
  // The cap keeps a huge nRead from reserving memory before the line count is checked; the vector
  // still grows past it.
  start_.reserve(static_cast<size_t>(std::min<unsigned long long>(nRead, 1ULL << 26)) + 1);
  uint64_t lines = 0;
  uint64_t pos = 0;
  while (pos < size) {
    const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
    const uint64_t end = nl ? static_cast<uint64_t>(nl - text) : size;
    // Lines past nRead are only counted, for the message below.
    if (lines < nRead) {
      if (std::memchr(text + pos, '\t', end - pos))
        throw Failure(map_.path() + ": line " + std::to_string(lines + 1) +
                      " holds a tab, which would split the name column");
      start_.push_back(pos);
    }
    ++lines;
    pos = end + 1;
  }
  if (lines != nRead)
    throw Failure(map_.path() + ": names file has " + std::to_string(lines) +
                  " lines, but the read file " + readFile + " has " + std::to_string(nRead) +
                  " reads (one name a line, in read id order)");
  // One extra entry lets name() end each line at the next start minus 1: "ab\ncd" gives 0, 3 and
  // 6, so the last name ends at 5.
  start_.push_back(pos);
}
