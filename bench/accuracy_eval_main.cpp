// accuracy_eval: scores reported overlaps against the true places of
// simulated reads (see accuracy_eval.h); bench/accuracy.sh runs it.
//
//   accuracy_eval -header
//   accuracy_eval -sam ART.sam -label READS -truth
//   accuracy_eval -sam ART.sam -label READS -tool NAME (-paf FILE | -asqg FILE)
//                 [-reads FASTQ]
//
// -header prints the table's header; -truth one line of what the truth holds;
// otherwise one table row for the PAF or ASQG (plain text; give a gzip file
// as <(zcat FILE)). With -reads (the reads' FASTQ), every PAF line's NM:i is
// checked against the mismatches of the gapless alignment its coordinates
// give, recomputed from the reads.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "accuracy_eval.h"

namespace {

int usage() {
  std::fputs(
      "Usage: accuracy_eval -header\n"
      "       accuracy_eval -sam ART.sam -label READS -truth\n"
      "       accuracy_eval -sam ART.sam -label READS -tool NAME (-paf FILE | -asqg FILE) [-reads FASTQ]\n",
      stderr);
  return 1;
}

std::ifstream open(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open");
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sam, label, tool, paf, asqg, reads;
  bool header = false, truthOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "-header") header = true;
    else if (a == "-truth") truthOnly = true;
    else if (a == "-sam") ok = value(sam);
    else if (a == "-label") ok = value(label);
    else if (a == "-tool") ok = value(tool);
    else if (a == "-paf") ok = value(paf);
    else if (a == "-asqg") ok = value(asqg);
    else if (a == "-reads") ok = value(reads);
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "accuracy_eval: bad option %s\n", a.c_str());
      return usage();
    }
  }
  try {
    if (header) {
      std::fputs(accuracy::tableHeader().c_str(), stdout);
      return 0;
    }
    if (sam.empty() || label.empty()) return usage();
    if (!truthOnly && (tool.empty() || paf.empty() == asqg.empty())) return usage();
    // Each input's errors name it.
    auto inFile = [](const std::string& name, auto&& read) {
      try {
        std::ifstream in = open(name);
        return read(in);
      } catch (const std::exception& e) {
        throw std::runtime_error(name + ": " + e.what());
      }
    };
    const accuracy::Truth truth = inFile(sam, [](std::istream& in) { return accuracy::Truth::fromSam(in); });
    if (truthOnly) {
      std::fputs(accuracy::truthLine(label, truth, accuracy::countTruePairs(truth)).c_str(), stdout);
      return 0;
    }
    accuracy::ReadSeqs seqs;
    if (!reads.empty())
      seqs = inFile(reads, [&](std::istream& in) { return accuracy::ReadSeqs::fromFastx(in, truth); });
    accuracy::Scorer scorer(truth, reads.empty() ? nullptr : &seqs);
    const std::string& overlaps = paf.empty() ? asqg : paf;
    inFile(overlaps, [&](std::istream& in) {
      scorer.addStream(in, !asqg.empty());
      return 0;
    });
    const accuracy::Score s = scorer.finish();
    std::fputs(accuracy::tableRow(label, tool, s, !reads.empty()).c_str(), stdout);
    if (s.selfLines)
      std::fprintf(stderr, "accuracy_eval: %s: %llu lines of a read against itself left out\n", tool.c_str(),
                   static_cast<unsigned long long>(s.selfLines));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "accuracy_eval: %s\n", e.what());
    return 1;
  }
  return 0;
}
