// Runs the suite's programs as child processes, several at a time, and stops
// them all when one fails or when olaprun itself is asked to stop.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/worker_lines.h"

// olaprun received SIGINT, SIGTERM or SIGHUP; the workers are stopped.
struct Stopped : std::runtime_error {
  explicit Stopped(int sig);
  int sig;
};

// Holds SIGINT, SIGTERM, SIGHUP and SIGCHLD blocked for the whole run, so
// they are taken only where olaprun waits or looks for them: a stop request
// can then never come between starting a worker and recording it. Make one
// before anything else; destroying it restores the old mask, unless the run
// was committed.
//
// It also ignores SIGPIPE for the rest of the process: a closed standard
// output or error must make a write fail, which olaprun treats as a failed
// step and cleans up after, instead of ending it on the spot with the
// workers running and the work folder left behind.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // Throws Stopped when a stop signal is pending.
  void poll() const;
  // The pending stop signal, or 0.
  int pending() const;
  // The results are in place: the run has succeeded, and a stop request
  // from now on has nothing left to stop. The stop signals then stay
  // blocked to the end of the process, so that one coming in its last
  // moments cannot end it by the signal, as a failure.
  void commit() { committed_ = true; }
  // Whether olaprun's caller had SIGPIPE ignored; the workers get the
  // disposition the caller gave, as if olaprun had not been in between.
  bool pipeIgnoredByCaller() const { return pipeIgnored_; }

 private:
  sigset_t old_;
  bool pipeIgnored_ = false;
  bool committed_ = false;
};

struct Job {
  std::string step;               // for messages: "scan 3/8"
  std::vector<std::string> args;  // args[0] is the program's path
  // Its standard output and error come through a pipe (so that its message
  // reaches us even when the work folder's device is full) and are kept in
  // this file too, as far as it can be written.
  std::string log;
  bool inheritStdin = false;      // otherwise standard input is /dev/null
  // Its standard output is olaprun's (the PAF with -paf -); its standard
  // error still comes through the pipe.
  bool inheritStdout = false;
};

// The command line of a job as one could paste it into a shell.
std::string commandText(const std::vector<std::string>& args);

class Workers {
 public:
  explicit Workers(const StopSignals& signals) : signals_(signals) {}
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs every job, at most `parallel` at once, and calls done(finished, job)
  // each time one has succeeded (after copying what it wrote to standard
  // error), with the number finished so far and the job's index.
  // When a job fails, the others get SIGTERM and are waited for, and a
  // Failure names the step, its command and the last lines it wrote. A stop
  // signal stops every job the same way and throws Stopped.
  // A job's progress lines go to progress(job index, figures) as they come
  // and are no message of it; its warning lines are copied to standard
  // error as they come.
  void run(const std::vector<Job>& jobs, unsigned parallel,
           const std::function<void(size_t finished, size_t job)>& done,
           const std::function<void(size_t job, RangeProgress)>& progress = {});

 private:
  struct Running {
    size_t job;        // index into the jobs
    int out = -1;      // read end of its output pipe
    std::string text;  // what it wrote so far but progress (the tail, if it says much)
    std::string unrelayed;  // the part of text not yet shown: all but warnings
    LineSplitter lines;
  };
  // Starts a job as a child that ends with olaprun: were olaprun killed
  // outright (SIGKILL), its workers would otherwise go on writing into a
  // work folder nobody removes.
  void start(const std::vector<Job>& jobs, size_t index);
  // Takes what a job's pipe holds; to the end of the pipe when `all`.
  void collect(Running& r, bool all);
  // Sorts one line a job wrote.
  void take(Running& r, std::string_view line);
  void stopAll();

  const StopSignals& signals_;
  std::map<pid_t, Running> running_;
  std::function<void(size_t job, RangeProgress)> progress_;  // of the current run()
};
