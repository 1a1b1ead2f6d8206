// The packed reads again as FASTQ, under the names the names file gives
// them: what tools that take the reads beside the PAF (racon) read, once
// readpack has renamed mates NAME/1 and NAME/2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/scratch_file.h"
#include "base/text_out.h"

// The reads come while it is not yet known whether they are mates (that
// takes all their names): their bases and qualities wait in a scratch file
// in scratchDir (readpack's: beside its other outputs). The output is
// created at once (a Failure if it cannot be) and appears only when written.
class FastqCopy {
 public:
  // A path ending in .gz is written gzip-compressed (BGZF) in `threads`
  // threads. scratchDir empty: the output's folder.
  FastqCopy(const std::string& path, unsigned threads, const std::string& scratchDir = "");

  // The next read; an empty quality is a FASTA read's (it has none).
  void add(std::string_view bases, std::string_view quality);
  // Nothing more is kept: the reads will not be written.
  void drop() { kept_ = false; }
  bool kept() const { return kept_; }
  // Whether every read kept has a quality, so that FASTQ can hold it.
  bool hasQualities() const { return qualities_; }

  // Writes every read as "@NAME", its bases, "+", its quality, NAME the
  // read's line of names (one a line, in read order; an empty one gives the
  // read id, as the PAF does), and completes the file under its name. A
  // Failure when a write fails.
  void write(std::string_view names);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  TextOut out_;
  ScratchFile text_;
  uint64_t reads_ = 0;
  bool kept_ = true;
  bool qualities_ = true;
};
