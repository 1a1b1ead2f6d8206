/*
 * Concatenates neighbor list files into one output, byte for byte, once each has passed a full
 * check. joinLists first compares the pieces' read ranges, then maps one piece at a time, has
 * checkPiece scan all its records, and only then copies it. Ranges that may not overlap and read
 * ids that ascend inside a piece keep the ids ascending across the output. When a later piece
 * fails, the earlier ones are already written to out.
 */
#include "list_join.h"

#include <algorithm>

#include "failure.h"
#include "le_bytes.h"
#include "mmap_file.h"
#include "neighbor_list_file.h"

namespace {

void checkPiece(const ListPiece& piece, const MMAP& file, uint64_t nReads) {
  const unsigned char* bytes = file.bytes();
  const uint64_t size = file.size();
  uint64_t pos = 0;
  bool first = true;
  uint32_t last = 0;
  auto fail = [&](uint64_t at, const std::string& what) {
    throw Failure(piece.path + ": record at byte " + std::to_string(at) + ": " + what);
  };
  while (pos < size) {
    if (size - pos < kListHeaderSize) fail(pos, "cut off in its header (the file ends at byte " + std::to_string(size) + ")");
    const uint32_t id = load_u32(bytes + pos);
    const uint32_t count = load_u32(bytes + pos + 4);
    if (id < piece.range.st || id >= piece.range.ed)
      fail(pos, "read " + std::to_string(id) + " lies outside the piece's read range " +
                    std::to_string(piece.range.st) + ".." + std::to_string(piece.range.ed));
    // The flag lets read 0 open a piece: last starts at 0, so the comparison alone would refuse
    // it.
    if (!first && id <= last)
      fail(pos, "read " + std::to_string(id) + " does not follow read " + std::to_string(last));
    if (count == 0) fail(pos, "read " + std::to_string(id) + " has no neighbor");
    // Dividing the bytes left rounds a partial entry away: with room for two and a half entries
    // the quotient is 2, and a count of 3 fails.
    if ((size - pos - kListHeaderSize) / kListEntrySize < count)
      fail(pos, "read " + std::to_string(id) + " with " + std::to_string(count) +
                    " neighbors is cut off by the end of the file");
    const unsigned char* entry = bytes + pos + kListHeaderSize;
    uint32_t prev = 0;
    for (uint32_t i = 0; i < count; ++i, entry += kListEntrySize) {
      const uint32_t neighbor = listEntryNeighbor(entry);
      if (neighbor >= nReads || (i > 0 && neighbor <= prev))
        fail(pos, "read " + std::to_string(id) + ": neighbor " + std::to_string(neighbor) +
                      (neighbor >= nReads ? " is no read of the read file"
                                          : " does not follow neighbor " + std::to_string(prev)));
      prev = neighbor;
    }
    first = false;
    last = id;
    // The check above bounds this product, so pos lands at most on size and the loop ends exactly
    // there.
    pos += kListHeaderSize + kListEntrySize * uint64_t{count};
  }
}

}  // namespace

void joinLists(const std::vector<ListPiece>& pieces, uint64_t nReads, OutputFile& out,
               const std::function<void()>& poll) {
  // 64 << 20 is 67,108,864 bytes, the most that is written between two polls.
  constexpr uint64_t kChunk = 64 << 20;
  for (size_t i = 1; i < pieces.size(); ++i)
    if (pieces[i].range.st < pieces[i - 1].range.ed)
      throw Failure(pieces[i].path + ": read range " + std::to_string(pieces[i].range.st) + ".." +
                    std::to_string(pieces[i].range.ed) + " does not follow the range of " +
                    pieces[i - 1].path);
  for (const ListPiece& piece : pieces) {
    if (poll) poll();
    MMAP file(piece.path.c_str());
    checkPiece(piece, file, nReads);
    for (uint64_t pos = 0; pos < file.size(); pos += kChunk) {
      if (poll) poll();
      out.write(file.bytes() + pos, std::min<uint64_t>(kChunk, file.size() - pos));
    }
  }
}
