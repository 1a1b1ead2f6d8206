/*
 * Streams the reads of all inputs into a read file and a names file and decides whether they are
 * mates. packReads takes each record once: its bases, its name and, while pairing is still
 * possible, its FASTQ copy are handed on in the same pass. MateWatch can only rule pairing out
 * early; findMates gives the answer once all names are in. That answer has to come before the
 * names are written, because it settles which names go out. readPackWarnings only turns the
 * resulting counts into text.
 */
#include "fastx/read_pack.h"

#include <string>

#include "base/failure.h"
#include "fastx/fastx_reader.h"

namespace {
// Read ids are 32-bit everywhere else in the suite.
constexpr uint64_t kMaxReads = uint64_t{1} << 32;
}  // namespace

namespace {

const char kMatesAre[] =
    "two inputs of equal read counts whose names match record by record (X and X, or X/1 and X/2), or one "
    "input whose records 2i and 2i + 1 match so";

// Whether the reads so far may still be mates, record by record, so that
// the reads kept for their FASTQ are dropped as soon as they cannot be.
// Whether two inputs are mates takes all the first one's names: that is
// looked at once both are read.
class MateWatch {
 public:
  // Any other number of inputs cannot be mates; packReads passes 0 to switch the watch off when
  // mates are not wanted.
  explicit MateWatch(size_t inputs) : inputs_(inputs), possible_(inputs == 1 || inputs == 2) {}
  bool possible() const { return possible_; }
  // inInput counts the reads of this input before this one, so it is 0 for the first. With one
  // input, record 2i is held and 2i + 1 compared with it. With two, only a surplus in the second
  // is noticed: after 3 reads in the first, the second's read with inInput 3 ends it. A shorter
  // second input or an odd last read passes here and is left to findMates.
  void read(size_t input, uint64_t inInput, const std::string& name, uint64_t firstInputReads) {
    if (!possible_) return;
    if (inputs_ == 1) {
      if (inInput % 2 == 0)
        previous_ = name;
      else if (!namesAreMates(previous_, name))
        possible_ = false;
    } else if (input == 1 && inInput >= firstInputReads) {
      possible_ = false;  // the second input has more reads than the first
    }
  }

 private:
  size_t inputs_;
  bool possible_;
  std::string previous_;
};

// The names of the names file, one a line, once: the hashes of the names
// as they came no longer hold when mates were renamed.
NameRepeats::Result repeatsOf(std::string_view names) {
  NameRepeats repeats;
  // The last name may lack its line end; a text that does end in one gives no extra empty name,
  // since at then equals the size.
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\n', at);
    if (end == std::string_view::npos) end = names.size();
    repeats.add(names.substr(at, end - at));
    at = end + 1;
  }
  return repeats.count(names);
}

}  // namespace

ReadPackCounts packReads(const std::vector<std::string>& inputs, bool revcomp, ReadFileWriter& reads,
                         NamesFileWriter& names, const MatePacking& mates) {
  ReadPackCounts counts;
  counts.inputs = inputs.size();
  FastxRecord rec;
  NameRepeats repeats;
  std::vector<uint64_t> perInput;
  MateWatch watch(mates.mates == 0 ? 0 : inputs.size());
  FastqCopy* fastq = mates.fastq;
  if (fastq && !watch.possible()) fastq->drop();
  for (const std::string& input : inputs) {
    FastxReader in(input);
    perInput.push_back(0);
    while (in.next(rec)) {
      // Tested before the read is added, so exactly the limit still fits: 2^32 reads, or 2^31 with
      // revcomp, as the complements take ids too.
      if (reads.count() >= (revcomp ? kMaxReads / 2 : kMaxReads))
        throw Failure(in.label() + ": record " + std::to_string(in.records()) +
                      ": too many reads (read ids are 32-bit)");
      reads.add(rec.bases);
      if (rec.bases.size() > kLongestListedRead) ++counts.longReads;
      repeats.add(rec.name);
      names.add(rec.name);
      watch.read(perInput.size() - 1, perInput.back(), rec.name, perInput[0]);
      if (fastq && fastq->kept()) {
        if (watch.possible())
          fastq->add(rec.bases, rec.quality);
        else
          fastq->drop();
      }
      // Raised only after watch.read, which needs this read's index counted from 0.
      ++perInput.back();
    }
  }
  reads.write(revcomp);
  counts.reads = reads.count();
  counts.longest = reads.longest();
  const int copies = revcomp ? 2 : 1;
  // Stays None when the watch has ruled mates out, which spares a pass over all the names.
  if (watch.possible()) counts.mates = findMates(names.text(), perInput);
  if (mates.mates == 1 && counts.mates == MateLayout::None)
    throw Failure(std::string("-mates 1: the reads are no mates: mates are ") + kMatesAre);
  // The names go out as they came, so the hashes collected while reading still hold; the FASTQ
  // stays unwritten.
  if (counts.mates == MateLayout::None) {
    counts.repeated = repeats.count(names.write(copies));
    return counts;
  }
  const std::string_view renamed = names.write(copies, counts.mates);
  // Both layouts pair every read, so the count is even: two inputs of 5 reads give 10 reads and 5
  // pairs.
  counts.matePairs = counts.reads / 2;
  counts.renamedPairs = names.renamedPairs();
  counts.repeated = repeatsOf(renamed);
  if (fastq && fastq->kept()) {
    if (fastq->hasQualities()) {
      fastq->write(renamed);
      counts.fastqWritten = true;
    } else {
      counts.fastqWithoutQualities = true;
    }
  }
  return counts;
}

std::string readPackWarnings(const ReadPackCounts& counts) {
  std::string text;
  // With Halves the distance between mates equals the number of pairs: of 5 pairs, read 0 goes
  // with read 5.
  if (counts.mates != MateLayout::None)
    text += "readpack: note: the reads are " + std::to_string(counts.matePairs) + " pairs of mates (" +
            (counts.mates == MateLayout::Halves ? std::string("one in each input, read i with read ") +
                                                      std::to_string(counts.matePairs) + " + i"
                                                : std::string("one input interleaved, read 2i with 2i + 1")) +
            "); " + std::to_string(counts.renamedPairs) +
            " pairs named alike up to the first space are NAME/1 and NAME/2 in the names file" +
            (counts.fastqWritten ? ", and so in the FASTQ of the reads"
             : counts.fastqWithoutQualities ? " (no FASTQ of the reads: FASTA records have no qualities)"
                                            : "") +
            "\n";
  if (counts.repeated.repeats > 0)
    text += "readpack: warning: " + std::to_string(counts.repeated.repeats) +
            (counts.repeated.repeats == 1 ? " read has" : " reads have") +
            " a name that an earlier read already has (the first is \"" + counts.repeated.first +
            "\"): a name is the header up to its first space or tab, so mates named \"@X 1:N:0\" and "
            "\"@X 2:N:0\" both become \"X\"; the names file and the PAF of olapdump then name different "
            "reads alike (read ids tell them apart)\n";
  if (counts.longReads > 0)
    text += "readpack: warning: " + std::to_string(counts.longReads) + " of " + std::to_string(counts.reads) +
            " reads are longer than " + std::to_string(kLongestListedRead) + " bases (up to " +
            std::to_string(counts.longest) +
            "); classic neighbor lists record offsets of at most 127 bases: olaprun and the workflow write "
            "wide lists for such reads, olapscan and olaptune with -wide 1 (without it, overlaps at larger "
            "offsets are not recorded)\n";
  return text;
}
