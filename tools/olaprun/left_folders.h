// The work folders of a result prefix that earlier runs left behind (a run
// killed outright cannot remove its own): the abandoned ones are removed,
// the others only named; one line on standard error for each.
#pragma once

#include <string>

void reportLeftWorkFolders(const std::string& prefix);
