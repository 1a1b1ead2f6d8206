/*
 * Saves packed reads to a file and loads them back, refusing one that is damaged or was packed
 * from another read file. Writing digests the lengths, words and kept bytes first, since the
 * header that carries their digest precedes them. Loading checks the header's sizes against the
 * file's before taking room by them, then the lengths against those sizes, then the digest. It
 * does not look at the read file: checkPackedFileOf compares the two afterwards, by count, size
 * and sample.
 */
#include "reads/packed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/failure.h"
#include "base/fd_io.h"
#include "base/le_bytes.h"
#include "base/output_file.h"
#include "reads/read_digest.h"
#include "reads/read_file_layout.h"

namespace {

constexpr char kMagic[8] = {'O', 'L', 'A', 'P', 'P', 'K', 'R', 'D'};
constexpr uint32_t kVersion = 1;
constexpr uint64_t kHeaderBytes = 72;
constexpr uint64_t kSampleBlocks = 16, kSampleBlock = 4096;
// Bit 31 is free for this mark because lengths are non-negative ints: a kept read of 100 bytes is
// stored as 0x80000064.
constexpr uint32_t kKept = uint32_t{1} << 31;
static_assert(std::endian::native == std::endian::little, "the packed file's parts are written as they lie in memory");

// The lengths go in with their kept marks, so writer and reader must both pass the tagged ones.
// The multiplications between the xors make it matter which part a digest came from. A part of no
// bytes may come with a null pointer: bytesDigest then has no block to read.
uint64_t partsDigest(const std::vector<uint32_t>& lengths, const uint64_t* words, uint64_t nWords,
                     const std::string& bytes, unsigned threads) {
  const uint64_t a = bytesDigest(reinterpret_cast<const unsigned char*>(lengths.data()), 4 * lengths.size(), threads);
  const uint64_t b = bytesDigest(reinterpret_cast<const unsigned char*>(words), 8 * nWords, threads);
  const uint64_t c = bytesDigest(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), threads);
  return (a * 0x9E3779B97F4A7C15ULL ^ b) * 0xBF58476D1CE4E5B9ULL ^ c;
}

// Owns the descriptor, so it is not copied: two owners would close it twice.
class InFile {
 public:
  InFile(const std::string& path, const char* what)
      : path_(path), what_(what), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw Failure(path + ": cannot open " + what_ + ": " + std::strerror(errno));
  }
  ~InFile() { ::close(fd_); }
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  int fd() const { return fd_; }
  uint64_t size() const {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) throw Failure(path_ + ": cannot read " + what_ + ": " + std::strerror(errno));
    return static_cast<uint64_t>(st.st_size);
  }
  // n bytes from offset at on, all there.
  void readAt(void* dst, uint64_t n, uint64_t at) {
    unsigned char* p = static_cast<unsigned char*>(dst);
    uint64_t got = 0;
    while (got < n) {
      // pread leaves the file's offset alone, so samples and sequential reads can mix on one
      // InFile. It may give fewer bytes than asked, hence the loop.
      const ssize_t r = ::pread(fd_, p + got, static_cast<size_t>(n - got), static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw Failure(path_ + ": cannot read " + what_ + ": " + std::strerror(errno));
      if (r == 0) throw Failure(path_ + ": cut off while read");
      got += static_cast<uint64_t>(r);
    }
  }
  // Reads n bytes; fewer (the file's end) is the number read.
  uint64_t read(void* dst, uint64_t n) {
    unsigned char* p = static_cast<unsigned char*>(dst);
    uint64_t got = 0;
    while (got < n) {
      const ssize_t r = readRetrying(fd_, p + got, static_cast<size_t>(std::min<uint64_t>(n - got, 1 << 26)));
      if (r < 0) throw Failure(path_ + ": cannot read " + what_ + ": " + std::strerror(errno));
      if (r == 0) break;
      got += static_cast<uint64_t>(r);
    }
    return got;
  }
  void readAll(void* dst, uint64_t n) {
    if (read(dst, n) != n) throw Failure(path_ + ": cut off: shorter than its header says");
  }

 private:
  std::string path_;
  std::string what_;
  int fd_;
};

