// Builds the k-mer hash file pair of a range of reads.
#pragma once

#include <cstdint>
#include <vector>

#include "base/output_file.h"
#include "kmers/hash_partitions.h"
#include "reads/dna_seq.h"

// Writes every k-mer of length k of reads (read firstId + i is reads[i]) with
// its (read id, position) occurrences: index entries in ascending Kmer_less
// order, each k-mer's records in ascending (read id, position). A k-mer with
// a byte other than A, C, G, T (N, for instance) is left out. Nothing is
// committed. A k-mer occurring more than 2^32 - 1 times, or more distinct
// k-mers than that, is a Failure naming the index.
//
// Only k-mers whose Kmer hash lies in [hashSt, hashEd) are written (hashEd
// up to kHashSpaceEnd; an empty range gives an empty pair). The pairs of
// consecutive ranges, one after another, hold the entries and records of
// the whole table in its order.
//
// Memory is 16 bytes per k-mer occurrence kept (12 for k > 32) plus a small
// table of bucket counts; k-mers outside the range take none.
void writeKmerTable(const std::vector<DNASeq>& reads, uint32_t firstId, int k, OutputFile& hash,
                    OutputFile& index, uint64_t hashSt = 0, uint64_t hashEd = kHashSpaceEnd);
