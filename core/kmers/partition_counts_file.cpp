/*
 * Stores one partition's k-mer counts as a flat binary file and loads them back. The writer emits
 * a fixed header, the histogram and then the frequent k-mers, each list preceded by its length.
 * The reader takes the whole file into memory and walks it with one byte offset, testing each
 * announced length against the bytes left before it reads that list. Field order and widths must
 * therefore change in both functions and in the size constants together.
 */
#include "kmers/partition_counts_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "base/output_file.h"

namespace {

constexpr char kMagic[8] = {'O', 'L', 'K', 'C', 'N', 'T', '0', '1'};
// Magic through histogram length, 52 bytes in all; the reader's field offsets count from after the
// magic, so the last field at p + 36 ends exactly here.
constexpr size_t kHeadBytes = 8 + 4 + 4 + 4 + 8 + 8 + 4 + 4 + 8;
constexpr size_t kBinBytes = 4 + 8, kFrequentBytes = 8 + 4;

}  // namespace

void writePartitionCounts(const std::string& path, const PartitionCounts& c) {
  OutputFile out(path);
  out.write(kMagic, sizeof kMagic);
  out.writeU32(c.K);
  out.writeU32(c.partitions);
  out.writeU32(c.partition);
  out.writeU64(c.reads);
  out.writeU64(c.readsDigest);
  // The automatic bound -1 is stored as 0xFFFFFFFF and cast back on reading.
  out.writeU32(static_cast<uint32_t>(c.maxCov));
  out.writeU32(c.frequentFrom);
  out.writeU64(c.histogram.size());
  for (const CountBin& b : c.histogram) {
    out.writeU32(b.count);
    out.writeU64(b.entries);
  }
  out.writeU64(c.frequent.size());
  for (const auto& [kmer, count] : c.frequent) {
    out.writeU64(kmer);
    out.writeU32(count);
  }
  out.commit();
}

PartitionCounts readPartitionCounts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open the partition's k-mer counts: " + std::strerror(errno));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure(path + ": read failed");
  auto fail = [&](const std::string& what) { throw Failure(path + ": " + what); };
  // A 20-byte file that starts with the magic is reported as cut short, a 5-byte one as another
  // kind of file.
  if (bytes.size() < kHeadBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    fail(bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0
             ? "cut short: no whole header of a partition's k-mer counts"
             : "not a partition's k-mer counts (kmercount writes them)");
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + sizeof kMagic;
  PartitionCounts c;
  c.K = load_u32(p);
  c.partitions = load_u32(p + 4);
  c.partition = load_u32(p + 8);
  c.reads = load_u64(p + 12);
  c.readsDigest = load_u64(p + 20);
  c.maxCov = static_cast<int32_t>(load_u32(p + 28));
  c.frequentFrom = load_u32(p + 32);
  const uint64_t bins = load_u64(p + 36);
  if (c.partitions == 0 || c.partition >= c.partitions)
    fail("partition " + std::to_string(c.partition) + " of " + std::to_string(c.partitions) + " is no partition");
  uint64_t at = kHeadBytes;
  const uint64_t size = bytes.size();
  // Dividing the bytes left, rather than multiplying bins, keeps a huge announced length from
  // overflowing past the test.
  if (bins > (size - at) / kBinBytes) fail("cut short in the histogram");
  const unsigned char* base = reinterpret_cast<const unsigned char*>(bytes.data());
  for (uint64_t i = 0; i < bins; ++i, at += kBinBytes) {
    const CountBin b{load_u32(base + at), load_u64(base + at + 4)};
    // Counts must rise strictly from 1 or more, so a duplicate count is refused too.
    if (b.entries == 0 || (!c.histogram.empty() && b.count <= c.histogram.back().count) || b.count == 0)
      fail("histogram line " + std::to_string(i + 1) + " is out of order or empty");
    c.histogram.push_back(b);
  }
  if (size - at < 8) fail("cut short before the frequent k-mers");
  const uint64_t frequent = load_u64(base + at);
  at += 8;
  // The list must end the file exactly: with 2 announced, 30 bytes left divide to 2 but leave 6
  // over, and fail. Passing this also bounds the reserve below by the file's size.
  if (frequent != (size - at) / kFrequentBytes || (size - at) % kFrequentBytes != 0)
    fail("cut short or too long: " + std::to_string(frequent) + " frequent k-mers announced, " +
         std::to_string(size - at) + " bytes follow");
  c.frequent.reserve(frequent);
  for (uint64_t i = 0; i < frequent; ++i, at += kFrequentBytes) {
    const uint32_t count = load_u32(base + at + 8);
    if (count < c.frequentFrom) fail("a frequent k-mer counted below the file's threshold");
    c.frequent.push_back({load_u64(base + at), count});
  }
  return c;
}
