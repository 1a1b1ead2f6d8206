// Every program on every malformed input it can take, every output folder it
// cannot write to, and a full device: each run must end by itself, without a
// signal or a sanitizer report, leave its inputs as they were, and either
// fail with one line naming the file and the problem and nothing under its
// output names, or succeed with exactly the outputs the good files (or the
// program's model, where the damage is one the format cannot tell) give.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "pipe_reader.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using corpus::Case;
using corpus::Expect;
using corpus::Format;
using corpus::Outputs;
using corpus::Paths;
using corpus::Program;

struct Corpus {
  ts::TempDir scratch;
  corpus::GoodSet good;
  std::vector<Case> cases;
  Corpus() : good(corpus::makeGoodSet(scratch.path())), cases(corpus::makeCases(good)) {}
};

const Corpus& theCorpus() {
  static const Corpus* c = new Corpus();
  return *c;
}

std::vector<std::string> programNames() {
  std::vector<std::string> names;
  for (const Program& p : corpus::programs()) names.push_back(p.name);
  return names;
}

bool built(const std::string& name) { return ::access(ts::toolPath(name).c_str(), X_OK) == 0; }

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find('\n', p);
    if (e == std::string::npos) e = s.size();
    out.push_back(s.substr(p, e - p));
    p = e + 1;
  }
  return out;
}

// A folder under the system's temporary folder that another user may enter.
struct CaseDir {
  ts::TempDir dir;
  std::string in = dir.file("in");
  std::string out = dir.file("out");
  CaseDir() {
    ::chmod(dir.path().c_str(), 0755);
    ::mkdir(in.c_str(), 0755);
    ::mkdir(out.c_str(), 0777);
    ::chmod(out.c_str(), 0777);
  }
};

// What a folder holds, file by file; folders and unreadable files by kind.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> s;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {  // not followed: /dev/zero never ends
      s[name] = "<link to " + fs::read_symlink(e.path()).string() + ">";
      continue;
    }
    if (e.is_directory() || e.is_fifo()) {
      s[name] = e.is_fifo() ? "<named pipe>" : "<folder>";
      continue;
    }
    FILE* f = std::fopen(e.path().c_str(), "rb");
    if (!f) {
      s[name] = "<unreadable>";
      continue;
    }
    std::fclose(f);
    s[name] = ts::readBytes(e.path().string());
  }
  return s;
}

std::string describe(const ts::RunResult& r) {
  return "status " + std::to_string(r.status) + ", signal " + std::to_string(r.signal) +
         (r.timedOut ? ", timed out" : "") + "\nstdout: " + r.out + "\nstderr: " + r.err;
}

// No hang, no signal, no sanitizer report: whatever the outcome.
void expectOrderlyEnd(const ts::RunResult& r) {
  EXPECT_FALSE(r.timedOut) << describe(r);
  EXPECT_EQ(r.signal, 0) << describe(r);
  EXPECT_FALSE(r.couldNotStart) << describe(r);
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
    EXPECT_EQ(r.err.find(report), std::string::npos) << describe(r);
}

// The mapped file's report of a read past its end, one of its three lines.
bool isBoundsReport(const std::string& line) {
  auto number = [&](const std::string& head) {
    return line.rfind(head, 0) == 0 && line.size() > head.size() &&
           line.find_first_not_of("0123456789", head.size()) == std::string::npos;
  };
  return line == "Out of MMAP bounds." || number("pos: ") || number("flen: ");
}

// The k-mer file reader's own line on standard output after such a report.
bool isWalkReport(const std::string& line) {
  for (const char* w : {"getOccur() out of bounds.", "operator++() out of bounds.",
                        "ConstReadIterator: getPos() out of bounds.", "getKmer() out of bounds."})
    if (line == w) return true;
  return false;
}

