// Runs the suite's programs as child processes, several at a time, and stops
// them all when one fails or when olaprun itself is asked to stop.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/failure.h"
#include "job.h"
#include "run/worker_lines.h"
#include "stop_signals.h"

// A job that may decline did (Job::mayDecline): what it said, the jobs
// stopped.
struct JobDeclined : Failure {
  using Failure::Failure;
};

class WorkerPool {
 public:
  explicit WorkerPool(const StopSignals& signals) : signals_(signals) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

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
    bool (*unshownWarning)(std::string_view line) = nullptr;  // the job's
  };
  // Starts jobs[index] (see spawnWorker) and records it as running.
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
