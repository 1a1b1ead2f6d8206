/*
 * Serializes per-read neighbor maps as list records: an 8-byte header, then six bytes per
 * neighbor. The dumper's three record writers differ only in their input form and yield the same
 * layout. Records land in call order, so ordering reads is the caller's job; NeighborSet gets it
 * from iterating its sorted map, then closes the dumper to commit the output.
 */
#include "neighbor_set.h"

#include <string>
#include <vector>

#include "failure.h"
#include "le_bytes.h"

NeighborSetDumper::NeighborSetDumper(const char* prefix, const char* suffix)
    : fout(std::make_unique<OutputFile>(outputName(prefix, "neighbors_", suffix, ".list"))) {}

void NeighborSetDumper::dump(unsigned int read_id, const NeighborMap& neighbors) {
  if (neighbors.empty()) return;
  fout->writeU32(read_id);
  fout->writeU32(static_cast<uint32_t>(neighbors.size()));
  for (const auto& [neighborID, info] : neighbors) {
    unsigned char entry[6];
    store_u32(entry, neighborID);
    // The cast keeps the low eight bits, so offset -3 is written as byte 253.
    entry[4] = static_cast<unsigned char>(info.offset);
    entry[5] = static_cast<unsigned char>(info.nerr);
    fout->write(entry, 6);
  }
}

void NeighborSetDumper::dumpRecord(unsigned int read_id, const uint32_t* ids,
                                   const NeighborInfo* infos, uint32_t count) {
  if (count == 0) return;
  // Packed in blocks: one buffered write per block rather than per field.
  unsigned char block[8 + 6 * 256];
  store_u32(block, read_id);
  store_u32(block + 4, count);
  size_t used = 8;
  for (uint32_t i = 0; i < count; ++i) {
    // The header leaves room for 256 entries in the first block; later blocks start at 0 and take
    // 257 (1542 of 1544 bytes).
    if (used + 6 > sizeof block) {
      fout->write(block, used);
      used = 0;
    }
    unsigned char* entry = block + used;
    store_u32(entry, ids[i]);
    entry[4] = static_cast<unsigned char>(infos[i].offset);
    entry[5] = static_cast<unsigned char>(infos[i].nerr);
    used += 6;
  }
  // Never an empty write: each flush in the loop is followed by an entry.
  fout->write(block, used);
}

void NeighborSetDumper::dumpEntries(unsigned int read_id, const unsigned char* entries,
                                    uint32_t count) {
  if (count == 0) return;
  fout->writeU32(read_id);
  fout->writeU32(count);
  // Widened before multiplying, since six times a large 32-bit count could wrap.
  fout->write(entries, 6 * static_cast<size_t>(count));
}

void NeighborSetDumper::close() { fout->commit(); }

NeighborSet::NeighborSet(unsigned int st1, unsigned int ed1, unsigned int st2, unsigned int ed2)
    : st1(st1), ed1(ed1), st2(st2), ed2(ed2) {
  // Equal bounds pass.
  if (!(st1 <= st2))
    throw Failure("read ranges: requirement st1 <= st2 failed (-st " + std::to_string(st1) +
                  " is above -st2 " + std::to_string(st2) + ")");
  if (!(ed1 <= ed2))
    throw Failure("read ranges: requirement ed1 <= ed2 failed (-ed " + std::to_string(ed1) +
                  " is above -ed2 " + std::to_string(ed2) + ")");
}

void NeighborSet::dump(const char* prefix, const char* suffix) const {
  NeighborSetDumper NSDumper(prefix, suffix);
  dump(NSDumper);
}

void NeighborSet::dump(NeighborSetDumper& dumper) const {
  for (const auto& [read_id, neighbors] : Data) dumper.dump(read_id, neighbors);
  // Skipped when a record throws, leaving the output uncommitted.
  dumper.close();
}