// Exit status 1 and one line naming `named` last on standard error. Only the
// mapped-file report (three lines of its own) may come before it, or the
// program's own lines when it reports its steps, and only the k-mer file
// reader's line may be on standard output.
void expectFailure(const ts::RunResult& r, const Program& program, const std::string& named,
                   bool toStdout = false) {
  const std::string prefix = program.tool() + ": ";
  EXPECT_EQ(r.status, 1) << describe(r);
  const std::vector<std::string> err = lines(r.err);
  ASSERT_FALSE(err.empty()) << describe(r);
  EXPECT_EQ(err.back().rfind(prefix, 0), 0u) << describe(r);
  EXPECT_NE(err.back().find(named), std::string::npos) << "the last line does not name " << named << "\n"
                                                       << describe(r);
  for (size_t i = 0; i + 1 < err.size(); ++i)
    EXPECT_TRUE(isBoundsReport(err[i]) || (program.reportsSteps && err[i].rfind(prefix, 0) == 0))
        << "extra line: " << err[i] << "\n" << describe(r);
  // A program writing to standard output cannot take back what it wrote;
  // its exit status tells.
  if (toStdout) return;
  for (const std::string& line : lines(r.out))
    EXPECT_TRUE(isWalkReport(line)) << "unexpected output: " << line << "\n" << describe(r);
}

// Exit status 0 with exactly the expected outputs in `folder` (besides the
// `keep` entries already there), so no work folder or temporary left.
// Standard error may only hold warnings naming `warned`, and the program's
// own report of its steps.
void expectSuccess(const ts::RunResult& r, const Program& program, const Outputs& expected,
                   const std::string& folder, const std::vector<std::string>& keep, const std::string& warned) {
  EXPECT_EQ(r.status, 0) << describe(r);
  auto stdoutOutput = expected.find(Program::kStdout);
  if (!program.reportsSteps) {
    EXPECT_EQ(r.out, stdoutOutput == expected.end() ? "" : stdoutOutput->second);
  }
  for (const std::string& line : lines(r.err))
    EXPECT_TRUE((!warned.empty() && line.find("warning") != std::string::npos &&
                 line.find(warned) != std::string::npos) ||
                (program.reportsSteps && line.rfind(program.tool() + ": ", 0) == 0 &&
                 line.find("warning") == std::string::npos))
        << "unexpected message: " << line;
  std::vector<std::string> names = keep;
  for (const auto& [path, bytes] : expected) {
    if (path == Program::kStdout) continue;
    names.push_back(fs::path(path).filename().string());
    if (!ts::fileExists(path)) {
      ADD_FAILURE() << path << " was not written\n" << describe(r);
      continue;
    }
    EXPECT_EQ(ts::readBytes(path), bytes) << path << " differs from what it must hold";
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(ts::folderEntries(folder), names) << "outputs under other names, or temporaries left";
}

std::string failureSummary(const std::string& program, size_t tried, const std::vector<std::string>& skipped) {
  std::string s = program + ": " + std::to_string(tried) + " cases tried";
  for (const std::string& k : skipped) s += "; skipped: " + k;
  return s;
}

// The unprivileged user to run as when permissions must bite and we are
// root, or -1 with why not.
int runAsWhom(const std::string& program, std::string& whyNot) {
  if (::geteuid() != 0) return -1;  // permissions bite already
  const int nobody = ts::unprivilegedId();
  if (nobody < 0) {
    whyNot = "running as root and there is no unprivileged user to run as";
    return -1;
  }
  ts::RunOptions o = corpus::sweepRunOptions();
  o.uid = o.gid = nobody;
  if (ts::runProcess(ts::toolPath(program), {"--help"}, o).couldNotStart) {
    whyNot = "running as root and " + ts::toolPath(program) + " cannot be started as user " +
             std::to_string(nobody) + " (a folder on its path is closed to other users)";
    return -1;
  }
  return nobody;
}

class Sweep : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    program = corpus::findProgram(GetParam());
    if (!built(program->tool())) GTEST_SKIP() << ts::toolPath(program->tool()) << " is not built";
  }

  // The program on the good files: it must succeed, and its outputs are the
  // reference of the cases that must not change them.
  std::vector<std::string> reference() {
    const Corpus& k = theCorpus();
    CaseDir d;
    Paths p = corpus::writeInputs(k.good, nullptr, d.in, d.out + "/");
    ts::RunResult r = ts::runProcess(ts::toolPath(program->tool()), program->args(p, k.good), corpus::sweepRunOptions());
    expectOrderlyEnd(r);
    ts::TempDir scratch;
    const Outputs model = program->model(p, k.good, nullptr, scratch.path());
    expectSuccess(r, *program, model, d.out, {}, "");
    std::vector<std::string> ref;
    for (const std::string& path : program->outputs(p))
      ref.push_back(path == Program::kStdout ? r.out : ts::fileExists(path) ? ts::readBytes(path) : "<missing>");
    return ref;
  }

  Outputs expected(const Case* c, Expect e, const Paths& p, const std::vector<std::string>& ref) {
    Outputs out;
    if (e == Expect::Same) {
      const std::vector<std::string> paths = program->outputs(p);
      for (size_t i = 0; i < paths.size(); ++i) out[paths[i]] = ref[i];
      return out;
    }
    ts::TempDir scratch;
    try {
      return program->model(p, theCorpus().good, c, scratch.path());
    } catch (const corpus::ModelRejects& err) {
      ADD_FAILURE() << "the model refuses a case the program must accept: " << err.what();
      return out;
    }
  }

  const Program* program = nullptr;
};

