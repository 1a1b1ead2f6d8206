// packreads: writes the packed file of a read file, which the cluster
// road's jobs read instead of it.
#include <string>

#include "cli/program_main.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "reads/mmap_reads.h"
#include "reads/packed_file.h"
#include "reads/packed_reads.h"
#include "reads/read_digest.h"

namespace {

const char kUsageHead[] =
    "usage: packreads -read READS [-o FILE] [-threads N]\n"
    "\n"
    "Packs every read of READS two bits a base (a read with other bytes than\n"
    "A, C, G and T keeps its bytes) and writes them to FILE, by default\n"
    "READS.packed, with the read file's digest. kmercount, countplan and\n"
    "olappair given it with -packed read it instead of READS: a quarter to a\n"
    "third of its bytes (reads of 150 to 100 bases), and none of its texts.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "READS is read twice: once for its digest, once to pack it. Memory: the\n"
    "reads packed, about the size of FILE.\n";

// Null in read or out means that the word was not given: read is then refused, while out gets a
// default name.
struct PackSettings {
  char* read = nullptr;
  char* out = nullptr;
  unsigned threads = 1;
};

// Binds the words to the fields of s by address, so parsing the command line fills s directly.
OptionTable optionTable(PackSettings& s) {
  OptionTable t;
  t.text("-read", &s.read).shows("READS", "the read file (readpack)");
  t.text("-o", &s.out).shows("FILE", "the packed file written (default READS.packed)");
  t.whole("-threads", &s.threads, 1, 1024).shows("N", "threads");
  return t;
}

// Goes over the read file twice, for the digest and for the packing, and writes nothing until both
// are done.
int packreads(int argc, char** argv) {
  PackSettings s;
  parseWords(s, optionTable, argc, argv);
  requireGiven(s.read, "-read (the read file)");
  // The default name is derived from the path given with -read, so the packed file lands beside
  // the read file.
  const std::string out = s.out ? std::string(s.out) : packedFilePath(s.read);
  const MMAPReads reads(s.read);
  const uint64_t digest = readFileDigest(reads, s.threads);
  // The digest has passed over all the bytes by now; they are released before the packing reads
  // them again.
  reads.release(0, reads.size());
  const PackedReads packed(reads, s.threads);
  // The size and digest stored here are those of the read file, not of the packed one.
  writePackedFile(out, packed, s.read, reads.size(), digest, s.threads);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("packreads", usage.c_str(), argc, argv, packreads);
}
