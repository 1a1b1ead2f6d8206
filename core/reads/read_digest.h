// A digest of a read file's bytes, which the cluster road's files carry so
// that a job given the files of other reads (of the same count, say) tells.
#pragma once

#include <cstdint>

#include "reads/mmap_reads.h"

// 64 bits from every byte of the file, read in blocks on up to `threads`
// threads; the same for the same bytes whatever the threads.
uint64_t readFileDigest(const MMAPReads& reads, unsigned threads);
// The same digest of any size bytes in memory (a file's contents).
uint64_t bytesDigest(const unsigned char* bytes, uint64_t size, unsigned threads);
