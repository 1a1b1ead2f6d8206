// Temporary output files to remove when the process is stopped by a signal
// (SIGINT, SIGTERM, SIGHUP), so an interrupted run leaves nothing behind.
// Registering the first one also makes a write past the file-size limit fail
// with an error (SIGXFSZ ignored) instead of killing the process.
#pragma once

#include <string>

void registerTempFile(const std::string& path);
void unregisterTempFile(const std::string& path);
