// The common frame of every program: usage, --help, --version, and the one
// place where an exception becomes a message on standard error and a failing
// exit status.
#pragma once

// Runs body(argc, argv) for the program `name`.
// - no arguments: the usage on standard error, exit status 1;
// - "--help" as the only argument: the usage on standard output, exit status 0;
// - "--version" or "-V" as the only argument: "name (olapkit) X.Y.Z" on
//   standard output, exit status 0 (no option table may declare these words);
// - UnknownOption: "Unrecognized option: WORD", then a line naming the
//   program and pointing at its --help, status 1;
// - OptionError: "name: message", then a line pointing at --help, status 1;
// - UsageError: "name: message" and the usage on standard error, status 1;
// - OpenError: "name: message (path: reason)", status 1;
// - Failure or any other exception: "name: message", status 1.
int runProgram(const char* name, const char* usage, int argc, char** argv,
               int (*body)(int argc, char** argv));

// What a program may answer otherwise than the frame above.
struct ProgramFrame {
  // Given: a UsageError prints "name: message" and this (a line or two that
  // point at --help) instead of the whole usage.
  const char* shortUsage = nullptr;
  // "-version" alone is --version too (for a program whose table has no
  // -version).
  bool singleDashVersion = false;
};
int runProgram(const char* name, const char* usage, const ProgramFrame& frame, int argc, char** argv,
               int (*body)(int argc, char** argv));