// Digests the size and 16 evenly spread blocks, the first at the file's start and the last ending
// at its end. For 1000000 bytes, block 1 starts at 995904 * 1 / 15 = 66393 and block 15 at 995904.
// A file under 4096 bytes is taken whole 16 times, and an empty one adds nothing to its size.
uint64_t sampleOf(InFile& in) {
  const uint64_t size = in.size();
  const uint64_t block = std::min(size, kSampleBlock);
  std::vector<unsigned char> sample(8 + kSampleBlocks * block);
  store_u64(sample.data(), size);
  for (uint64_t i = 0; i < kSampleBlocks; ++i)
    in.readAt(sample.data() + 8 + i * block, block, (size - block) * i / (kSampleBlocks - 1));
  return bytesDigest(sample.data(), sample.size(), 1);
}

}  // namespace

uint64_t readFileSample(const std::string& readFile) {
  InFile in(readFile, "the read file");
  return sampleOf(in);
}

std::string packedFilePath(const std::string& readFile) { return readFile + ".packed"; }

void writePackedFile(const std::string& path, const PackedReads& reads, const std::string& readFile,
                     uint64_t readFileBytes, uint64_t readsDigest, unsigned threads) {
  const std::vector<int>& lengths = reads.lengths();
  std::vector<uint32_t> tagged(lengths.size());
  for (size_t id = 0; id < lengths.size(); ++id)
    tagged[id] = static_cast<uint32_t>(lengths[id]) | (reads.packed(static_cast<uint32_t>(id)) ? 0 : kKept);
  const std::string& bytes = reads.keptBytes();
  // Zeroed because bytes 12 to 15 are not stored below, and the reader demands 0 there.
  unsigned char header[kHeaderBytes] = {};
  std::memcpy(header, kMagic, 8);
  store_u32(header + 8, kVersion);
  store_u64(header + 16, lengths.size());
  store_u64(header + 24, readFileBytes);
  store_u64(header + 32, readsDigest);
  // The sample is taken from readFile as it lies now, while its size and digest come from the
  // caller: the file must be unchanged since those were taken, or the header mixes two states.
  store_u64(header + 40, readFileSample(readFile));
  store_u64(header + 48, reads.wordCount());
  store_u64(header + 56, bytes.size());
  store_u64(header + 64, partsDigest(tagged, reads.words(), reads.wordCount(), bytes, threads));
  OutputFile out(path);
  out.write(header, sizeof header);
  // Parts of no bytes are left out: their data may be null.
  if (!tagged.empty()) out.write(tagged.data(), 4 * tagged.size());
  if (reads.wordCount() > 0) out.write(reads.words(), 8 * reads.wordCount());
  if (!bytes.empty()) out.write(bytes.data(), bytes.size());
  out.commit();
}

