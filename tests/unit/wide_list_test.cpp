// The wide list layout through every reader: the same records as the
// classic layout, 16-bit offsets and counts, and malformed headers refused
// alike by each reader with the file and the byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "lists/list_join.h"
#include "lists/list_merge.h"
#include "lists/neighbor_list_reader.h"
#include "lists/neighbor_list_writer.h"
#include "lists/neighbor_set_loader.h"
#include "test_support.h"

namespace {

using namespace testing_support;

using Flat = std::map<uint32_t, std::vector<std::tuple<uint32_t, int, int>>>;

// Records with values of the whole wide range, and some a byte holds.
const std::vector<ListRecord> kWideRecords = {
    {0, {{0, 0, 0}, {2, -32767, 3}, {5, 200, 140}}},
    {2, {{0, 32767, 3}, {1, -1, 32767}}},
    {5, {{0, -200, 140}, {5, 0, 0}}},
};
// Bounds the ids in every list here: reads and neighbors run from 0 to 5, and kWideRecords uses 5
// in both places, so the top of the range is covered.
constexpr unsigned long long kReads = 6;

// Puts records in the shape that readAll and loadAll return, so the three can be compared
// directly. Entries keep their order, and a read gets a key only through an entry, so reads
// without neighbors are absent.
Flat flatOf(const std::vector<ListRecord>& records) {
  Flat out;
  for (const ListRecord& r : records)
    for (const ListEntry& e : r.entries) out[r.read].emplace_back(e.neighbor, e.offset, e.nerr);
  return out;
}

// Reads the list front to back until next returns false. The layout is checked even when there are
// no records, so a list of only a header must still report itself as wide.
Flat readAll(const std::string& path) {
  NeighborListReader reader(path.c_str(), kReads);
  Flat out;
  uint32_t id;
  std::vector<NeighborListReader::Entry> entries;
  while (reader.next(id, entries))
    for (const auto& e : entries) out[id].emplace_back(e.neighbor, e.info.get_offset(), e.info.get_nerr());
  EXPECT_EQ(reader.layout(), ListLayout::Wide);
  return out;
}

// Asks for every id rather than walking the records. An id without a record must give a count of
// 0, which leaves no key in the result and so matches flatOf; ids 1, 3 and 4 of kWideRecords test
// this.
Flat loadAll(const char* path) {
  NeighborSetLoader loader(path, kReads);
  Flat out;
  for (uint32_t id = 0; id < kReads; ++id) {
    const NeighborEntries e = loader.view(id);
    for (uint32_t i = 0; i < e.count; ++i) out[id].emplace_back(e.id(i), e.info(i).get_offset(), e.info(i).get_nerr());
  }
  return out;
}

// Writes bytes into a pipe at path from a thread of its own.
class PipeWriter {
 public:
  // The pipe is made before the thread starts, so the path exists as soon as the constructor
  // returns and the test can open it for reading.
  PipeWriter(const std::string& path, std::string bytes) : bytes_(std::move(bytes)) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw Failure("mkfifo " + path);
    // The thread uses bytes_ through this, so the object must stay in place until the join; path
    // is copied because the caller's string may go first.
    thread_ = std::thread([this, path] {
      // Opening a pipe for writing blocks until a reader opens the other end, which is why this
      // runs outside the test's own thread.
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return;
      // A write to a pipe may take only part of the bytes, so the loop continues from what is
      // done.
      for (size_t done = 0; done < bytes_.size();) {
        const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }
  // Waits for the writer, so a reader must have opened the pipe by the time this runs; otherwise
  // the thread stays blocked in open and the join never returns.
  ~PipeWriter() { thread_.join(); }

 private:
  std::string bytes_;
  std::thread thread_;
};

TEST(WideList, TheWriterWritesTheHeaderAndSixteenBitFields) {
  TempDir dir;
  std::map<uint32_t, NeighborMap> maps;
  // The outer map hands the reads to the dumper in ascending order, 0, 2, 5, as in kWideRecords;
  // the byte comparison depends on that order.
  for (const ListRecord& r : kWideRecords)
    for (const ListEntry& e : r.entries) maps[r.read][e.neighbor] = WideNeighborInfo(e.offset, e.nerr);
  NeighborSetDumper out((dir.path() + "/").c_str(), "w", ListLayout::Wide);
  for (const auto& [read, neighbors] : maps) out.dump(read, neighbors);
  out.close();
  EXPECT_EQ(readBytes(out.path()), wideListFileBytes(kWideRecords));
  // Without records: the header alone.
  NeighborSetDumper empty((dir.path() + "/").c_str(), "e", ListLayout::Wide);
  // Closing without a single dump must still leave a header behind, or readers could not tell the
  // layout.
  empty.close();
  EXPECT_EQ(readBytes(empty.path()), wideListFileBytes({}));
}

TEST(WideList, EveryReaderReadsTheRecordsMappedOrStreamed) {
  TempDir dir;
  const std::string path = dir.file("w.list");
  writeBytes(path, wideListFileBytes(kWideRecords));
  const Flat want = flatOf(kWideRecords);
  EXPECT_EQ(readAll(path), want);
  EXPECT_EQ(loadAll(path.c_str()), want);
  {
    const std::string fifo = dir.file("w.fifo");
    // The writer must come before the reader, since its constructor creates the pipe. The block
    // ends its life, and joins its thread, before the next case.
    PipeWriter writer(fifo, wideListFileBytes(kWideRecords));
    EXPECT_EQ(loadAll(fifo.c_str()), want);
  }
  {
    const std::string fifo = dir.file("r.fifo");
    PipeWriter writer(fifo, wideListFileBytes(kWideRecords));
    EXPECT_EQ(readAll(fifo), want);
  }
  // The header alone is a list without records.
  writeBytes(path, wideListFileBytes({}));
  EXPECT_EQ(readAll(path), Flat{});
  EXPECT_EQ(loadAll(path.c_str()), Flat{});
}

TEST(WideList, JoinKeepsOneHeaderAndRefusesMixedLayouts) {
  TempDir dir;
  const std::vector<ListRecord> a = {kWideRecords[0]}, c = {kWideRecords[1], kWideRecords[2]};
  writeBytes(dir.file("a.list"), wideListFileBytes(a));
  writeBytes(dir.file("b.list"), wideListFileBytes({}));
  writeBytes(dir.file("c.list"), wideListFileBytes(c));
  {
    OutputFile out(dir.file("all.list"));
    // The three ranges meet end to end and cover reads 0 to 5. The middle piece is a bare header,
    // so copying the pieces whole would leave headers inside the result; the comparison below
    // allows one, at the front.
    joinLists({{dir.file("a.list"), {0, 1}}, {dir.file("b.list"), {1, 2}}, {dir.file("c.list"), {2, 6}}}, kReads, out);
    out.commit();
  }
  EXPECT_EQ(readBytes(dir.file("all.list")), wideListFileBytes(kWideRecords));

  writeBytes(dir.file("k.list"), listFileBytes({{2, {{0, 3, 0}}}}));
  OutputFile out(dir.file("mixed.list"));
  // Read 2 of the classic piece lies within its range 1 to 6, so the layout is the only thing
  // wrong with it.
  EXPECT_EQ(failureOf([&] { joinLists({{dir.file("a.list"), {0, 1}}, {dir.file("k.list"), {1, 6}}}, kReads, out); }),
            dir.file("k.list") + ": a classic list, but " + dir.file("a.list") +
                " is wide (the pieces of a join must share one layout)");
}

TEST(WideList, MergingClassicAndWideInputsWritesWide) {
  TempDir dir;
  // Read lengths that hold every entry of both inputs.
  const std::vector<int> lengths(kReads, 40000);
  // Read 0 is in both inputs and shares neighbor 2 with the wide one. Read 3 is only here, and
  // reads 2 and 5 are only in the wide list, so those records must pass through unchanged and in
  // read order.
  const std::vector<ListRecord> classic = {{0, {{1, 5, 2}, {2, 7, 1}}}, {3, {{4, -9, 0}}}};
  writeBytes(dir.file("c.list"), listFileBytes(classic));
  writeBytes(dir.file("w.list"), wideListFileBytes(kWideRecords));
  for (const bool wideFirst : {false, true}) {
    SCOPED_TRACE(wideFirst ? "wide input first" : "classic input first");
    NeighborSetLoader c(dir.file("c.list").c_str(), kReads), w(dir.file("w.list").c_str(), kReads);
    const std::vector<NeighborSetLoader*> inputs =
        wideFirst ? std::vector<NeighborSetLoader*>{&w, &c} : std::vector<NeighborSetLoader*>{&c, &w};
    const std::string suffix = wideFirst ? "wc" : "cw";
    // No layout is given to the dumper, so the wide result expected below has to follow from the
    // inputs: one wide list among them is enough, in either position.
    NeighborSetDumper out((dir.path() + "/").c_str(), suffix.c_str());
    mergeLists(lengths, inputs, 0, static_cast<uint32_t>(kReads), out);
    out.close();
    // Read 0 has neighbor 2 in both at other offsets: 7 with 1 mismatch in an
    // overlap of 39993 bases against -32767 with 3 in 7233: the lower rate
    // wins whichever input comes first. Neighbor 1 and 5 come from one input each.
    const std::vector<ListRecord> want = {
        {0, {{0, 0, 0}, {1, 5, 2}, {2, 7, 1}, {5, 200, 140}}},
        kWideRecords[1],
        {3, {{4, -9, 0}}},
        kWideRecords[2],
    };
    EXPECT_EQ(readBytes(out.path()), wideListFileBytes(want));
  }
  // Classic inputs alone stay classic.
  NeighborSetLoader c(dir.file("c.list").c_str(), kReads);
  NeighborSetDumper out((dir.path() + "/").c_str(), "cc");
  mergeLists(lengths, {&c}, 0, static_cast<uint32_t>(kReads), out);
  out.close();
  EXPECT_EQ(readBytes(out.path()), listFileBytes(classic));
}

struct MalformedWide {
  std::string name;
  std::string bytes;
  std::string message;  // after "FILE: "
};

// Builds each case from the same valid file, so that one thing is wrong at a time. Record 0 takes
// bytes 12 to 43 (8 + 3 * 8), so record 2 starts at byte 44. The cut at 41 falls 5 bytes into
// record 0's third entry; the cut at 60 leaves record 2 with one of the two entries it counts.
std::vector<MalformedWide> malformedWide() {
  const std::string whole = wideListFileBytes(kWideRecords);
  std::string otherVersion = whole;
  // Byte 8 is the first after the tag and the low byte of the version, so changing it alone makes
  // the version read as 2.
  otherVersion[8] = 2;
  return {
      {"header cut in the tag", whole.substr(0, 6), "wide list header is cut off at byte 6 (it takes 12 bytes)"},
      {"header cut in the version", whole.substr(0, 10), "wide list header is cut off at byte 10 (it takes 12 bytes)"},
      {"another version", otherVersion, "wide list header at byte 8: version 2, but this build reads version 1"},
      // Record 0 starts at byte 12: 8 bytes of header, then 3 wide entries.
      {"wide entries cut", whole.substr(0, 12 + 8 + 8 * 2 + 5),
       "record for read 0 at byte 12 is cut off at byte 41"},
      {"count past the end", whole.substr(0, 12 + 8 + 8 * 3 + 8 + 8), "record for read 2 at byte 44 is cut off at byte 60"},
  };
}

TEST(WideList, EveryReaderRefusesAMalformedFileNamingTheByte) {
  for (const MalformedWide& c : malformedWide()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("bad.list");
    writeBytes(path, c.bytes);
    const std::string want = path + ": " + c.message;
    // Opening and reading both run inside failureOf, so the message is caught whether the fault
    // shows in the header or only at a later record.
    EXPECT_EQ(failureOf([&] { readAll(path); }), want) << "NeighborListReader";
    EXPECT_EQ(failureOf([&] { loadAll(path.c_str()); }), want) << "NeighborSetLoader";
    OutputFile out(dir.file("joined.list"));
    // The range 0 to 6 takes in every read of the file, so no record can be refused for its id and
    // the message must be about the damage.
    EXPECT_EQ(failureOf([&] { joinLists({{path, {0, 6}}}, kReads, out); }), want) << "joinLists";
  }
}

}  // namespace
