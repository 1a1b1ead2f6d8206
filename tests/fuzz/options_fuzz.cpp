// The command line: option words from the suite's table (an unknown word
// ends the process by design, so words are drawn from the table) with
// arbitrary values, parsed as every program parses them, then checked
// against the parsing rules: the last value of a word wins, "-input" values
// keep their order, a lone last word is dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "failure.h"
#include "neighbor_scan.h"
#include "options.h"

namespace {

const char* const kWords[] = {"-read", "-input", "-confMat", "-K", "-h", "-e", "-nhash",
                              "-ihash_st", "-ihash_ed", "-blocksize", "-max_cov", "-min_cov",
                              "-cov", "-st", "-ed", "-st2", "-ed2", "-fpre", "-fsuf",
                              "-save_stats", "-h_rate"};
constexpr size_t kNWords = sizeof kWords / sizeof kWords[0];

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Tokens are separated by NUL bytes; a token in a word position picks a
  // word by its first byte.
  std::vector<std::string> tokens;
  std::string cur;
  for (size_t i = 0; i < size && tokens.size() < 64; ++i) {
    if (data[i] == 0) {
      tokens.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  if (tokens.size() < 64) tokens.push_back(cur);

  std::vector<std::string> args{"fuzz"};
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i % 2 == 0)
      args.push_back(kWords[(tokens[i].empty() ? 0 : static_cast<unsigned char>(tokens[i][0])) % kNWords]);
    else
      args.push_back(tokens[i]);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  Options opt(argc, argv.data());

  // The same record, rebuilt the plain way.
  std::vector<char*> inputs;
  const char* read = nullptr;
  int K = 10;
  float e = 0.3f;
  unsigned st = 0;
  if (argc > 2) {
    for (int i = 1; i < argc - 1; i += 2) {
      const char* w = argv[i];
      char* v = argv[i + 1];
      if (std::strcmp(w, "-input") == 0) inputs.push_back(v);
      if (std::strcmp(w, "-read") == 0) read = v;
      if (std::strcmp(w, "-K") == 0) K = optionInt(v);
      if (std::strcmp(w, "-e") == 0) e = optionFloat(v);
      if (std::strcmp(w, "-st") == 0) st = static_cast<unsigned>(optionInt(v));
    }
  }
  check(opt.inputFNames == inputs);
  check(opt.readFName == read);
  check(opt.K == K);
  check(std::memcmp(&opt.e, &e, sizeof e) == 0);
  check(opt.read_st == st);

  // What the scans check first.
  try {
    requireScanOptions(opt);
    check(opt.inputFNames.size() >= 2 && opt.readFName && opt.fpre && opt.fsuf);
  } catch (const UsageError&) {
  }
  return 0;
}
