/*
 * Fills an Options record from argv by looking each word up in a table that pairs it with a small
 * setter function. The constructor walks the words two at a time and hands the value to the
 * matching setter, which stores the pointer or converts it through optionInt or optionFloat.
 * Fields whose word is absent keep the defaults of their declaration.
 */
#include "options.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int optionInt(const char* value) {
  // atoi reads a long and keeps its low 32 bits; strtoll gives the same long
  // without atoi's undefined behaviour on overflow (it saturates like strtol).
  long long v = std::strtoll(value, nullptr, 10);
  // Keeps the low 32 bits: "4294967297" gives 1, and a value saturated at the largest long long
  // gives -1.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Reads in double precision first, then rounds once to float.
float optionFloat(const char* value) {
  return static_cast<float>(std::strtod(value, nullptr));
}

namespace {

using Setter = void (*)(Options&, char*);

struct OptionWord {
  const char* word;
  Setter set;
};

// The unsigned fields go through optionInt too: "3000000000" becomes a negative int, and the cast
// back to unsigned restores 3000000000. A new option needs a line here and a field in Options.
const OptionWord kWords[] = {
    {"-read", [](Options& o, char* v) { o.readFName = v; }},
    {"-input", [](Options& o, char* v) { o.inputFNames.push_back(v); }},
    {"-confMat", [](Options& o, char* v) { o.confMatFName = v; }},
    {"-K", [](Options& o, char* v) { o.K = optionInt(v); }},
    {"-h", [](Options& o, char* v) { o.h = optionInt(v); }},
    {"-e", [](Options& o, char* v) { o.e = optionFloat(v); }},
    {"-nhash", [](Options& o, char* v) { o.nhash = static_cast<unsigned>(optionInt(v)); }},
    {"-ihash_st", [](Options& o, char* v) { o.ihash_st = static_cast<unsigned>(optionInt(v)); }},
    {"-ihash_ed", [](Options& o, char* v) { o.ihash_ed = static_cast<unsigned>(optionInt(v)); }},
    {"-blocksize", [](Options& o, char* v) { o.blocksize = optionInt(v); }},
    {"-max_cov", [](Options& o, char* v) { o.max_cov = optionInt(v); }},
    {"-min_cov", [](Options& o, char* v) { o.min_cov = optionInt(v); }},
    {"-cov", [](Options& o, char* v) { o.cov = optionInt(v); }},
    {"-st", [](Options& o, char* v) { o.read_st = static_cast<unsigned>(optionInt(v)); }},
    {"-ed", [](Options& o, char* v) { o.read_ed = static_cast<unsigned>(optionInt(v)); }},
    {"-st2", [](Options& o, char* v) { o.read_st2 = static_cast<unsigned>(optionInt(v)); }},
    {"-ed2", [](Options& o, char* v) { o.read_ed2 = static_cast<unsigned>(optionInt(v)); }},
    {"-fpre", [](Options& o, char* v) { o.fpre = v; }},
    {"-fsuf", [](Options& o, char* v) { o.fsuf = v; }},
    {"-save_stats", [](Options& o, char* v) { o.save_stats = optionInt(v) != 0; }},
    {"-h_rate", [](Options& o, char* v) { o.h_rate = optionFloat(v); }},
    {"-progress", [](Options& o, char* v) { o.progress = optionInt(v); }},
    {"-unstored", [](Options& o, char* v) { o.unstored = v; }},
};

}  // namespace

Options::Options(int argc, char** argv) {
  if (argc <= 2) return;
  // Pairs are purely positional: a lone last word has no value and is dropped.
  for (int i = 1; i < argc - 1; i += 2) {
    const OptionWord* match = nullptr;
    // Words must match in full and in case, so "-st" never selects "-st2".
    for (const OptionWord& w : kWords) {
      if (std::strcmp(w.word, argv[i]) == 0) {
        match = &w;
        break;
      }
    }
    if (!match) {
      std::fprintf(stderr, "Unrecognized option: %s\n", argv[i]);
      std::fflush(stderr);
      std::exit(1);
    }
    // Setters run in argv order, so a repeated word overwrites its earlier value, except -input,
    // which appends.
    match->set(*this, argv[i + 1]);
  }
}