bool takes(const Program& p, Format f) {
  return std::find(p.takes.begin(), p.takes.end(), f) != p.takes.end();
}

TEST_P(Sweep, MalformedInputs) {
  const Corpus& k = theCorpus();
  const std::vector<std::string> ref = reference();
  std::string whyNot;
  const int nobody = runAsWhom(program->tool(), whyNot);
  const bool root = ::geteuid() == 0;
  size_t tried = 0;
  std::vector<std::string> skipped;
  std::map<Expect, size_t> byExpectation;
  for (const Case& c : k.cases) {
    if (!takes(*program, c.format) || c.form == Case::Form::Options) continue;
    if (c.form == Case::Form::Unreadable && root && nobody < 0) {
      skipped.push_back(c.name + " (" + whyNot + ")");
      continue;
    }
    SCOPED_TRACE(c.name);
    CaseDir d;
    const Paths p = corpus::writeInputs(k.good, &c, d.in, d.out + "/");
    ts::RunOptions o = corpus::sweepRunOptions();
    if (c.form == Case::Form::Unreadable && root) o.uid = o.gid = nobody;
    const auto before = snapshot(d.in);
    const ts::RunResult r = ts::runProcess(ts::toolPath(program->tool()), program->args(p, k.good), o);
    ++tried;
    expectOrderlyEnd(r);
    EXPECT_EQ(snapshot(d.in), before) << "an input was changed";
    const Expect e = c.expectFor(program->name);
    ++byExpectation[e];
    const std::string damaged = p.in.at(c.format);
    if (e == Expect::Fail) {
      expectFailure(r, *program, damaged, program->toStdout(p));
      EXPECT_EQ(ts::folderEntries(d.out), std::vector<std::string>{}) << "output or temporary left behind";
    } else {
      expectSuccess(r, *program, expected(&c, e, p, ref), d.out, {}, c.form == Case::Form::Bytes ? "" : damaged);
    }
  }
  EXPECT_GT(tried, 0u);
  std::cout << failureSummary(program->name, tried, skipped) << " (must fail " << byExpectation[Expect::Fail]
            << ", same as good " << byExpectation[Expect::Same] << ", as the model " << byExpectation[Expect::Model]
            << ")" << std::endl;
  RecordProperty("cases_tried", static_cast<int>(tried));
}

