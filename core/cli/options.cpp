#include "cli/options.h"

#include <cstdint>

namespace {

// The words no program reads. Every program of the suite takes the whole
// table, so that one set of words can be handed to any of them: a script may
// pass a word only another program reads, and these belong to that shared
// command line. They are accepted, their values checked, and ignored.
void addIgnoredWords(OptionTable& t, Options& o) {
  t.text("-confMat", &o.confMatFName);
  t.whole("-nhash", &o.nhash, 0, UINT32_MAX);
  t.whole("-blocksize", &o.blocksize, INT32_MIN, INT32_MAX);
  t.whole("-min_cov", &o.min_cov, INT32_MIN, INT32_MAX);
  t.whole("-cov", &o.cov, INT32_MIN, INT32_MAX);
  t.flag("-save_stats", &o.save_stats);
  // Any number a 32-bit float holds.
  t.decimal("-h_rate", &o.h_rate, -3.4e38, 3.4e38);
  // The second read range selects no reads and no pairs: olapscan only
  // lists it and requires -st <= -st2 and -ed <= -ed2.
  t.whole("-st2", &o.read_st2, 0, UINT32_MAX);
  t.whole("-ed2", &o.read_ed2, 0, UINT32_MAX);
}

}  // namespace

OptionTable suiteOptionTable(Options& o) {
  OptionTable t;
  t.text("-read", &o.readFName);
  t.texts("-input", &o.inputFNames);
  t.whole("-K", &o.K, 1, INT32_MAX);
  t.whole("-h", &o.h, 1, INT32_MAX);
  t.decimal("-e", &o.e, 0, 1);
  t.whole("-ihash_st", &o.ihash_st, 0, UINT32_MAX);
  t.whole("-ihash_ed", &o.ihash_ed, 0, UINT32_MAX);
  // Any bound is a bound; 0 or less turns the coverage filter off.
  t.whole("-max_cov", &o.max_cov, INT32_MIN, INT32_MAX);
  t.whole("-st", &o.read_st, 0, UINT32_MAX);
  t.whole("-ed", &o.read_ed, 0, UINT32_MAX);
  t.text("-fpre", &o.fpre);
  t.text("-fsuf", &o.fsuf);
  addIgnoredWords(t, o);
  return t;
}

std::vector<std::string> ignoredSuiteWords() {
  Options o;
  OptionTable t;
  addIgnoredWords(t, o);
  return t.words();
}

void addScanOnlyOptions(OptionTable& table, Options& o) {
  table.whole("-progress", &o.progress, 0, UINT32_MAX);
  table.text("-unstored", &o.unstoredFName);
  table.whole("-wide", &o.wide, 0, 1);
}

Options::Options(int argc, char** argv) { suiteOptionTable(*this).parse(argc, argv); }
