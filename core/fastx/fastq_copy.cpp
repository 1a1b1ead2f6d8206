/*
 * Spools each read to a scratch file as two lines, bases then quality, and later maps that file to
 * merge it with the names into FASTQ. The order of the add calls fixes the read ids, and write
 * comes after the last of them.
 */
#include "fastx/fastq_copy.h"

#include "base/bgzf_out.h"
#include "base/failure.h"
#include "reads/read_file_writer.h"

namespace {
TextOut makeOut(const std::string& path, unsigned threads) {
  if (endsWithGz(path.c_str())) return TextOut(path.c_str(), TextOut::Gzip{threads});
  return TextOut(path.c_str());
}
}  // namespace

FastqCopy::FastqCopy(const std::string& path, unsigned threads, const std::string& scratchDir)
    : path_(path), out_(makeOut(path, threads)), text_(scratchDir.empty() ? folderOf(path) : scratchDir) {}

void FastqCopy::add(std::string_view bases, std::string_view quality) {
  if (!kept_) return;
  // A read of no bases leaves the flag alone, since its empty quality is complete.
  if (quality.empty() && !bases.empty()) qualities_ = false;
  text_.append(bases.data(), bases.size());
  // Both line feeds are written even for an empty quality; write counts on exactly two lines per
  // read.
  text_.append("\n", 1);
  text_.append(quality.data(), quality.size());
  text_.append("\n", 1);
  ++reads_;
}

void FastqCopy::write(std::string_view names) {
  const std::string_view text(reinterpret_cast<const char*>(text_.map()), static_cast<size_t>(text_.size()));
  size_t at = 0, nameAt = 0;
  auto line = [](std::string_view from, size_t& pos) {
    size_t end = from.find('\n', pos);
    if (end == std::string_view::npos) end = from.size();
    const std::string_view l = from.substr(pos, end - pos);
    // After a last line without a line feed, pos is one past the size, where substr would throw;
    // hence the nameAt test below.
    pos = end + 1;
    return l;
  };
  for (uint64_t i = 0; i < reads_; ++i) {
    const std::string_view name = nameAt < names.size() ? line(names, nameAt) : std::string_view();
    const std::string_view bases = line(text, at);
    const std::string_view quality = line(text, at);
    // The 6 are '@', three line feeds, '+' and the line feed after the name.
    char* p = out_.reserve(name.size() + bases.size() + quality.size() + kNumberRoom + 6);
    *p++ = '@';
    // A read without a name is its id, as in the PAF.
    p = name.empty() ? putNumber(p, static_cast<long long>(i)) : putText(p, name);
    *p++ = '\n';
    p = putText(p, bases);
    p = putText(p, "\n+\n");
    p = putText(p, quality);
    *p++ = '\n';
    out_.commit(p);
  }
  out_.finish();
}
