// The read file: a read count, an offset table and the reads' texts.
#pragma once

#include <cstdint>
#include <vector>

#include "base/mmap_file.h"
#include "reads/dna_seq.h"
#include "reads/read_file_layout.h"

class MMAPReads : public MMAP {
 public:
  // Maps the file and finds its three parts. A file too short for its count
  // or its offset table, with no text area, or whose last table entry does
  // not give a text inside the file, is a Failure naming the file.
  explicit MMAPReads(const char* fname);
  ~MMAPReads() override;

  // The NUL-terminated text of read readid, or null when readid >= nRead.
  // A table entry pointing outside the text area, or a text without a NUL
  // before the end of the file, is a Failure naming the file and the read.
  const char* operator[](unsigned int readid) const;

  // The view of read readid (empty for an id outside the file), its length
  // measured by one scan that cannot leave the mapping.
  DNASeq view(unsigned int readid) const;

  // The length of every read, in read id order, each text checked as by
  // operator[] (a damaged one is the Failure of the first in order), on up
  // to `threads` threads. For readers that need many reads' lengths.
  std::vector<int> lengths(unsigned threads = 1) const;
  // The length of the longest read (0 without reads), each text checked
  // alike, without holding every length.
  int longestLength() const;

  // Whether the texts lie one after the other in read order, as readpack
  // writes them: each one's NUL is the byte just before the next one's text,
  // and no text holds a NUL of its own. Then a read's length is the
  // difference of two table entries, every text checked as by operator[].
  // One pass over the offset table and the text area.
  bool packedInOrder() const;

  // The mean read length, from the size of the text area alone (no text is
  // read); 0 for a file without reads.
  double meanLength() const;

  unsigned long long nRead = 0;        // number of reads
  const uint64_t* ReadIdx = nullptr;   // offset table (little-endian entries)
  const char* ReadMem = nullptr;       // start of the text area

 private:
  // The checked text of a read below nRead.
  const char* textOf(unsigned long long readid) const;
  unsigned long long textLen_ = 0;     // bytes in the text area
  // Text-area offset of the last NUL in the file: a text starting at or
  // before it is terminated inside the mapping, one starting after it is not.
  long long lastNul_ = -1;
};
