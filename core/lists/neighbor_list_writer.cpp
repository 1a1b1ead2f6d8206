/*
 * Serializes neighbor records into one output file, in a layout fixed before the first record. The
 * constructor creates the output and goes through setLayout, so a wide header precedes the
 * records. The dump methods then append in call order, relying on the caller for ascending read
 * ids and for ready-made bytes in the current layout, until close commits the file.
 */
#include "lists/neighbor_list_writer.h"

#include "base/failure.h"
#include "lists/neighbor_list_file.h"

NeighborSetDumper::NeighborSetDumper(const char* prefix, const char* suffix, ListLayout layout)
    : fout(std::make_unique<OutputFile>(outputName(prefix, "neighbors_", suffix, ".list"))) {
  setLayout(layout);
}

void NeighborSetDumper::setLayout(ListLayout layout) {
  if (layout == layout_) return;
  // The wide header is the file's first bytes: once written (or once
  // records are), the layout stays.
  if (written_ || layout_ == ListLayout::Wide)
    throw Failure(fout->path() + ": the list layout cannot change once the file is begun");
  unsigned char header[kWideFileHeaderSize];
  // Only a change from classic to wide gets here, so this writes the 12 header bytes.
  fout->write(header, storeListFileHeader(header, layout));
  layout_ = layout;
}

void NeighborSetDumper::dump(unsigned int read_id, const NeighborMap& neighbors) {
  if (neighbors.empty()) return;
  written_ = true;
  const size_t entrySize = listEntrySize(layout_);
  // Packed in blocks: one buffered write per block rather than per field.
  unsigned char block[kListHeaderSize + kWideListEntrySize * 256];
  storeListHeader(block, read_id, static_cast<uint32_t>(neighbors.size()));
  size_t used = kListHeaderSize;
  for (const auto& [neighbor, info] : neighbors) {
    // The block is 2056 bytes: after the record header it takes 256 wide entries, or 341 classic
    // ones (8 + 341 * 6 = 2054).
    if (used + entrySize > sizeof block) {
      fout->write(block, used);
      used = 0;
    }
    storeListEntry(block + used, neighbor, info, layout_);
    used += entrySize;
  }
  fout->write(block, used);
}

void NeighborSetDumper::dumpEntries(unsigned int read_id, const unsigned char* entries,
                                    uint32_t count) {
  if (count == 0) return;
  written_ = true;
  unsigned char header[kListHeaderSize];
  storeListHeader(header, read_id, count);
  fout->write(header, sizeof header);
  fout->write(entries, listEntrySize(layout_) * static_cast<size_t>(count));
}

void NeighborSetDumper::dumpRecords(const unsigned char* records, size_t bytes) {
  if (bytes == 0) return;
  written_ = true;
  fout->write(records, bytes);
}

void NeighborSetDumper::close() { fout->commit(); }
