// olaprun's signal policy: stop requests are taken only where it waits or
// looks for them, and a closed pipe makes a write fail instead of ending it.
#pragma once

#include <signal.h>

#include <stdexcept>
#include <string>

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

// The signals StopSignals holds blocked: the stop signals and SIGCHLD.
sigset_t waitSignals();

// "SIGTERM" and the like, for messages; "signal N" for an unnamed one.
std::string signalName(int sig);

// Ends olaprun the way the signal would have ended it, so that a calling
// shell knows; 1, the status to end with, should it survive that.
int endBySignal(int sig);
