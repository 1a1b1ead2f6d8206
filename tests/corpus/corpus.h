// The corpus of malformed inputs: a small good data set in every input
// format of the suite, and the cases derived from it (cuts at every kind of
// structural boundary and one byte into it, counts that disagree with the
// data, offsets and ids outside what they point into, unsorted and repeated
// records, empty, missing, unreadable and folder inputs), each with what a
// program given it must do.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_support.h"

namespace corpus {

// The kinds of input file. List2 is a second, always good, list file, so
// that olapfuse really merges. Names is the names file readpack writes beside
// the read file (one read name a line), PackRecord its record of how it
// packed the reads (the read file's name + ".pack"). The good set has no
// record, as a read file made by hand has none: only its cases write one.
enum class Format { Fastx, Reads, Hash, Index, List, List2, Names, PackRecord };
const char* formatName(Format f);

// The good files every case starts from.
struct GoodSet {
  std::vector<std::string> names;   // read names
  std::vector<std::string> reads;   // read texts
  std::map<Format, std::string> files;  // Fastx is FASTQ; List2 the second list
  std::string fasta;                // the same reads as FASTA, lines of 10 bases
  std::vector<testing_support::KmerEntry> table;  // the k-mer table of `reads`
  int K = 12;
  std::string h = "10";
  std::string e = "0.2";
  uint32_t nEntries() const { return static_cast<uint32_t>(table.size()); }
  uint32_t nReads() const { return static_cast<uint32_t>(reads.size()); }
};
// scratch: a folder for the scan model, which makes the list files.
GoodSet makeGoodSet(const std::string& scratch);

// What a program given a case must do.
enum class Expect {
  Fail,   // exit 1, one line naming the case's file and the problem, no output
  Same,   // succeed with the outputs of the good files: the damage lies where
          // the program does not read, or means nothing to it
  Model,  // succeed with the outputs the program's model makes of these files:
          // the files are well-formed (the format cannot tell the damage) or
          // the program's documented behaviour accepts them
};
const char* expectName(Expect e);

struct Case {
  // Options: the good files with a malformed command line for one program.
  enum class Form { Bytes, Missing, Directory, Unreadable, Fifo, Endless, Options };
  std::string name;
  Format format;                    // the damaged input
  Form form = Form::Bytes;
  // Replacement contents, by format; `format` is among them for Form::Bytes.
  // A case may change a second file to keep the pair consistent, or add a
  // file the good set lacks (a pack record).
  std::map<Format, std::string> files;
  Expect expect = Expect::Fail;     // for programs not in `per`
  std::map<std::string, Expect> per;
  // For Fastx cases that readpack accepts: the reads it must pack.
  std::vector<std::pair<std::string, std::string>> fastxReads;
  std::string why;                  // for Same and Model: why it is not a failure
  // Form::Options: the program (its executable), the words put after its
  // good command line (a later word wins), and the first line it must
  // print after "PROGRAM: ".
  std::string program;
  std::vector<std::string> words;
  std::string message;

  Expect expectFor(const std::string& program) const {
    auto it = per.find(program);
    return it == per.end() ? expect : it->second;
  }
};

std::vector<Case> makeCases(const GoodSet& good);

// ---------------------------------------------------------------------------
// The programs and how the sweep runs them.

// Where a run finds its inputs and puts its outputs.
struct Paths {
  std::map<Format, std::string> in;
  std::string fpre;
  std::string fsuf = "x";
};

using Outputs = std::map<std::string, std::string>;  // final path -> bytes

// The model said the files are not acceptable (with why).
struct ModelRejects : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Program {
  std::string name;  // also the executable's, unless `binary` is given
  std::vector<Format> takes;
  std::function<std::vector<std::string>(const Paths&, const GoodSet&)> args;
  // Final paths of the outputs; kStdout for a program that writes its one
  // output to standard output.
  std::function<std::vector<std::string>(const Paths&)> outputs;
  // The outputs a successful run must write for these inputs; ModelRejects
  // when the program must refuse them. scratch: a folder of its own.
  std::function<Outputs(const Paths&, const GoodSet&, const Case*, const std::string& scratch)> model;
  // The input (by format) to name like the output in the "output over an
  // input" cases, and which output (by index in outputs()).
  Format aliasInput;
  size_t aliasOutput = 0;
  // Whether that output may be a named pipe or a device, written straight
  // through: any, only one that can seek (its first bytes are filled in
  // last: /dev/null, not a pipe), or none (the run reads it back). Others
  // are refused before any work.
  enum class Through { Any, Seekable, None };
  Through aliasThrough = Through::Any;
  // Whether an output named like an input is refused before any work
  // rather than replacing the input once the run is complete.
  bool refusesOutputOverInput = false;
  // The executable, when several entries run one program in different ways.
  std::string binary{};
  // Reports its steps: lines on standard error starting with "<binary>: "
  // may come before a failure's last line and with a success, and what a
  // success writes on standard output is a report, not an output.
  bool reportsSteps = false;

  const std::string& tool() const { return binary.empty() ? name : binary; }
  bool toStdout(const Paths& p) const { return outputs(p) == std::vector<std::string>{kStdout}; }
  static constexpr const char* kStdout = "-";
};

// Every program the sweep knows; a program whose binary is not built is
// skipped by the tests with a message.
const std::vector<Program>& programs();
const Program* findProgram(const std::string& name);

// The file name of each format inside a case's input folder.
std::string inputName(Format f);

// Writes a case's inputs (the good files, with the case's replacements)
// into folder `in`; returns the paths. Form::Unreadable leaves a file with
// mode 000; Form::Directory a folder; Form::Fifo a named pipe that no one
// writes to; Form::Endless a link to /dev/zero; Form::Missing nothing.
Paths writeInputs(const GoodSet& good, const Case* c, const std::string& in,
                  const std::string& fpre);

// How the sweep runs a program: two minutes at most (a hang is a fault, not
// a stuck test run) and a bound on its memory, so that a program that reads
// without end fails instead of exhausting the machine.
testing_support::RunOptions sweepRunOptions();

}  // namespace corpus
