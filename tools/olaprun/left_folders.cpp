/*
 * Clears the work folders that earlier runs with this prefix left behind and tells the user about
 * each in one progress line. clearLeftWorkFolders does the removing and returns a state per
 * folder; the code here turns that state into words and deletes nothing itself.
 */
#include "left_folders.h"

#include "run/run_progress.h"
#include "run/work_owner.h"
#include "job.h"

void reportLeftWorkFolders(const std::string& prefix) {
  for (const LeftFolder& f : clearLeftWorkFolders(prefix)) {
    const std::string what = f.path + " (" + humanBytes(f.bytes) + ")";
    // commandText quotes the path where the shell needs it, so a folder named "my run" is pasted
    // as one argument. Made for all states, but not shown for a folder already removed.
    const std::string removal = "remove it with: rm -rf " + commandText({f.path});
    const std::string pid = std::to_string(f.pid);
    switch (f.state) {
      case LeftFolder::State::Removed:
        RunProgress::line("removed the work folder " + what + " of an earlier run: its process " + pid +
                       " has ended without removing it");
        break;
      case LeftFolder::State::NotRemoved:
        RunProgress::line("warning: the work folder " + what + " of an earlier run (process " + pid +
                       ", ended) could not be removed: " + f.error + "; " + removal);
        break;
      case LeftFolder::State::Kept:
        RunProgress::line("note: the work folder " + what + " of an earlier run with -keep 1 was left by its process " +
                       pid + ", which ended before finishing; " + removal);
        break;
      case LeftFolder::State::OtherHost:
        RunProgress::line("note: the work folder " + what + " belongs to a run on host " + f.host +
                       "; once that run is over, " + removal);
        break;
      case LeftFolder::State::Unclaimed:
        RunProgress::line("note: the work folder " + what +
                       " has no owner record (kept with -keep 1, or left by an older olaprun); "
                       "unless a run is using it, " + removal);
        break;
    }
  }
}