// Malformed command lines: the run fails before it opens a file, with the
// word and the value on the first line and a pointer to --help on the
// second, and leaves no output.
TEST_P(Sweep, MalformedOptions) {
  const Corpus& k = theCorpus();
  const std::string tool = program->tool();
  size_t tried = 0;
  for (const Case& c : k.cases) {
    if (c.form != Case::Form::Options || c.program != tool) continue;
    SCOPED_TRACE(c.name);
    CaseDir d;
    const Paths p = corpus::writeInputs(k.good, &c, d.in, d.out + "/");
    std::vector<std::string> args = program->args(p, k.good);
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto before = snapshot(d.in);
    const ts::RunResult r = ts::runProcess(ts::toolPath(tool), args, corpus::sweepRunOptions());
    ++tried;
    expectOrderlyEnd(r);
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "") << describe(r);
    EXPECT_EQ(r.err, tool + ": " + c.message + "\n" + tool + ": see " + tool +
                         " --help for the option words and their values\n");
    EXPECT_EQ(snapshot(d.in), before) << "an input was changed";
    EXPECT_EQ(ts::folderEntries(d.out), std::vector<std::string>{}) << "output or temporary left behind";
  }
  EXPECT_GT(tried, 0u);
  RecordProperty("cases_tried", static_cast<int>(tried));
}

