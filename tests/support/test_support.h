// Shared helpers for the tests: temporary folders and fixture files in the
// suite's formats.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kmers/kmer.h"

namespace testing_support {

// The message of the Failure that f throws; "" when it throws none.
std::string failureOf(const std::function<void()>& f);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

// Little-endian appenders for building binary fixtures by hand.
void putU32(std::string& out, uint32_t v);
void putU64(std::string& out, uint64_t v);

// The read file for these texts: count, offset table, then a spare byte and
// each text with its NUL (each offset points at the byte before the text).
std::string readFileBytes(const std::vector<std::string>& reads);

// One index entry with its records, for writing a k-mer hash file pair.
struct KmerEntry {
  std::string kmer;
  std::vector<KmerOccurrence> occurrences;
  // When set, the count written to the index instead of occurrences.size().
  int64_t countOverride = -1;
};
struct HashPairBytes {
  std::string hash;
  std::string index;
};
// Entries are written in the order given; the header holds header when it is
// not negative, else the number of entries.
HashPairBytes hashPairBytes(const std::vector<KmerEntry>& entries, int64_t header = -1);

// Every k-mer of length k of every read (k-mers with a byte other than
// A, C, G, T left out), sorted by Kmer_less, occurrences in (read, position)
// order: a slow, plain k-mer table for tests.
std::vector<KmerEntry> kmerTable(const std::vector<std::string>& reads, int k);

// A neighbor list record, for building list files by hand.
struct ListEntry {
  uint32_t neighbor;
  int offset;
  int nerr;
};
struct ListRecord {
  uint32_t read;
  std::vector<ListEntry> entries;
};
std::string listFileBytes(const std::vector<ListRecord>& records);
// The same records in the wide layout: the 12-byte file header, then
// entries with 16-bit offsets and mismatch counts.
std::string wideListFileBytes(const std::vector<ListRecord>& records);
// Whether bytes start as a wide list does.
bool isWideList(const std::string& bytes);
// Either layout, told by the first bytes.
std::vector<ListRecord> parseListFile(const std::string& bytes);

// bytes as one gzip member (what gzip would write for a file of them).
std::string gzipBytes(const std::string& bytes);

}  // namespace testing_support
