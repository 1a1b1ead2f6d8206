// The packed file read back is the packed reads that packing the read file
// gives, word for word and byte for byte (reads with Ns, lowercase, empty
// ones, more reads than a slice); a damaged, cut off or foreign file is
// refused with one line naming it, and so is one of another read file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "reads/mmap_reads.h"
#include "reads/packed_file.h"
#include "reads/packed_reads.h"
#include "reads/read_digest.h"
#include "sequences.h"
#include "test_support.h"

namespace {

namespace ts = testing_support;

void expectSame(const PackedReads& got, const PackedReads& want) {
  ASSERT_EQ(got.lengths(), want.lengths());
  ASSERT_EQ(got.wordCount(), want.wordCount());
  ASSERT_EQ(got.keptBytes(), want.keptBytes());
  // Every word, the one past the last read's too.
  for (uint64_t w = 0; w <= want.wordCount(); ++w) ASSERT_EQ(got.words()[w], want.words()[w]) << "word " << w;
  for (uint32_t id = 0; id < want.lengths().size(); ++id) {
    ASSERT_EQ(got.packed(id), want.packed(id)) << id;
    const int length = want.lengths()[id];
    if (!want.packed(id)) {
      ASSERT_EQ(std::string(got.bytes(id), static_cast<size_t>(length)),
                std::string(want.bytes(id), static_cast<size_t>(length)));
      continue;
    }
    for (int p = 0; p < length; p += 32)
      ASSERT_EQ(got.bases32(id, static_cast<uint64_t>(p)), want.bases32(id, static_cast<uint64_t>(p)))
          << id << "@" << p;
  }
}

std::vector<std::string> mixedReads(std::mt19937& rng) {
  std::vector<std::string> texts{"", "A", "N", "acgt"};
  for (int length : {1, 31, 32, 33, 64, 65, 100, 150, 301}) {
    const std::string plain = ts::randomBases(rng, static_cast<size_t>(length));
    texts.push_back(plain);
    std::string odd = plain;
    odd[rng() % odd.size()] = "NnRa"[rng() % 4];
    texts.push_back(odd);
  }
  return texts;
}

// Packs the read file and writes its packed file beside it.
void writeBeside(const std::string& readFile, unsigned threads) {
  const MMAPReads reads(readFile.c_str());
  const PackedReads packed(reads, threads);
  writePackedFile(packedFilePath(readFile), packed, readFile, reads.size(), readFileDigest(reads, threads), threads);
}

TEST(PackedFile, ReadBackIsThePackingOfTheReadFile) {
  std::mt19937 rng(11);
  std::vector<std::string> many;
  // More reads than one slice of the packing holds.
  for (int i = 0; i < 70000; ++i) {
    std::string r = ts::randomBases(rng, 20 + rng() % 60);
    if (i % 997 == 0) r[rng() % r.size()] = 'N';
    many.push_back(r);
  }
  const struct {
    const char* name;
    std::vector<std::string> reads;
  } cases[] = {{"mixed", mixedReads(rng)}, {"no reads", {}}, {"many", many}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    const std::string readFile = dir.file("reads.bin");
    ts::writeBytes(readFile, ts::readFileBytes(c.reads));
    for (unsigned threads : {1u, 4u}) {
      writeBeside(readFile, threads);
      const MMAPReads reads(readFile.c_str());
      const PackedReads want(reads, 2);
      const PackedFile got = readPackedFile(packedFilePath(readFile), threads);
      EXPECT_EQ(got.header.reads, c.reads.size());
      EXPECT_EQ(got.header.readFileBytes, reads.size());
      EXPECT_EQ(got.header.readsDigest, readFileDigest(reads, 1));
      expectSame(*got.reads, want);
      EXPECT_NO_THROW(checkPackedFileOf(got, readFile));
      // Compares as the packed read file does.
      std::string scratch;
      for (uint32_t a = 0; a + 1 < c.reads.size() && a < 200; ++a) {
        const int n = std::min(want.lengths()[a], want.lengths()[a + 1]);
        EXPECT_EQ(got.reads->mismatchesUpTo(a, 0, a + 1, 0, n, 1000, scratch),
                  want.mismatchesUpTo(a, 0, a + 1, 0, n, 1000, scratch));
      }
    }
    // About a quarter of the read file's bytes, plus four a read.
    if (c.reads.size() > 1000) {
      EXPECT_LT(ts::readBytes(packedFilePath(readFile)).size(), ts::readBytes(readFile).size() * 4 / 10);
    }
  }
}

void expectRefused(const std::function<void()>& f, const std::string& names, const std::string& says) {
  try {
    f();
    ADD_FAILURE() << "not refused: " << says;
  } catch (const Failure& e) {
    const std::string m = e.what();
    EXPECT_EQ(m.rfind(names + ": ", 0), 0u) << m;
    EXPECT_NE(m.find(says), std::string::npos) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos) << m;
  }
}

