/*
 * Writes one record per read, a header with its id and count followed by packed entries, and
 * commits the file on close().
 */
#include "neighbor_list_writer.h"

#include "neighbor_list_file.h"

NeighborSetDumper::NeighborSetDumper(const char* prefix, const char* suffix)
    : fout(std::make_unique<OutputFile>(outputName(prefix, "neighbors_", suffix, ".list"))) {}

void NeighborSetDumper::dump(unsigned int read_id, const NeighborMap& neighbors) {
  if (neighbors.empty()) return;
  // Packed in blocks: one buffered write per block rather than per field.
  unsigned char block[kListHeaderSize + kListEntrySize * 256];
  storeListHeader(block, read_id, static_cast<uint32_t>(neighbors.size()));
  size_t used = kListHeaderSize;
  for (const auto& [neighbor, info] : neighbors) {
    // The block has room for the header and 256 entries, so the first flush comes just before
    // entry 257.
    if (used + kListEntrySize > sizeof block) {
      fout->write(block, used);
      used = 0;
    }
    storeListEntry(block + used, neighbor, info);
    used += kListEntrySize;
  }
  // Never empty: a flush in the loop is always followed by storing an entry.
  fout->write(block, used);
}

void NeighborSetDumper::dumpEntries(unsigned int read_id, const unsigned char* entries,
                                    uint32_t count) {
  // As in dump(), a read without neighbors gets no record.
  if (count == 0) return;
  unsigned char header[kListHeaderSize];
  storeListHeader(header, read_id, count);
  fout->write(header, sizeof header);
  fout->write(entries, kListEntrySize * static_cast<size_t>(count));
}

void NeighborSetDumper::close() { fout->commit(); }
