/*
 * Joins list files of either layout by copying their bytes. For each piece joinLists reads the
 * layout from the leading bytes, compares it with the first piece's, runs checkPiece over the
 * records and then writes the mapped file in chunks. checkPiece leaves the shared rules to
 * ListRecordChecks, which remembers the last read id between records, and adds the test against
 * the piece's own range.
 */
#include "lists/list_join.h"

#include <algorithm>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "base/mmap_file.h"
#include "lists/neighbor_list_file.h"

namespace {

// The piece's layout from its first bytes.
ListLayout layoutOf(const ListPiece& piece, const MMAP& file) {
  // A short file is passed with its real size, so the parser stays inside the mapping and can
  // report a cut header.
  return parseListFileHeader(piece.path, file.bytes(), std::min<uint64_t>(file.size(), kWideFileHeaderSize));
}

// The shared record checks, and the piece's own read range.
void checkPiece(const ListPiece& piece, const MMAP& file, uint64_t nReads, ListLayout layout) {
  const unsigned char* bytes = file.bytes();
  const uint64_t size = file.size();
  const size_t entrySize = listEntrySize(layout);
  // A new object for each piece: it enforces ascending read ids within the piece, while the order
  // between pieces rests on the range test in joinLists.
  ListRecordChecks checks(piece.path, nReads);
  checks.setLayout(layout);
  for (uint64_t pos = listFileHeaderSize(layout); pos < size;) {
    // With at least 4 bytes left the read id is whole and the message can name it; otherwise 0 is
    // passed unused. cutOff throws, so the loads below have their bytes.
    if (size - pos < kListHeaderSize) checks.cutOff(pos, size - pos >= 4, size - pos >= 4 ? load_u32(bytes + pos) : 0, size);
    const uint32_t id = load_u32(bytes + pos);
    const uint32_t count = load_u32(bytes + pos + 4);
    if (id < piece.range.st || id >= piece.range.ed)
      checks.fail("record at byte " + std::to_string(pos) + ": read " + std::to_string(id) +
                  " lies outside the piece's read range " + std::to_string(piece.range.st) + ".." +
                  std::to_string(piece.range.ed));
    checks.header(id, pos);
    if ((size - pos - kListHeaderSize) / entrySize < count) checks.cutOff(pos, true, id, size);
    const unsigned char* entries = bytes + pos + kListHeaderSize;
    // This has to run before neighbors(): it proves the ids strictly ascending, which makes the
    // last entry's neighbor the maximum that neighbors() relies on.
    checks.writtenForm(id, pos, entries, count);
    if (count > 0) checks.neighbors(id, pos, entries, count, listEntryNeighbor(entries + entrySize * (count - 1)));
    pos += kListHeaderSize + entrySize * uint64_t{count};
  }
}

}  // namespace

void joinLists(const std::vector<ListPiece>& pieces, uint64_t nReads, OutputFile& out,
               const std::function<void()>& poll) {
  constexpr uint64_t kChunk = 64 << 20;
  // Gaps are accepted and overlaps refused: after 0..100 a piece may start at 150, but not at 90.
  for (size_t i = 1; i < pieces.size(); ++i)
    if (pieces[i].range.st < pieces[i - 1].range.ed)
      throw Failure(pieces[i].path + ": read range " + std::to_string(pieces[i].range.st) + ".." +
                    std::to_string(pieces[i].range.ed) + " does not follow the range of " +
                    pieces[i - 1].path);
  ListLayout joined = ListLayout::Classic;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const ListPiece& piece = pieces[i];
    if (poll) poll();
    MMAP file(piece.path.c_str());
    const ListLayout layout = layoutOf(piece, file);
    // Records are copied as they are: every piece must have the same layout,
    // and the first one's file header serves the whole.
    if (i == 0)
      joined = layout;
    else if (layout != joined)
      throw Failure(piece.path + ": a " + listLayoutName(layout) + " list, but " + pieces[0].path + " is " +
                    listLayoutName(joined) + " (the pieces of a join must share one layout)");
    checkPiece(piece, file, nReads, layout);
    // From the second piece on the copy starts behind the file header, which would otherwise land
    // among the records.
    for (uint64_t pos = i == 0 ? 0 : listFileHeaderSize(layout); pos < file.size(); pos += kChunk) {
      if (poll) poll();
      out.write(file.bytes() + pos, std::min<uint64_t>(kChunk, file.size() - pos));
    }
  }
}
