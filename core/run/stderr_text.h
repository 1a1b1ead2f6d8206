// olaprun's messages to standard error. A write there that fails (a closed
// pipe, as in `olaprun ... 2>&1 | head`, or a full device) fails the run like
// a failed step: the workers are stopped and the work folder goes, rather
// than the run going on unseen or ending half done.
#pragma once

#include <string>

// Writes text as it stands; a Failure when it cannot be written whole.
void writeToStderr(const std::string& text);
