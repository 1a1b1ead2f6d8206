/*
 * Takes the rare branches of the k-mer walk out of its loops: the notice of a huge k-mer, and two
 * refusals of a bad record, which throw a Failure naming the hash file and hash id.
 */
#include "scan/kmer_walk.h"

namespace {

// The entry's k-mer as printable text, for messages: bytes that are no
// printable characters become '?', and a long text is cut.
std::string kmerText(const HashMMAP& kmers, unsigned long long entry) {
  const MMAP& index = kmers.indexFile();
  std::string text;
  // The file's size bounds the text too, should no zero byte follow.
  for (unsigned long long at = entry; at < index.size() && index.bytes()[at] != 0; ++at) {
    // Tested before a byte is added: 64 characters come back whole, 65 as the first 64 and the
    // dots.
    if (text.size() == 64) return text + "...";
    const unsigned char c = index.bytes()[at];
    text += c >= 0x21 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  return text;
}

}  // namespace

void KmerWalk::hugeKmer(const HashMMAP& kmers, const KmerAt& kmer) {
  // The walk updates this count only now and then, but reports from within the pair loop need it
  // exact: 40 k-mers walked before, start 100 and hash id 130 give 70.
  kmersDone_ = kmersBefore_ + (kmer.hashId - walkStart_);
  if (listener_) listener_->hugeKmer(kmer.hashId, kmerText(kmers, kmer.entry), kmer.count);
}

void readNotInFile(const HashMMAP& kmers, const MMAPReads& reads, const unsigned char* record, uint32_t hashId) {
  throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " +
                std::to_string(load_u32(record)) + " (position " + std::to_string(load_u32(record + 4)) +
                ") is not in the read file " + reads.path() + " (" + std::to_string(reads.nRead) + " reads)");
}

void positionPastEnd(const HashMMAP& kmers, const MMAPReads& reads, uint32_t hashId, uint32_t id, uint32_t pos,
                     int32_t length) {
  throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " + std::to_string(id) +
                ": position " + std::to_string(pos) + " lies beyond the end of the read (" + std::to_string(length) +
                " bases in " + reads.path() + ")");
}
