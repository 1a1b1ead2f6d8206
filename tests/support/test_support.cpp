/*
 * Builds the tests' fixtures and reads results back: scratch folders, whole-file reads and writes,
 * and the suite's binary formats put together in memory as strings. The format builders share the
 * little-endian appenders and write whatever they are given, so a test can also produce
 * inconsistent files. List files go both ways, through two builders and one parser that tells the
 * layouts apart by their first bytes. kmerTable supplies entries that can be passed straight to
 * hashPairBytes.
 */
#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

#include "base/failure.h"
#include "base/le_bytes.h"

namespace testing_support {

// Only a Failure is caught; any other exception passes through to the caller.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "";
}

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "olapkit-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer ending in NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

// The iterator yields a folder before stepping into it, so the permissions are restored before its
// contents are listed. Errors go into ec because a destructor must not throw.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave folders without write permission behind; give it back.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  // For an empty file this sets the stream's fail bit, but str() still returns "", which is the
  // right answer.
  ss << in.rdbuf();
  return ss.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void putU32(std::string& out, uint32_t v) {
  char b[4];
  store_u32(b, v);
  out.append(b, 4);
}

void putU64(std::string& out, uint64_t v) {
  char b[8];
  store_u64(b, v);
  out.append(b, 8);
}

std::string readFileBytes(const std::vector<std::string>& reads) {
  std::string out;
  putU64(out, reads.size());
  std::string text(1, '\0');  // the spare byte before the first text
  std::vector<uint64_t> offsets;
  for (const std::string& r : reads) {
    // Taken before the text is appended, so it names the NUL in front of it. For "AC" and "G" the
    // offsets are 0 and 3, and the text block is NUL, AC, NUL, G, NUL.
    offsets.push_back(text.size() - 1);
    text += r;
    text.push_back('\0');
  }
  for (uint64_t o : offsets) putU64(out, o);
  return out + text;
}

// The hash part has no separators: its records can only be divided among the k-mers by the counts
// in the index, so both parts must follow the same entry order. One entry "ACG" with two
// occurrences gives 4 + 4 + 4 = 12 index bytes and 16 hash bytes.
HashPairBytes hashPairBytes(const std::vector<KmerEntry>& entries, int64_t header) {
  HashPairBytes out;
  putU32(out.index, header >= 0 ? static_cast<uint32_t>(header) : static_cast<uint32_t>(entries.size()));
  for (const KmerEntry& e : entries) {
    out.index += e.kmer;
    out.index.push_back('\0');
    putU32(out.index, e.countOverride >= 0 ? static_cast<uint32_t>(e.countOverride)
                                           : static_cast<uint32_t>(e.occurrences.size()));
    for (const KmerOccurrence& o : e.occurrences) {
      putU32(out.hash, o.readID);
      putU32(out.hash, o.pos);
    }
  }
  return out;
}

std::vector<KmerEntry> kmerTable(const std::vector<std::string>& reads, int k) {
  std::map<std::string, std::vector<KmerOccurrence>> byText;
  for (uint32_t id = 0; id < reads.size(); ++id) {
    const std::string& r = reads[id];
    // Adding k to p, rather than subtracting it from the size, avoids unsigned wraparound for
    // reads shorter than k. A k of 0 or less yields an empty table. For "ACGNACG" and k = 3,
    // positions 0 and 4 remain, both under ACG.
    for (size_t p = 0; k > 0 && p + static_cast<size_t>(k) <= r.size(); ++p) {
      std::string km = r.substr(p, static_cast<size_t>(k));
      if (km.find_first_not_of("ACGT") != std::string::npos) continue;
      byText[km].push_back(KmerOccurrence(id, static_cast<uint32_t>(p)));
    }
  }
  std::vector<KmerEntry> table;
  for (auto& [text, occ] : byText) table.push_back(KmerEntry{text, std::move(occ)});
  // The map is ordered by plain text comparison; the table has to follow Kmer_less instead.
  std::sort(table.begin(), table.end(), [](const KmerEntry& a, const KmerEntry& b) {
    return Kmer_less()(Kmer(a.kmer), Kmer(b.kmer));
  });
  return table;
}

