// Starting one job as a child process: the pipes, the fork, and the child's
// side up to the exec of the program.
#pragma once

#include <sys/types.h>

#include "job.h"

struct SpawnedWorker {
  pid_t pid;
  int out;  // read end of its output pipe, non-blocking
};

// Starts the job as a child that ends with olaprun: were olaprun killed
// outright (SIGKILL), its workers would otherwise go on writing into a work
// folder nobody removes. The child starts with no signal blocked and SIGPIPE
// ignored when ignorePipe, at its default otherwise. A Failure naming the
// step when it cannot be started (no pipe, no fork, the exec failed); the
// child is then reaped.
SpawnedWorker spawnWorker(const Job& job, bool ignorePipe);
