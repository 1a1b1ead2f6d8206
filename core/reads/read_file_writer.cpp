#include "reads/read_file_writer.h"

#include <algorithm>

#include "base/le_bytes.h"
#include "reads/dna_seq.h"
#include "reads/read_file_layout.h"

// The count and the offsets go out through writeU64.
static_assert(read_file::kCountBytes == 8 && read_file::kOffsetBytes == 8);

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

ReadFileWriter::ReadFileWriter(const std::string& finalPath)
    : out_(std::make_unique<OutputFile>(finalPath)), text_(folderOf(finalPath)) {
  const char spare = 0;
  text_.append(&spare, 1);
}

void ReadFileWriter::add(std::string_view bases) {
  offsets_.push_back(text_.size() - 1);
  text_.append(bases.data(), bases.size());
  const char nul = 0;
  text_.append(&nul, 1);
  longest_ = std::max<uint64_t>(longest_, bases.size());
}

uint64_t ReadFileWriter::scratchBytesOf(uint64_t fileSize, uint64_t nRead, bool reverseComplements) {
  const uint64_t start = read_file::textAreaStart(nRead);
  const uint64_t area = fileSize > start ? fileSize - start : 0;
  // The scratch holds the spare byte and the texts given; complements add
  // the same texts again, without a spare byte.
  return reverseComplements ? (area + 1) / 2 : area;
}

void ReadFileWriter::write(bool reverseComplements) {
  const uint64_t n = offsets_.size();
  const uint64_t textLen = text_.size();  // forward texts with the spare byte
  out_->writeU64(reverseComplements ? 2 * n : n);
  for (uint64_t o : offsets_) out_->writeU64(o);
  // The complements' texts follow the forward ones with no spare byte of
  // their own, in the same order and with the same lengths.
  if (reverseComplements)
    for (uint64_t o : offsets_) out_->writeU64(textLen + o - 1);

  const unsigned char* text = text_.map();
  out_->write(text, textLen);
  if (!reverseComplements) return;
  std::string rc;
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t begin = offsets_[i] + 1;
    uint64_t end = (i + 1 < n ? offsets_[i + 1] : textLen - 1);  // the read's NUL
    rc.resize(end - begin);
    for (uint64_t j = begin, k = rc.size(); j < end;) rc[--k] = DNASeq::ComplementBase[text[j++]];
    rc.push_back('\0');
    out_->write(rc.data(), rc.size());
  }
}