PackedFile readPackedFile(const std::string& path, unsigned threads) {
  InFile in(path, "the packed reads");
  struct stat st{};
  if (::fstat(in.fd(), &st) != 0) throw Failure(path + ": cannot read the packed reads: " + std::strerror(errno));
  // The size checks below rest on st_size, which says nothing useful for a pipe or a device.
  if (!S_ISREG(st.st_mode)) throw Failure(path + ": not a regular file: the packed reads are read from a file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  unsigned char header[kHeaderBytes];
  const uint64_t got = in.read(header, kHeaderBytes);
  // Tested before the header's length, so that a short file of another kind is not reported as a
  // packed file cut off.
  if (got >= 8 && std::memcmp(header, kMagic, 8) != 0)
    throw Failure(path + ": not a packed read file (packreads writes them)");
  if (got < kHeaderBytes)
    throw Failure(path + ": cut off: " + std::to_string(got) + " bytes, shorter than a packed file's header");
  if (load_u32(header + 8) != kVersion || load_u32(header + 12) != 0)
    throw Failure(path + ": a packed read file of version " + std::to_string(load_u32(header + 8)) +
                  ", not of version " + std::to_string(kVersion));
  PackedFile file;
  file.path = path;
  PackedFileHeader& h = file.header;
  h.reads = load_u64(header + 16);
  h.readFileBytes = load_u64(header + 24);
  h.readsDigest = load_u64(header + 32);
  h.sampleDigest = load_u64(header + 40);
  h.words = load_u64(header + 48);
  h.bytes = load_u64(header + 56);
  h.partsDigest = load_u64(header + 64);
  // Sizes that add up to the file's, each within it (so no sum overflows).
  const uint64_t room = size - kHeaderBytes;
  if (h.reads > room / 4 || h.words > room / 8 || h.bytes > room ||
      4 * h.reads + 8 * h.words + h.bytes != room || h.reads >= UINT32_MAX)
    throw Failure(path + ": " + std::to_string(size) + " bytes, but its header says " + std::to_string(h.reads) +
                  " reads in " + std::to_string(h.words) + " words and " + std::to_string(h.bytes) +
                  " kept bytes: cut off or damaged");
  std::vector<uint32_t> tagged(h.reads);
  in.readAll(tagged.data(), 4 * h.reads);
  PackedReads::Parts parts;
  parts.lengths.resize(h.reads);
  parts.kept.resize(h.reads);
  uint64_t words = 0, bytes = 0;
  // Recounts what the lengths need, because PackedReads places every read by its length alone:
  // lengths asking for more than the parts hold would lead past their end. The sums cannot
  // overflow, with fewer than 2^32 lengths below 2^31 each.
  for (uint64_t id = 0; id < h.reads; ++id) {
    const uint32_t length = tagged[id] & ~kKept;
    parts.lengths[id] = static_cast<int>(length);
    parts.kept[id] = (tagged[id] & kKept) ? 1 : 0;
    if (parts.kept[id])
      bytes += length;
    else
      words += (length + 31) / 32;
  }
  if (words != h.words || bytes != h.bytes)
    throw Failure(path + ": damaged: its lengths take " + std::to_string(words) + " words and " +
                  std::to_string(bytes) + " kept bytes, its header says " + std::to_string(h.words) + " and " +
                  std::to_string(h.bytes));
  // One word more than the file holds, since bases32 may read the word after a read's last. The
  // PackedReads constructor sets it to 0.
  parts.words = std::make_unique<HugePageArray<uint64_t>>(h.words + 1);
  parts.wordCount = h.words;
  in.readAll(parts.words->get(), 8 * h.words);
  parts.bytes.resize(h.bytes);
  in.readAll(parts.bytes.data(), h.bytes);
  unsigned char past;
  // The sizes agreed with fstat's earlier, so a byte here means the file has grown since.
  if (in.read(&past, 1) != 0) throw Failure(path + ": longer than its header says: damaged");
  // Must come before the parts are moved away below. It covers h.words words, without the extra
  // one, as the writer's digest does.
  if (partsDigest(tagged, parts.words->get(), h.words, parts.bytes, threads) != h.partsDigest)
    throw Failure(path + ": damaged: its reads do not match the digest in its header");
  file.reads = std::make_unique<PackedReads>(std::move(parts));
  return file;
}

void checkPackedFileOf(const PackedFile& packed, const std::string& readFile) {
  InFile in(readFile, "the read file");
  const uint64_t size = in.size();
  unsigned char count[read_file::kCountBytes];
  const bool counted = in.read(count, sizeof count) == sizeof count;
  const uint64_t reads = counted ? load_u64(count) : 0;
  const PackedFileHeader& h = packed.header;
  // The sample is compared only once count and size agree, which is why the later message can say
  // as many reads in as many bytes.
  if (!counted || reads != h.reads || size != h.readFileBytes)
    throw Failure(packed.path + ": packed from " + std::to_string(h.reads) + " reads in " +
                  std::to_string(h.readFileBytes) + " bytes, but " + readFile + " holds " +
                  (counted ? std::to_string(reads) + " reads in " : std::string("no read count in ")) +
                  std::to_string(size) + " bytes: the packed reads of another read file");
  if (sampleOf(in) != h.sampleDigest)
    throw Failure(packed.path + ": packed from other reads than " + readFile +
                  " (as many, in as many bytes): the packed reads of another read file, or of it before it was "
                  "written again");
}
