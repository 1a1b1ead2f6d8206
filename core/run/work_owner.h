// Who made a work folder. olaprun writes a record into its work folder that
// names its own process (host, boot, process namespace, pid and start
// time). A folder whose recorded process is gone was left by a run that was
// killed outright (SIGKILL, a crash, a power cut), and nothing else will
// ever remove it; one whose record is missing or names another host cannot
// be judged from here and is only pointed out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Writes the record of this process into dir. A run with -keep 1 says so:
// its folder is never removed for it, even when that run was killed.
// A Failure naming the record when it cannot be written.
void recordOwner(const std::string& dir, bool keep);
// Removes the record, so that the folder is the user's (-keep 1 at the end).
void forgetOwner(const std::string& dir);

struct LeftFolder {
  enum class State {
    Removed,       // its process is gone; removed
    NotRemoved,    // its process is gone, but the removal failed (error)
    Kept,          // its process (a run with -keep 1) is gone; left alone
    OtherHost,     // made by a run on another host (host)
    Unclaimed,     // no usable record: kept at the end of a run, an older
                   // olaprun's, or one being made this moment
  };
  std::string path;
  uint64_t bytes = 0;
  State state = State::Unclaimed;
  pid_t pid = 0;      // the recorded process, when there is a record
  std::string host;   // OtherHost
  std::string error;  // NotRemoved
};

// The work folders of a prefix (PREFIX + "olaprun-work.XXXXXX") that no
// running olaprun on this host uses: those whose recorded process is gone
// are removed, and every one of them is listed. Folders of runs still going
// are neither touched nor listed. A prefix whose folder cannot be read
// lists nothing.
std::vector<LeftFolder> clearLeftWorkFolders(const std::string& prefix);
