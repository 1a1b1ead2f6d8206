// One program olaprun runs as a worker: its command line and where its
// standard streams go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  // A line of it (a warning or a note) that this takes is kept in the log,
  // not shown: one olaprun has acted on or tells itself.
  bool (*unshownWarning)(std::string_view line) = nullptr;
  // Its exit status kDeclinedStatus says that its road cannot serve the
  // data (another road does): WorkerPool throws JobDeclined for it.
  bool mayDecline = false;
};

// The command line of a job as one could paste it into a shell.
std::string commandText(const std::vector<std::string>& args);