// Output folders that do not exist or cannot be written, and outputs named
// like inputs.
TEST_P(Sweep, OutputsThatCannotBeWrittenOrReplaceAnInput) {
  const Corpus& k = theCorpus();
  const std::vector<std::string> ref = reference();
  std::string whyNot;
  const int nobody = runAsWhom(program->tool(), whyNot);
  const bool root = ::geteuid() == 0;
  const std::string bin = ts::toolPath(program->tool());
  size_t tried = 0;
  std::vector<std::string> skipped;
  {
    CaseDir d;
    if (program->toStdout(corpus::writeInputs(k.good, nullptr, d.in, d.out + "/")))
      GTEST_SKIP() << program->name << " writes to standard output: it has no output folder";
  }

  struct Folder {
    std::string what;
    std::function<std::string(const CaseDir&)> fpre;  // prepares the folder, gives the prefix
    bool readOnly = false;
  };
  const std::vector<Folder> folders = {
      // olaprun makes a missing last folder itself: one more is missing for it.
      {"output folder that does not exist",
       [&](const CaseDir& d) { return d.out + (program->tool() == "olaprun" ? "/missing/deeper/" : "/missing/"); }},
      {"output folder that is a file",
       [](const CaseDir& d) {
         ts::writeBytes(d.out + "/file", "x");
         return d.out + "/file/";
       }},
      {"output folder /proc", [](const CaseDir&) { return std::string("/proc/"); }},
      {"output folder without write permission",
       [](const CaseDir& d) {
         ::chmod(d.out.c_str(), 0555);
         return d.out + "/";
       },
       true},
  };
  for (const Folder& f : folders) {
    if (f.readOnly && root && nobody < 0) {
      skipped.push_back(f.what + " (" + whyNot + ")");
      continue;
    }
    SCOPED_TRACE(f.what);
    CaseDir d;
    Paths p = corpus::writeInputs(k.good, nullptr, d.in, "");
    p.fpre = f.fpre(d);
    const auto before = snapshot(d.out);
    ts::RunOptions o = corpus::sweepRunOptions();
    if (f.readOnly && root) o.uid = o.gid = nobody;
    const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), o);
    ++tried;
    expectOrderlyEnd(r);
    // The message names the output folder (the output, or the scratch file
    // beside it).
    expectFailure(r, *program, p.fpre.substr(0, p.fpre.size() - 1));
    ::chmod(d.out.c_str(), 0777);
    EXPECT_EQ(snapshot(d.out), before);
    for (const std::string& out : program->outputs(p)) EXPECT_FALSE(ts::fileExists(out)) << out;
  }

  // An output name taken by something a file must not replace. A folder
  // (or a link to a full device, which takes no byte) fails the run and is
  // left as it was. A named pipe, or a link to one or to /dev/null, is
  // written straight through, and stays: the pipe's reader gets the output
  // the good files give. An output that cannot be a stream (or one that
  // cannot seek) is refused before any work.
  enum class Through { Nothing, Pipe, Null };
  auto written = [&](Through t) {
    return (t == Through::Pipe && program->aliasThrough == Program::Through::Any) ||
           (t == Through::Null && program->aliasThrough != Program::Through::None);
  };
  const struct {
    std::string what;
    std::function<void(const std::string& at, const std::string& pipe)> make;
    Through through;
  } taken[] = {
      {"a folder", [](const std::string& at, const std::string&) { fs::create_directory(at); }, Through::Nothing},
      {"a link to /dev/full", [](const std::string& at, const std::string&) { fs::create_symlink("/dev/full", at); },
       Through::Nothing},
      {"a named pipe", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0644); }, Through::Pipe},
      {"a link to a named pipe",
       [](const std::string& at, const std::string& pipe) {
         ::mkfifo(pipe.c_str(), 0644);
         fs::create_symlink(pipe, at);
       },
       Through::Pipe},
      {"a link to /dev/null", [](const std::string& at, const std::string&) { fs::create_symlink("/dev/null", at); },
       Through::Null},
  };
  for (const auto& t : taken) {
    SCOPED_TRACE("output name taken by " + t.what);
    CaseDir d;
    const Paths p = corpus::writeInputs(k.good, nullptr, d.in, d.out + "/");
    const std::vector<std::string> outs = program->outputs(p);
    const std::string at = outs[program->aliasOutput];
    const bool pipeAt = t.what == "a named pipe";
    const std::string pipe = pipeAt ? at : d.dir.file("pipe");
    t.make(at, pipe);
    std::unique_ptr<ts::PipeReader> reader;
    if (t.through == Through::Pipe) reader = std::make_unique<ts::PipeReader>(pipe);
    const fs::file_type kind = fs::symlink_status(at).type();
    const std::vector<std::string> before = ts::folderEntries(d.out);
    const auto inputs = snapshot(d.in);
    const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), corpus::sweepRunOptions());
    const std::string piped = reader ? reader->take() : "";
    ++tried;
    expectOrderlyEnd(r);
    if (!written(t.through)) {
      expectFailure(r, *program, at);
      EXPECT_EQ(ts::folderEntries(d.out), before);
    } else {
      Outputs want;
      for (size_t i = 0; i < outs.size(); ++i)
        if (i != program->aliasOutput) want[outs[i]] = ref[i];
      expectSuccess(r, *program, want, d.out, before, "");
      if (t.through == Through::Pipe) {
        EXPECT_TRUE(piped == ref[program->aliasOutput]) << "the pipe got other bytes";
      }
    }
    EXPECT_EQ(fs::symlink_status(at).type(), kind) << at << " was replaced";
    EXPECT_EQ(snapshot(d.in), inputs);
  }

  // An output named like one of the inputs: a good input is replaced by the
  // output only once the run is complete (olaprun refuses it before any
  // work); a broken one stays as it was.
  const Case* broken = nullptr;
  for (const Case& c : k.cases)
    if (c.format == program->aliasInput && c.form == Case::Form::Bytes && c.files.size() == 1 &&
        c.expectFor(program->name) == Expect::Fail) {
      broken = &c;
      break;
    }
  ASSERT_NE(broken, nullptr);
  for (const Case* c : {static_cast<const Case*>(nullptr), broken}) {
    SCOPED_TRACE(c ? "output named like a broken input (" + c->name + ")" : "output named like an input");
    CaseDir d;
    Paths p = corpus::writeInputs(k.good, c, d.in, d.in + "/");
    const std::vector<std::string> outs = program->outputs(p);
    const std::string alias = outs[program->aliasOutput];
    fs::rename(p.in[program->aliasInput], alias);
    p.in[program->aliasInput] = alias;
    const auto before = snapshot(d.in);
    const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), corpus::sweepRunOptions());
    ++tried;
    expectOrderlyEnd(r);
    if (c || program->refusesOutputOverInput) {
      expectFailure(r, *program, alias);
      EXPECT_EQ(snapshot(d.in), before) << "an input was changed";
      continue;
    }
    Outputs want;
    for (size_t i = 0; i < outs.size(); ++i) want[outs[i]] = ref[i];
    std::vector<std::string> keep;
    for (const auto& [name, bytes] : before) keep.push_back(name);
    expectSuccess(r, *program, want, d.in, keep, "");
    auto after = snapshot(d.in);
    for (const auto& [name, bytes] : before) {
      if (d.in + "/" + name != alias) {
        EXPECT_EQ(after[name], bytes) << name << " was changed";
      }
    }
  }
  std::cout << failureSummary(program->name, tried, skipped) << std::endl;
}

