#include "fastx/read_pack.h"

#include <string>

#include "base/failure.h"
#include "fastx/fastx_reader.h"

namespace {
// Read ids are 32-bit everywhere else in the suite.
constexpr uint64_t kMaxReads = uint64_t{1} << 32;
}  // namespace

ReadPackCounts packReads(const std::vector<std::string>& inputs, bool revcomp, ReadFileWriter& reads,
                         NamesFileWriter& names) {
  ReadPackCounts counts;
  FastxRecord rec;
  NameRepeats repeats;
  for (const std::string& input : inputs) {
    FastxReader in(input);
    while (in.next(rec)) {
      if (reads.count() >= (revcomp ? kMaxReads / 2 : kMaxReads))
        throw Failure(in.label() + ": record " + std::to_string(in.records()) +
                      ": too many reads (read ids are 32-bit)");
      reads.add(rec.bases);
      if (rec.bases.size() > kLongestListedRead) ++counts.longReads;
      repeats.add(rec.name);
      names.add(rec.name);
    }
  }
  reads.write(revcomp);
  counts.repeated = repeats.count(names.write(revcomp ? 2 : 1));
  counts.reads = reads.count();
  counts.longest = reads.longest();
  return counts;
}

std::string readPackWarnings(const ReadPackCounts& counts) {
  std::string text;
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
