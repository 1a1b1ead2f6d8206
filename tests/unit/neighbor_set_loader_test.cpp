// NeighborSetLoader: neighbor lists loaded window by window, mapped or
// streamed, up to the largest read ids.
#include "lists/neighbor_set_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "lists/neighbor_list_writer.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// A record whose contents tell which read it belongs to.
ListRecord recordOf(uint32_t id) {
  return ListRecord{id,
                    {{id % 1000 + 1, static_cast<int>(id % 7) - 3, static_cast<int>(id % 5)},
                     {id % 1000 + 2000, -static_cast<int>(id % 11), 1}}};
}

NeighborMap mapOf(const ListRecord& r) {
  NeighborMap m;
  for (const ListEntry& e : r.entries) m.emplace(e.neighbor, NeighborInfo(e.offset, e.nerr));
  return m;
}

NeighborMap mapOf(const NeighborEntries& entries) {
  NeighborMap m;
  for (uint32_t i = 0; i < entries.count; ++i) {
    // The entries must come ordered and unique, as a map holds them.
    EXPECT_TRUE(i == 0 || entries.id(i - 1) < entries.id(i)) << "entry " << i;
    m.emplace(entries.id(i), entries.info(i));
  }
  return m;
}

std::string fileOf(const std::vector<uint32_t>& ids) {
  std::vector<ListRecord> records;
  for (uint32_t id : ids) records.push_back(recordOf(id));
  return listFileBytes(records);
}

struct Step {
  uint32_t request;
  bool present;  // whether the answer is the file's record (else an empty map)
};

struct WindowCase {
  const char* name;
  std::vector<uint32_t> fileIds;
  std::vector<Step> steps;
};

