// Warnings for ranges left at defaults that cover next to nothing. The
// defaults stay (callers rely on them), but a run that scans one k-mer or
// merges no read is rarely what the user meant, so it says so.
#pragma once

#include <string>

// For a scan run without -ihash_ed: which hash ids [st, ed) it covers and
// which option widens it. One line, ending in a line feed.
std::string defaultHashEndWarning(const char* program, unsigned st, unsigned ed);

// For olapfuse without -ed: the read range [st, ed) it merges.
std::string defaultReadEndWarning(const char* program, unsigned st, unsigned ed);
