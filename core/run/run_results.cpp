/*
 * Checks the result names, builds the report text, writes it to a stream and renames drafts to
 * their final names. The order of calls matters: printReport tells the user that no result was
 * written, so it has to run before placeResults.
 */
#include "run/run_results.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failure.h"

void checkResultNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    struct stat st;
    // A name that stat cannot look up passes, so a result not there yet is fine. Links are
    // followed, so a link is judged by its target.
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw Failure(name + ": cannot move the result into place: it exists and is not a regular file");
  }
}

std::string resultReport(const std::string& seconds, const std::vector<std::string>& names,
                         const std::string& summary, const std::vector<std::string>& page,
                         const std::string& matesReads) {
  std::string report = "olaprun finished in ";
  // At least three names are needed, as at() throws for a missing one.
  const std::string paf = names.at(1) == "-" ? std::string("standard output") : names.at(1);
  for (const std::string& part : {seconds, std::string(" s; results:\n  neighbor list  "), names.at(0),
                                  std::string("\n  PAF            "), paf,
                                  std::string("\n  summary        "), names.at(2)})
    report += part;
  if (!matesReads.empty())
    report += "\n  reads          " + matesReads + " (the reads named as in the PAF: mates NAME/1 and NAME/2)";
  if (names.size() > 3)
    report += std::string("\n  GFA            ") + (names[3] == "-" ? std::string("standard output") : names[3]);
  if (page.size() == 2) report += "\n  report page    " + page[0] + "\n  for MultiQC    " + page[1];
  return report + "\n\n" + summary;
}

void printReport(const std::string& report, std::FILE* stream) {
  // Cleared so that a failure which sets no errno reads "unknown error" instead of an older,
  // unrelated cause.
  errno = 0;
  const size_t written = std::fwrite(report.data(), 1, report.size(), stream);
  if (written != report.size() || std::fflush(stream) != 0 || std::ferror(stream))
    throw Failure(std::string(stream == stdout ? "standard output" : "standard error") + ": write failed: " + (errno ? std::strerror(errno) : "unknown error") +
                  "; no result written");
}

void placeResults(const std::vector<std::pair<std::string, std::string>>& moves) {
  std::vector<std::string> placed;
  for (const auto& [from, to] : moves) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      // Saved first, because the removals below can overwrite errno before the message is built.
      const int err = errno;
      for (const std::string& p : placed) std::remove(p.c_str());
      throw Failure(to + ": cannot move the result into place: " + std::strerror(err));
    }
    placed.push_back(to);
  }
}
