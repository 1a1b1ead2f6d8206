// The command line: option words from the suite's table (so that the walk
// gets past the word) with arbitrary values, parsed as the core programs
// parse them, then checked against the parsing rules: a run either fails
// with an OptionError naming a word, or every value was a whole value of
// its word (the last value of a word wins, "-input" values keep their
// order) and a lone last word made it fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/options.h"
#include "scan/scan_run.h"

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
  bool parsed = false;
  Options opt;
  try {
    suiteOptionTable(opt).parse(argc, argv.data());
    parsed = true;
  } catch (const UnknownOption&) {
    check(false);  // every word is from the table
  } catch (const OptionError& err) {
    check(err.what()[0] == '-');  // the message starts with the word
  }
  if (!parsed) return 0;
  check(argc % 2 == 1);  // a word without a value fails

  // The same record, rebuilt the plain way.
  std::vector<char*> inputs;
  const char* read = nullptr;
  const char* K = nullptr;
  const char* e = nullptr;
  const char* st = nullptr;
  for (int i = 1; i < argc - 1; i += 2) {
    const char* w = argv[i];
    char* v = argv[i + 1];
    if (std::strcmp(w, "-input") == 0) inputs.push_back(v);
    if (std::strcmp(w, "-read") == 0) read = v;
    if (std::strcmp(w, "-K") == 0) K = v;
    if (std::strcmp(w, "-e") == 0) e = v;
    if (std::strcmp(w, "-st") == 0) st = v;
  }
  check(opt.inputFNames == inputs);
  check(opt.readFName == read);
  // Accepted numbers are all of their text, inside their range.
  auto wholeText = [](const char* v) {
    if (*v == '+' || *v == '-') ++v;
    if (!*v) return false;
    for (; *v; ++v)
      if (*v < '0' || *v > '9') return false;
    return true;
  };
  if (K) {
    check(wholeText(K) && std::strtoll(K, nullptr, 10) == opt.K && opt.K >= 1);
  } else {
    check(opt.K == 10);
  }
  if (e) {
    const float plain = static_cast<float>(std::strtod(e, nullptr));
    check(std::memcmp(&opt.e, &plain, sizeof plain) == 0 && opt.e >= 0 && opt.e <= 1);
  }
  if (st) check(wholeText(st) && *st != '-' && std::strtoull(st, nullptr, 10) == opt.read_st);

  // What the scans check first.
  try {
    requireScanOptions(opt);
    check(opt.inputFNames.size() >= 2 && opt.readFName && opt.fpre && opt.fsuf);
  } catch (const UsageError&) {
  }
  return 0;
}
