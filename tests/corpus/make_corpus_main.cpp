// make_corpus DIR: writes the good files to DIR/good and every malformed
// case to DIR/NNN (the inputs of one run, named as the sweep names them),
// with DIR/cases.tsv telling what each case is and what each program must do.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "corpus.h"
#include "test_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0755);
  testing_support::TempDir scratch;
  const corpus::GoodSet good = corpus::makeGoodSet(scratch.path());
  const std::vector<corpus::Case> cases = corpus::makeCases(good);

  corpus::writeInputs(good, nullptr, dir + "/good", "");
  std::ofstream tsv(dir + "/cases.tsv");
  tsv << "case\tinput\texpect\tname\twhy\n";
  int i = 0;
  for (const corpus::Case& c : cases) {
    char id[16];
    std::snprintf(id, sizeof id, "%03d", i++);
    corpus::writeInputs(good, &c, dir + "/" + id, "");
    std::string expect = corpus::expectName(c.expect);
    for (const auto& [program, e] : c.per) expect += std::string(", ") + program + ": " + corpus::expectName(e);
    if (c.form == corpus::Case::Form::Options) {
      // The good files, and the words to put after the program's good
      // command line, one a line.
      std::ofstream words(dir + "/" + id + "/words.txt");
      for (const std::string& w : c.words) words << w << '\n';
      tsv << id << "\tcommand line of " << c.program << '\t' << expect << '\t' << c.name << '\t'
          << c.program << ": " << c.message << '\n';
      continue;
    }
    tsv << id << '\t' << corpus::inputName(c.format) << '\t' << expect << '\t' << c.name << '\t' << c.why << '\n';
  }
  if (!tsv) {
    std::fprintf(stderr, "make_corpus: cannot write %s/cases.tsv\n", dir.c_str());
    return 1;
  }
  std::printf("%d cases in %s\n", i, dir.c_str());
  return 0;
}
