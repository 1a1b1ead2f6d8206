// Where olaprun's results go, settled and checked before any work: a -paf
// that leads to standard output, a pipe or a device; results that would
// land on each other or on an input; folders that cannot take them; names
// longer than their file system allows.
#pragma once

#include <string>

#include "run/run_stages.h"

// Settles the PAF's name: a link to standard output becomes "-", a pipe or
// a device (or a link to one) is written in place (pafInPlace), a link to a
// file becomes the file it names. Then a Failure, naming the options and
// the files, for the first result that cannot be made there.
void settleResults(RunSettings& s);

// The file a result's draft is renamed onto: its name, or with its links
// followed, the file they lead to (the link stays).
std::string placeOf(const std::string& name);
