// What an output's name leads to, found before anything is written: where
// a finished file is renamed to, or that the bytes must go straight through
// (a pipe, a device, one of the program's own standard streams).
#pragma once

#include <string>

enum class OutputKind {
  // No file there yet, or a regular file: a draft beside `path`, renamed
  // onto it when complete.
  File,
  // A named pipe or a character device (/dev/null, a terminal), or a link to
  // one: opened and written in place; nothing is renamed over it.
  Stream,
  // A link to this process's standard output or standard error (/dev/stdout,
  // /proc/self/fd/2): written to that stream, as "-" is, whatever it is a
  // file, a pipe or a terminal.
  StandardOutput,
  StandardError,
  // A folder, a block device, a socket, a loop of links: nothing goes there.
  Refused,
};

struct OutputTarget {
  OutputKind kind = OutputKind::File;
  // File: the file to rename onto, the name with its links followed (the
  // name itself when it is no link). Otherwise the name.
  std::string path;
  // Refused: the system's reason (ELOOP), 0 when the name is taken by
  // something other than a regular file.
  int error = 0;
  // Whether the name itself is a symbolic link.
  bool link = false;
};

OutputTarget outputTarget(const std::string& name);

// Why a Refused target cannot be written: "it exists and is not a regular
// file", or the system's words.
std::string refusal(const OutputTarget& t);