// A tiny file system of its own, unmounted on the way out.
class TinyMount {
 public:
  explicit TinyMount(const std::string& at, const std::string& size = "64k") : at_(at) {
    ::mkdir(at.c_str(), 0755);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0777").c_str()) == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~TinyMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string at_;
  bool mounted_ = false;
  int error_ = 0;
};

// Fills the file system that path lies on with the file path.
void fill(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  while (std::fwrite(block.data(), 1, 1, f) == 1) {
  }
  std::fclose(f);
}

TEST_P(Sweep, FullDevice) {
  const Corpus& k = theCorpus();
  const std::string bin = ts::toolPath(program->tool());
  std::vector<std::string> skipped;
  size_t tried = 0;

  // Standard output on a device that is always full.
  {
    CaseDir d;
    Paths p = corpus::writeInputs(k.good, nullptr, d.in, d.out + "/");
    if (program->toStdout(p)) {
      ts::RunOptions o = corpus::sweepRunOptions();
      o.stdoutPath = "/dev/full";
      const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), o);
      expectOrderlyEnd(r);
      expectFailure(r, *program, std::strerror(ENOSPC), true);
      EXPECT_EQ(ts::folderEntries(d.out), std::vector<std::string>{});
      std::cout << program->name << ": standard output on /dev/full" << std::endl;
      return;
    }
  }
  // A file system with no room left.
  {
    CaseDir d;
    const std::string mnt = d.dir.file("full");
    TinyMount m(mnt);
    if (!m.mounted()) {
      skipped.push_back(std::string("full file system (cannot mount a tmpfs here: ") + std::strerror(m.error()) + ")");
    } else {
      fill(mnt + "/filler");
      Paths p = corpus::writeInputs(k.good, nullptr, d.in, mnt + "/");
      const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), corpus::sweepRunOptions());
      ++tried;
      expectOrderlyEnd(r);
      expectFailure(r, *program, mnt);
      EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
      EXPECT_EQ(ts::folderEntries(mnt), std::vector<std::string>{"filler"});
    }
  }
  // A program that reports on standard output: a report that cannot be
  // written fails the run, and no result appears.
  if (program->reportsSteps) {
    CaseDir d;
    Paths p = corpus::writeInputs(k.good, nullptr, d.in, d.out + "/");
    ts::RunOptions o = corpus::sweepRunOptions();
    o.stdoutPath = "/dev/full";
    const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), o);
    ++tried;
    expectOrderlyEnd(r);
    expectFailure(r, *program, std::strerror(ENOSPC));
    EXPECT_EQ(ts::folderEntries(d.out), std::vector<std::string>{});
  }
  // A file system with room for a few pages, one more each run: the outputs
  // (and a work folder's files) run out of room at every point in turn,
  // until the run fits.
  {
    CaseDir d;
    const std::string mnt = d.dir.file("part");
    TinyMount m(mnt, "256k");
    if (!m.mounted()) {
      skipped.push_back(std::string("filling file system (cannot mount a tmpfs here: ") + std::strerror(m.error()) + ")");
    } else {
      const std::vector<std::string> ref = reference();
      bool fitted = false;
      for (int pages = 1; pages <= 64 && !fitted; ++pages) {
        SCOPED_TRACE(std::to_string(pages) + " pages free");
        const std::string filler = mnt + "/filler";
        ::unlink(filler.c_str());
        fill(filler);
        const auto full = fs::file_size(filler);
        ASSERT_GT(full, 4096u * pages);
        fs::resize_file(filler, full - 4096u * pages);
        Paths p = corpus::writeInputs(k.good, nullptr, d.in, mnt + "/");
        const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), corpus::sweepRunOptions());
        ++tried;
        expectOrderlyEnd(r);
        if (r.status == 0) {
          fitted = true;
          Outputs want;
          const std::vector<std::string> outs = program->outputs(p);
          for (size_t i = 0; i < outs.size(); ++i) want[outs[i]] = ref[i];
          expectSuccess(r, *program, want, mnt, {"filler"}, "");
          break;
        }
        expectFailure(r, *program, mnt);
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
        EXPECT_EQ(ts::folderEntries(mnt), std::vector<std::string>{"filler"});
      }
      EXPECT_TRUE(fitted) << "the run did not fit into 256 KiB";
    }
  }
  // A file-size limit that lets the first 100 bytes through: writes that
  // stop part way.
  {
    CaseDir d;
    Paths p = corpus::writeInputs(k.good, nullptr, d.in, d.out + "/");
    ts::RunOptions o = corpus::sweepRunOptions();
    o.fileSizeLimit = 100;
    const ts::RunResult r = ts::runProcess(bin, program->args(p, k.good), o);
    ++tried;
    expectOrderlyEnd(r);
    expectFailure(r, *program, d.out);
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_EQ(ts::folderEntries(d.out), std::vector<std::string>{});
  }
  for (const std::string& s : skipped) std::cout << program->name << ": skipped: " << s << std::endl;
  std::cout << failureSummary(program->name, tried, skipped) << std::endl;
  EXPECT_GT(tried, 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, Sweep, ::testing::ValuesIn(programNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// The corpus itself: every kind of damage the sweep promises is there, for
// every format.
TEST(Corpus, CoversEveryFormatAndKindOfDamage) {
  const Corpus& k = theCorpus();
  std::map<Format, std::vector<std::string>> names;
  for (const Case& c : k.cases) names[c.format].push_back(c.name);
  auto has = [&](Format f, const std::string& part) {
    for (const std::string& n : names[f])
      if (n.find(part) != std::string::npos) return true;
    return false;
  };
  for (Format f : {Format::Fastx, Format::Reads, Format::Hash, Format::Index, Format::List, Format::Names,
                   Format::PackRecord}) {
    SCOPED_TRACE(corpus::formatName(f));
    for (const char* kind : {"cut to 0 bytes", "1 byte into", "missing", "a folder", "unreadable", "endless"})
      EXPECT_TRUE(has(f, kind)) << kind;
  }
  EXPECT_TRUE(has(Format::Reads, "read count one above"));
  EXPECT_TRUE(has(Format::Reads, "outside the text area"));
  EXPECT_TRUE(has(Format::Reads, "without its NUL"));
  EXPECT_TRUE(has(Format::Index, "entry count one above"));
  EXPECT_TRUE(has(Format::Index, "one above its records"));
  EXPECT_TRUE(has(Format::Index, "lower-case base"));
  EXPECT_TRUE(has(Format::Index, "swapped"));
  EXPECT_TRUE(has(Format::Index, "repeated"));
  EXPECT_TRUE(has(Format::Hash, "read id of record 0 one past the reads"));
  EXPECT_TRUE(has(Format::Hash, "position of record 0 at the end of its read"));
  EXPECT_TRUE(has(Format::List, "count of the last record one above"));
  EXPECT_TRUE(has(Format::List, "swapped"));
  EXPECT_TRUE(has(Format::List, "repeated"));
  EXPECT_TRUE(has(Format::Names, "one name more than the reads"));
  EXPECT_TRUE(has(Format::PackRecord, "read count one above the read file's"));
  // Expectations name programs that exist.
  for (const Case& c : k.cases)
    for (const auto& [program, e] : c.per)
      EXPECT_NE(corpus::findProgram(program), nullptr) << c.name << ": " << program;
}

}  // namespace
