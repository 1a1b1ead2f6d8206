// The reads held two bits a base compare exactly as their bytes do, across
// word boundaries and at their ends, and a read with another byte keeps
// its bytes; packed slice by slice, measured or not, a file of many reads
// gives every read as it is, and a damaged one fails at the first damage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "lists/neighbor_info.h"
#include "reads/mmap_reads.h"
#include "reads/packed_reads.h"
#include "sequences.h"
#include "test_support.h"

namespace {

namespace ts = testing_support;

TEST(PackedReads, ComparesAsTheBytesDo) {
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  for (int length : {1, 31, 32, 33, 63, 64, 65, 100, 150, 250}) {
    std::string plain = ts::randomBases(rng, static_cast<size_t>(length));
    texts.push_back(plain);
    // Alike but for a base or two, so that counts stay small as well.
    std::string near = plain;
    near[rng() % near.size()] = near[0] == 'A' ? 'C' : 'A';
    texts.push_back(near);
    // Bytes other than A, C, G, T: each compares as itself.
    std::string odd = plain;
    odd[rng() % odd.size()] = "NnZa"[rng() % 4];
    texts.push_back(odd);
  }
  ts::TempDir dir;
  ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(texts));
  const MMAPReads reads(dir.file("reads.bin").c_str());
  const std::vector<int> lengths = reads.lengths(3);
  const PackedReads packed(reads, lengths, 3);
  for (uint32_t id = 0; id < texts.size(); ++id)
    EXPECT_EQ(packed.packed(id), texts[id].find_first_not_of("ACGT") == std::string::npos) << texts[id];

  std::string scratch;
  for (int trial = 0; trial < 20000; ++trial) {
    const uint32_t a = static_cast<uint32_t>(rng() % texts.size()), b = static_cast<uint32_t>(rng() % texts.size());
    const int la = lengths[a], lb = lengths[b];
    const int stA = static_cast<int>(rng() % static_cast<unsigned>(la));
    const int stB = static_cast<int>(rng() % static_cast<unsigned>(lb));
    const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(la - stA, lb - stB)));
    const int limit = static_cast<int>(rng() % 12);
    const int bytes = countMismatchesUpTo(texts[a].data() + stA, texts[b].data() + stB, n, limit);
    const int got = packed.mismatchesUpTo(a, stA, b, stB, n, limit, scratch);
    // Exact up to the limit; past it, only that it is past.
    if (bytes <= limit)
      ASSERT_EQ(got, bytes) << a << "@" << stA << " " << b << "@" << stB << " n " << n;
    else
      ASSERT_GT(got, limit) << a << "@" << stA << " " << b << "@" << stB << " n " << n;
  }
}

// Enough reads for several slices, of every length near a word's, some
// with other bytes: both ways of packing give the read file's lengths and
// compare every read with its neighbor in the file as their bytes do.
TEST(PackedReads, ManySlicesMeasuredOrNotGiveEveryRead) {
  std::mt19937 rng(11);
  std::vector<std::string> texts(200000);
  for (std::string& t : texts) {
    t = ts::randomBases(rng, rng() % 70);
    if (!t.empty() && rng() % 50 == 0) t[rng() % t.size()] = 'N';
  }
  ts::TempDir dir;
  ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(texts));
  const MMAPReads reads(dir.file("reads.bin").c_str());
  const std::vector<int> lengths = reads.lengths(1);
  for (unsigned threads : {1u, 5u}) {
    const PackedReads given(reads, lengths, threads);
    const PackedReads measured(reads, threads);
    ASSERT_EQ(measured.lengths(), lengths);
    std::string scratch;
    for (uint32_t id = 0; id + 1 < texts.size(); ++id) {
      const int n = std::min(lengths[id], lengths[id + 1]);
      if (n == 0) continue;
      const int bytes = countMismatchesUpTo(texts[id].data(), texts[id + 1].data(), n, n);
      ASSERT_EQ(given.mismatchesUpTo(id, 0, id + 1, 0, n, n, scratch), bytes) << id << " threads " << threads;
      ASSERT_EQ(measured.mismatchesUpTo(id, 0, id + 1, 0, n, n, scratch), bytes) << id << " threads " << threads;
    }
  }
}

TEST(PackedReads, ADamagedReadFailsAtTheFirstDamageInReadOrder) {
  std::vector<std::string> texts(150000, "ACGT");
  ts::TempDir dir;
  std::string bytes = ts::readFileBytes(texts);
  // Two reads whose text offsets point past the text area, in two slices.
  for (uint64_t id : {uint64_t{140000}, uint64_t{90000}}) {
    const size_t at = 8 + 8 * id;
    const uint64_t outside = uint64_t{1} << 40;
    for (int b = 0; b < 8; ++b) bytes[at + b] = static_cast<char>(outside >> (8 * b));
  }
  ts::writeBytes(dir.file("reads.bin"), bytes);
  const MMAPReads reads(dir.file("reads.bin").c_str());
  for (unsigned threads : {1u, 4u}) {
    try {
      const PackedReads packed(reads, threads);
      FAIL() << "a damaged read file was packed";
    } catch (const Failure& e) {
      EXPECT_NE(std::string(e.what()).find("read 90000:"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(dir.file("reads.bin")), std::string::npos) << e.what();
    }
  }
}

// A hand-made file whose reads all share one text: their bases add up to
// far more than the file holds, and each is packed whole all the same.
TEST(PackedReads, ReadsSharingOneTextArePackedWhole) {
  std::mt19937 rng(5);
  const std::string text = ts::randomBases(rng, 2000);
  const uint64_t n = 100000;
  std::string bytes(8 + 8 * n, '\0');
  for (int b = 0; b < 8; ++b) bytes[b] = static_cast<char>(n >> (8 * b));
  bytes += '\0' + text + '\0';  // every offset 0: the byte before the text
  ts::TempDir dir;
  ts::writeBytes(dir.file("reads.bin"), bytes);
  const MMAPReads reads(dir.file("reads.bin").c_str());
  const PackedReads packed(reads, 3);
  std::string scratch;
  for (uint32_t id : {0u, 1u, 65535u, 65536u, 99999u}) {
    ASSERT_EQ(packed.lengths()[id], 2000);
    EXPECT_EQ(packed.mismatchesUpTo(id, 0, 99999 - id, 0, 2000, 2000, scratch), 0) << id;
    EXPECT_EQ(packed.mismatchesUpTo(id, 1, 99999 - id, 0, 1999, 2000, scratch),
              countMismatchesUpTo(text.data() + 1, text.data(), 1999, 2000)) << id;
  }
}

}  // namespace