std::vector<Step> sweep(uint32_t from, uint32_t to, const std::set<uint32_t>& present) {
  std::vector<Step> steps;
  for (uint32_t id = from; id <= to; ++id) steps.push_back({id, present.count(id) > 0});
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(NeighborSetLoader, AnswersFromItsWindow) {
  const WindowCase cases[] = {
      // 50000 is kept past the first window's end and survives the move to
      // the window starting at 50000; 49999 does not.
      {"boundary ids asked in turn",
       {49999, 50000, 50001},
       sweep(0, 50001, {49999, 50000, 50001}) + std::vector<Step>{{49999, false}, {50000, true}}},
      // A request equal to the window's end keeps the window where it is.
      {"request at the window end", {10, 49999, 50000}, {{50000, true}, {10, true}, {49999, true}}},
      // 120000 places the window at 100000: records below it are dropped as
      // they are read.
      {"first request above 100000",
       {5, 99999, 100000, 120000, 149999, 150000, 150001, 200001},
       {{120000, true},
        {99999, false},
        {5, false},
        {100000, true},
        {149999, true},
        {150000, true},
        {150001, true},
        {149999, false},
        {200001, true},
        {250001, false}}},
      // 100000 is ceil(100000 / 50000) - 1 = 1 window in: it starts at 50000.
      {"first request on a window end", {49999, 50000, 99999, 100000},
       {{100000, true}, {50000, true}, {99999, true}, {49999, false}}},
      {"ids missing inside and beyond the file", {3},
       {{0, false}, {3, true}, {4, false}, {60000, false}, {200000, false}}},
      {"empty file", {}, {{0, false}, {50000, false}, {120000, false}}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.file("in.list");
    writeBytes(path, fileOf(c.fileIds));
    NeighborSetLoader viewer(path.c_str());
    ASSERT_TRUE(viewer.isOpen());
    for (const Step& s : c.steps) {
      const NeighborMap seen = mapOf(viewer.view(s.request));
      if (s.present)
        EXPECT_EQ(seen, mapOf(recordOf(s.request))) << "request " << s.request;
      else
        EXPECT_TRUE(seen.empty()) << "request " << s.request;
    }
  }
}

TEST(NeighborSetLoader, ReadsOneRecordPastTheWindowPerLoad) {
  // A cut record at the end shows exactly when the file is read: the first
  // load stops after 60000, each request equal to the window end reads one
  // record more.
  TempDir dir;
  std::string path = dir.file("in.list");
  writeBytes(path, fileOf({10, 60000, 70000}) + std::string(3, '\x01'));
  NeighborSetLoader loader(path.c_str());
  EXPECT_EQ(mapOf(loader.view(10)), mapOf(recordOf(10)));
  EXPECT_TRUE(loader.view(49999).empty());
  EXPECT_TRUE(loader.view(50000).empty());  // reads 70000
  EXPECT_THROW(loader.view(50000), Failure);  // reads the cut record
}

TEST(NeighborSetLoader, KeepsRecordContents) {
  TempDir dir;
  std::string path = dir.file("in.list");
  // Neighbor 9 twice: the first entry stays. Signed bytes come back signed.
  writeBytes(path, listFileBytes({{7, {{2, -128, 127}, {9, -5, -1}, {9, 4, 2}, {30, 0, 0}}},
                                  {60000, {{1, 1, 1}}}}));
  NeighborSetLoader loader(path.c_str());
  const NeighborMap expected{{2, NeighborInfo(-128, 127)}, {9, NeighborInfo(-5, -1)}, {30, NeighborInfo(0, 0)}};
  EXPECT_EQ(mapOf(loader.view(7)), expected);
  EXPECT_EQ(mapOf(loader.view(7)), expected);  // asked again in the same window
  // Moving the window drops 7.
  EXPECT_EQ(mapOf(loader.view(60000)), (NeighborMap{{1, NeighborInfo(1, 1)}}));
  EXPECT_TRUE(loader.view(50001).empty());
  EXPECT_TRUE(loader.view(7).empty());
}

// A file spanning several windows, with records of every size (one larger
// than any single read from a stream) and entries out of order or repeated.
struct BigFile {
  std::string bytes;
  std::map<uint32_t, NeighborMap> expected;  // what a map built entry by entry holds
  uint32_t lastID = 0;
};

BigFile bigFile() {
  std::mt19937 rng(77);
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  BigFile f;
  std::vector<ListRecord> records;
  for (uint32_t id = pick(0, 3); id < 260000; id += pick(1, 6)) {
    // Records right at the window ends, and runs of ids without records.
    if (id % 50000 > 49990) id = id / 50000 * 50000 + 50000;
    if (pick(0, 9999) == 0) id += 20000;
    ListRecord r{id, {}};
    const uint32_t n = id == 150000 ? 40000 : pick(0, 9) == 0 ? pick(30, 300) : pick(1, 6);
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < n; ++k) ids.push_back(pick(0, 1) ? k * 3 : pick(0, 5000000));
    std::sort(ids.begin(), ids.end());
    // Records at window ends outlive the move of the window: put them out of
    // order, so that the ordered copy must survive too.
    const int order = id % 50000 == 0 ? 0 : static_cast<int>(pick(0, 19));
    if (order == 0) std::shuffle(ids.begin(), ids.end(), rng);  // unordered
    for (uint32_t nb : ids) {
      r.entries.push_back({nb, static_cast<int>(pick(0, 255)) - 128, static_cast<int>(pick(0, 255)) - 128});
      if (order == 1 && pick(0, 3) == 0)  // a repeat right after, another alignment
        r.entries.push_back({nb, static_cast<int>(pick(0, 20)), 3});
    }
    NeighborMap& m = f.expected[id];
    for (const ListEntry& e : r.entries) m.emplace(e.neighbor, NeighborInfo(e.offset, e.nerr));
    records.push_back(r);
    f.lastID = id;
  }
  f.bytes = listFileBytes(records);
  return f;
}

TEST(NeighborSetLoader, LargeFilesReadAlikeMappedOrStreamed) {
  const BigFile f = bigFile();
  ASSERT_GT(f.bytes.size(), 1u << 20);
  TempDir dir;
  const std::string file = dir.file("big.list"), fifo = dir.file("big.fifo");
  writeBytes(file, f.bytes);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t done = 0; done < f.bytes.size();) {
      ssize_t n = ::write(fd, f.bytes.data() + done, f.bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  {
    NeighborSetLoader mapped(file.c_str()), streamed(fifo.c_str());
    for (uint32_t id = 0; id <= f.lastID + 60000; ++id) {
      auto it = f.expected.find(id);
      const NeighborMap none;
      const NeighborMap& want = it == f.expected.end() ? none : it->second;
      // Only mismatches are reported, so the loop stays quiet and quick.
      const NeighborMap a = mapOf(mapped.view(id)), b = mapOf(streamed.view(id));
      if (a != want) ADD_FAILURE() << "mapped view of read " << id;
      if (b != want) ADD_FAILURE() << "streamed view of read " << id;
      if (HasFailure()) break;
    }
  }
  writer.join();
}

TEST(NeighborSetLoader, FileThatCannotBeOpenedContributesNothing) {
  TempDir dir;
  const struct {
    std::string path;
    int error;
  } cases[] = {{dir.file("missing.list"), ENOENT}, {dir.path(), EISDIR}};
  for (const auto& c : cases) {
    NeighborSetLoader loader(c.path.c_str());
    EXPECT_FALSE(loader.isOpen()) << c.path;
    EXPECT_EQ(loader.openError(), c.error) << c.path;
    EXPECT_EQ(loader.path(), c.path);
    for (uint32_t id : {0u, 50000u, 120000u}) EXPECT_TRUE(loader.view(id).empty());
  }
}

TEST(NeighborSetLoader, HandlesTheLargestReadIds) {
  const uint32_t top = NeighborSetLoader::MaxReadID;
  ASSERT_EQ(top, 4294950000u);
  TempDir dir;
  std::string path = dir.file("in.list");
  writeBytes(path, fileOf({top - 1, top}));
  NeighborSetLoader loader(path.c_str());
  EXPECT_EQ(mapOf(loader.view(top - 1)), mapOf(recordOf(top - 1)));
  EXPECT_EQ(mapOf(loader.view(top)), mapOf(recordOf(top)));
  try {
    loader.view(top + 1);
    ADD_FAILURE() << "a request past the last window end was answered";
  } catch (const Failure& e) {
    EXPECT_NE(std::string(e.what()).find("read id 4294950001 is above 4294950000"), std::string::npos)
        << e.what();
  }
}

std::string u32(uint32_t v) {
  std::string s;
  putU32(s, v);
  return s;
}

struct MalformedCase {
  const char* name;
  std::string bytes;
  std::vector<uint32_t> requests;  // the last one meets the fault
  unsigned long long nReads;
  std::string message;  // after "<path>: "
};

std::vector<MalformedCase> malformedCases() {
  const unsigned long long any = ~0ULL;
  const std::string one = fileOf({1});  // 20 bytes
  const std::string five = listFileBytes({{5, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}});  // 26 bytes
  return {
      {"cut inside a read id", one + std::string("\x05\x00", 2), {0}, any, "record at byte 20 is cut off at byte 22"},
      {"cut inside a count", one + u32(5) + "\x01", {0}, any,
       "record for read 5 at byte 20 is cut off at byte 25"},
      {"cut inside the entries", one + five.substr(0, 22), {0}, any,
       "record for read 5 at byte 20 is cut off at byte 42"},
      {"count far beyond the file", one + u32(5) + u32(0xFFFFFFFFu) + std::string(12, '\0'), {0}, any,
       "record for read 5 at byte 20 is cut off at byte 40"},
      {"read id lower than the one before", fileOf({7, 3}), {0}, any,
       "record for read 3 at byte 20 is out of order: it follows read 7"},
      {"read id repeated", fileOf({7, 7}), {0}, any,
       "record for read 7 at byte 20 is out of order: it follows read 7"},
      // The late record would have been dropped unseen once the window
      // passed it.
      {"record after the window passed it", fileOf({5, 60000, 40000}), {5, 50001}, any,
       "record for read 40000 at byte 40 is out of order: it follows read 60000"},
      {"read id the window cannot reach", fileOf({4294950001u}), {0}, any,
       "record for read 4294950001 at byte 0: read id is above 4294950000"},
      {"read id not in the read file", listFileBytes({{3, {{1, 0, 0}}}, {10, {{1, 0, 0}}}}), {0}, 10,
       "record for read 10 at byte 14: read 10 is not a read of the read file (10 reads)"},
      {"neighbor id not in the read file", listFileBytes({{2, {{1, 0, 0}, {12, 1, 1}}}}), {0}, 10,
       "record for read 2 at byte 0 lists neighbor 12, which is not a read of the read file (10 reads)"},
  };
}

void expectFailure(NeighborSetLoader& loader, const MalformedCase& c, const std::string& path) {
  for (size_t i = 0; i + 1 < c.requests.size(); ++i) ASSERT_NO_THROW(loader.view(c.requests[i]));
  try {
    loader.view(c.requests.back());
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    std::string expected = path + ": " + c.message;
    EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
}

TEST(NeighborSetLoader, ReportsMalformedFiles) {
  for (const MalformedCase& c : malformedCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.file("bad.list");
    writeBytes(path, c.bytes);
    NeighborSetLoader loader(path.c_str(), c.nReads);
    expectFailure(loader, c, path);
  }
}

TEST(NeighborSetLoader, ReportsCutsInStreamsOfUnknownSize) {
  // A pipe has no size to check a count against: the cut is found by reading.
  for (const MalformedCase& c : malformedCases()) {
    std::string name = c.name;
    if (name != "cut inside the entries" && name != "count far beyond the file") continue;
    SCOPED_TRACE(name);
    TempDir dir;
    std::string path = dir.file("pipe.list");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] {
      int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return;
      ssize_t n = ::write(fd, c.bytes.data(), c.bytes.size());
      (void)n;
      ::close(fd);
    });
    {
      NeighborSetLoader loader(path.c_str(), c.nReads);
      ASSERT_TRUE(loader.isOpen());
      expectFailure(loader, c, path);
    }
    writer.join();
  }
}

}  // namespace
