// Publishing olaprun's results: all of them or none. The report goes to
// standard output before the results move into place, so a report that
// cannot be written (a full device, a closed pipe) leaves no result.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// A Failure for the first name taken by something other than a regular file
// (a folder, a device, a pipe): a rename would put the result in its place.
void checkResultNames(const std::vector<std::string>& names);

// The report: the run's time, the result names (list file, PAF, summary;
// the reads under the PAF's names, when not empty; then the GFA, when made,
// as a fourth name; then the report page and its MultiQC file, when made)
// and the summary's text.
std::string resultReport(const std::string& seconds, const std::vector<std::string>& names,
                         const std::string& summary, const std::vector<std::string>& page = {},
                         const std::string& matesReads = "");

// Writes the report to standard output (or to standard error, when
// standard output carries the PAF) and flushes it; a Failure when it cannot
// be written whole.
void printReport(const std::string& report, std::FILE* stream = stdout);

// Renames each (from, to) in order; when one fails, the results already
// placed are removed and the Failure names the one that failed.
void placeResults(const std::vector<std::pair<std::string, std::string>>& moves);
