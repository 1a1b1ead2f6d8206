// The packed file: a read file's reads packed two bits a base (PackedReads),
// written once beside it (its name + ".packed") so that the cluster road's
// jobs read about a quarter of the read file's bytes, and none of its texts.
// The read file itself stays as other programs read it. Little-endian:
//   header (72 bytes): magic "OLAPPKRD", version (u32) 1, 0 (u32), read
//     count, the read file's size, its digest (read_digest.h), the digest
//     of a sample of it (readFileSample), words, kept bytes, the digest of
//     the three parts below (u64 each)
//   per read a u32: its length, with bit 31 set when its bytes are kept
//   the packed reads' words (u64 each), in read order
//   the kept reads' bytes, in read order
// Nothing follows: the file's size is the header's sum.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reads/packed_reads.h"

struct PackedFileHeader {
  uint64_t reads = 0;
  uint64_t readFileBytes = 0;
  uint64_t readsDigest = 0;  // readFileDigest of the read file
  uint64_t sampleDigest = 0;  // readFileSample of it
  uint64_t words = 0, bytes = 0;
  uint64_t partsDigest = 0;
};

struct PackedFile {
  std::string path;
  PackedFileHeader header;
  std::unique_ptr<PackedReads> reads;
};

// Where the packed file of a read file lies.
std::string packedFilePath(const std::string& readFile);

// Writes the packed reads of readFile, of readFileBytes bytes and digest
// readsDigest, to path, as a draft renamed when complete.
void writePackedFile(const std::string& path, const PackedReads& reads, const std::string& readFile,
                     uint64_t readFileBytes, uint64_t readsDigest, unsigned threads);

// Reads the packed file into packed reads with the contents packing the
// read file gives. A file that cannot be read, is no packed file (or of
// another version), is cut off, longer than its header says, or whose parts
// do not match their digest or each other is a Failure naming it.
PackedFile readPackedFile(const std::string& path, unsigned threads);

// A digest of a few blocks of a read file spread over it (64 KiB at most)
// and of its size: what tells a read file from another of the same size,
// or from itself rewritten, without reading it all. A file that cannot be
// read is a Failure naming it.
uint64_t readFileSample(const std::string& readFile);

// Whether the packed file is of readFile, from its read count, its size
// and its sample: 64 KiB of it read at most. One of other reads is a
// Failure naming the packed file; a read file that cannot be read, a
// Failure naming it.
void checkPackedFileOf(const PackedFile& packed, const std::string& readFile);