TEST(PackedFile, DamagedCutOffOrForeignFilesAreRefusedNamingThem) {
  std::mt19937 rng(12);
  ts::TempDir dir;
  const std::string readFile = dir.file("reads.bin");
  const std::string readBytes = ts::readFileBytes(mixedReads(rng));
  ts::writeBytes(readFile, readBytes);
  writeBeside(readFile, 2);
  const std::string good = ts::readBytes(packedFilePath(readFile));
  auto with = [&](size_t at, uint64_t value) {
    std::string s = good;
    store_u64(s.data() + at, value);
    return s;
  };
  std::string wordFlipped = good;
  wordFlipped[72 + 4 * 22 + 3] ^= 0x10;  // a base of the first packed read's words
  std::string lengthFlipped = good;
  lengthFlipped[72 + 4 * 5 + 3] ^= static_cast<char>(0x80);  // one read kept, or not
  std::string byteFlipped = good;
  byteFlipped[good.size() - 1] ^= 1;  // a kept byte
  std::string version = good;
  store_u32(version.data() + 8, 2);
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "cut off"},
      {"cut in its header", good.substr(0, 20), "cut off"},
      {"cut in its words", good.substr(0, good.size() - 40), "cut off or damaged"},
      {"a byte more", good + "A", "cut off or damaged"},
      {"the read file itself", readBytes, "not a packed read file"},
      {"other magic", "OLAPPKRX" + good.substr(8), "not a packed read file"},
      {"another version", version, "version 2"},
      {"a read more in the header", with(16, load_u64(good.data() + 16) + 1), "cut off or damaged"},
      {"a word more in the header", with(48, load_u64(good.data() + 48) + 1), "cut off or damaged"},
      {"a length's flag flipped", lengthFlipped, "damaged"},
      {"a base flipped", wordFlipped, "do not match the digest"},
      {"a kept byte flipped", byteFlipped, "do not match the digest"},
      {"another digest", with(64, load_u64(good.data() + 64) ^ 1), "do not match the digest"},
  };
  // The cases damage what they say they do.
  ASSERT_EQ(load_u64(good.data() + 16), 22u);
  ASSERT_GT(load_u64(good.data() + 48), 0u);
  ASSERT_NE(load_u32(good.data() + 72 + 4 * 5) & 0x7fffffffu, 0u);
  ASSERT_GT(load_u64(good.data() + 56), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("bad.packed");
    ts::writeBytes(path, c.bytes);
    expectRefused([&] { readPackedFile(path, 2); }, path, c.says);
  }
  expectRefused([&] { readPackedFile(dir.file("none.packed"), 1); }, dir.file("none.packed"), "cannot open");
  ::mkdir(dir.file("folder.packed").c_str(), 0700);
  expectRefused([&] { readPackedFile(dir.file("folder.packed"), 1); }, dir.file("folder.packed"),
                "not a regular file");

  // Of another read file: other reads, the same ones cut off, none.
  const PackedFile packed = readPackedFile(packedFilePath(readFile), 1);
  ts::writeBytes(dir.file("other.bin"), ts::readFileBytes(mixedReads(rng)));
  ts::writeBytes(dir.file("cut.bin"), readBytes.substr(0, readBytes.size() - 1));
  ts::writeBytes(dir.file("tiny.bin"), "abc");
  for (const char* other : {"other.bin", "cut.bin", "tiny.bin"}) {
    SCOPED_TRACE(other);
    expectRefused([&] { checkPackedFileOf(packed, dir.file(other)); }, packedFilePath(readFile),
                  "the packed reads of another read file");
  }
  expectRefused([&] { checkPackedFileOf(packed, dir.file("none.bin")); }, dir.file("none.bin"), "cannot open");
}

}  // namespace
