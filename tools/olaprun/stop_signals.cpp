/*
 * Blocks the stop signals and SIGCHLD while a StopSignals lives, and turns a stop request into a
 * Stopped exception where poll() is called. SIGPIPE is ignored from then on.
 */
#include "stop_signals.h"

#include <csignal>

namespace {

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

}  // namespace

sigset_t waitSignals() {
  sigset_t set = stopSet();
  sigaddset(&set, SIGCHLD);
  return set;
}

std::string signalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGKILL: return "SIGKILL";
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    default: return "signal " + std::to_string(sig);
  }
}

Stopped::Stopped(int sig) : std::runtime_error("stopped by " + signalName(sig)), sig(sig) {}

StopSignals::StopSignals() {
  sigset_t set = waitSignals();
  sigprocmask(SIG_BLOCK, &set, &old_);
  // Not restored: olaprun's last message may still meet a closed pipe.
  pipeIgnored_ = ::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
}

StopSignals::~StopSignals() {
  if (!committed_) sigprocmask(SIG_SETMASK, &old_, nullptr);
}

int StopSignals::pending() const {
  sigset_t set;
  sigpending(&set);
  // sigpending only looks, so the signal stays pending for a later call. With SIGTERM and SIGINT
  // both pending, the list order makes SIGINT the answer.
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    if (sigismember(&set, sig)) return sig;
  return 0;
}

void StopSignals::poll() const {
  if (int sig = pending()) throw Stopped(sig);
}

int endBySignal(int sig) {
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // StopSignals may still block the signal, in which case raise() only left it pending; unblocking
  // delivers it here, with the default action set above.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  return 1;
}
