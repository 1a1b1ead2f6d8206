// Temporary output files to remove when the process is stopped by a signal
// (SIGINT, SIGTERM, SIGHUP), so an interrupted run leaves nothing behind.
#pragma once

#include <string>

void registerTempFile(const std::string& path);
void unregisterTempFile(const std::string& path);