std::string listFileBytes(const std::vector<ListRecord>& records) {
  std::string out;
  for (const ListRecord& r : records) {
    putU32(out, r.read);
    putU32(out, static_cast<uint32_t>(r.entries.size()));
    for (const ListEntry& e : r.entries) {
      putU32(out, e.neighbor);
      // One signed byte holds -128 to 127; a larger value wraps, so 200 would be read back as -56.
      // Such values need the wide layout.
      out.push_back(static_cast<char>(static_cast<int8_t>(e.offset)));
      out.push_back(static_cast<char>(static_cast<int8_t>(e.nerr)));
    }
  }
  return out;
}

namespace {
// Spelled out here rather than taken from the library, so that the tests
// check its encoding against their own.
const std::string kWideHeader("\xFF\xFF\xFF\xFFWIDE\x01\x00\x00\x00", 12);

// Low byte first: -2 is written as FE FF.
void putI16(std::string& out, int v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}
// Going through unsigned char keeps a low byte of 0x80 or more from spreading its sign over the
// high byte.
int loadI16(const char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(p[0]) |
                                                    static_cast<unsigned char>(p[1]) << 8));
}
}  // namespace

std::string wideListFileBytes(const std::vector<ListRecord>& records) {
  std::string out = kWideHeader;
  for (const ListRecord& r : records) {
    putU32(out, r.read);
    putU32(out, static_cast<uint32_t>(r.entries.size()));
    for (const ListEntry& e : r.entries) {
      putU32(out, e.neighbor);
      putI16(out, e.offset);
      putI16(out, e.nerr);
    }
  }
  return out;
}

// Compares only the 8-byte mark, not the version after it, so that parseListFile can reject a wide
// file with a cut or different header instead of reading it as a narrow one.
bool isWideList(const std::string& bytes) { return bytes.compare(0, 8, kWideHeader, 0, 8) == 0; }

std::vector<ListRecord> parseListFile(const std::string& bytes) {
  std::vector<ListRecord> records;
  const bool wide = isWideList(bytes);
  if (wide && bytes.compare(0, kWideHeader.size(), kWideHeader) != 0)
    throw std::runtime_error("wide list header cut or of another version");
  // A 4-byte neighbor, then two fields of 2 bytes each (wide) or 1 byte each (narrow).
  const size_t entrySize = wide ? 8 : 6;
  size_t p = wide ? kWideHeader.size() : 0;
  auto need = [&](size_t n) {
    if (p + n > bytes.size()) throw std::runtime_error("list file cut inside a record");
  };
  // Each load must be preceded by need(), which checks the bytes from p on. Empty input, or a wide
  // header alone, gives no records.
  while (p < bytes.size()) {
    need(8);
    ListRecord r;
    r.read = load_u32(bytes.data() + p);
    uint32_t n = load_u32(bytes.data() + p + 4);
    p += 8;
    // Checked for all n entries at once, before any is read, so a damaged count throws here.
    need(entrySize * n);
    for (uint32_t i = 0; i < n; ++i, p += entrySize)
      r.entries.push_back(wide ? ListEntry{load_u32(bytes.data() + p), loadI16(bytes.data() + p + 4),
                                           loadI16(bytes.data() + p + 6)}
                               : ListEntry{load_u32(bytes.data() + p), static_cast<int8_t>(bytes[p + 4]),
                                           static_cast<int8_t>(bytes[p + 5])});
    records.push_back(std::move(r));
  }
  return records;
}

std::string gzipBytes(const std::string& bytes) {
  z_stream zs{};
  // 15 + 16: a gzip wrapper around the deflate stream.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound depends on the parameters set by deflateInit2, so it has to come after it. The
  // room it gives lets a single deflate call finish.
  std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  // Released before the result is checked, so the throw below leaks nothing; total_out stays
  // readable in zs.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(zs.total_out);
  return out;
}

}  // namespace testing_support
