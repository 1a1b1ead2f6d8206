#include "base/temp_registry.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

// Plain arrays: the signal handler may touch nothing that allocates.
constexpr int kSlots = 64;
char paths[kSlots][PATH_MAX];
volatile sig_atomic_t used[kSlots];
bool handlersInstalled = false;

void removeTempFiles(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (used[i]) ::unlink(paths[i]);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = removeTempFiles;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    // Leave alone a signal that the caller chose to ignore (nohup).
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
  // Past a file-size limit a write should fail and be reported like any
  // other write error, not kill the run with its temporary left behind.
  struct sigaction xfsz;
  if (::sigaction(SIGXFSZ, nullptr, &xfsz) == 0 && xfsz.sa_handler == SIG_DFL)
    ::signal(SIGXFSZ, SIG_IGN);
  handlersInstalled = true;
}

}  // namespace

void registerTempFile(const std::string& path) {
  if (!handlersInstalled) installHandlers();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    if (!used[i]) {
      std::memcpy(paths[i], path.c_str(), path.size() + 1);
      used[i] = 1;
      return;
    }
  }
}

void unregisterTempFile(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    if (used[i] && path == paths[i]) {
      used[i] = 0;
      return;
    }
  }
}
