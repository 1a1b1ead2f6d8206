// Where olaprun finds the programs it runs: its own folder, never PATH, so
// that a run uses the programs of its own suite.
#pragma once

#include <string>

// The folder of olaprun's own executable, once it is known to hold every
// program olaprun starts (readpack, kmerbuild, olapscan, olapdump), each a
// regular executable file; a Failure naming the missing ones otherwise.
std::string programFolder();
