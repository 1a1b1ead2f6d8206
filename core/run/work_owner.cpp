#include "run/work_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/failure.h"

namespace fs = std::filesystem;

namespace {

const char kRecordName[] = "owner";
const char kFolderStem[] = "olaprun-work.";
constexpr size_t kRandomLength = 6;  // the XXXXXX of mkdtemp

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// Pid numbers mean something only within one boot and one pid namespace.
std::string bootId() { return firstLine("/proc/sys/kernel/random/boot_id"); }

std::string pidNamespace() {
  std::error_code ec;
  const fs::path link = fs::read_symlink("/proc/self/ns/pid", ec);
  return ec ? "" : link.string();
}

// The start time of a process (clock ticks since boot), "" when there is
// no such process; with the pid it names one process of this boot.
std::string startTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return "";
  // The name, in parentheses, may hold spaces; the fields after it don't.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Field 22 of the line; the first after the name is field 3.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return "";
  return field;
}

using Record = std::map<std::string, std::string>;

// The record's "key value" lines; empty when there is none or it is cut.
Record readRecord(const std::string& dir) {
  std::ifstream in(dir + "/" + kRecordName);
  Record record;
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) record[line.substr(0, space)] = line.substr(space + 1);
  }
  // Written last: a record without it was cut short.
  if (!record.count("end")) record.clear();
  return record;
}

uint64_t folderBytes(const std::string& dir) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code sizeEc;
    if (it->is_regular_file(sizeEc)) {
      const uint64_t size = it->file_size(sizeEc);
      if (!sizeEc) total += size;
    }
  }
  return total;
}

bool isWorkFolderName(const std::string& name, const std::string& base) {
  const std::string stem = base + kFolderStem;
  return name.size() == stem.size() + kRandomLength && name.compare(0, stem.size(), stem) == 0;
}

// The results a run was writing beside their final names: regular files of
// the folder with ".<its work folder's name>" in theirs, followed by "." or
// the end (its temporary files too). Their bytes.
uint64_t removeDrafts(const std::string& folder, const std::string& workName) {
  const std::string tag = "." + workName;
  std::vector<fs::path> drafts;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder.empty() ? "." : folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t at = name.find(tag);
    if (at == std::string::npos || (at + tag.size() < name.size() && name[at + tag.size()] != '.')) continue;
    std::error_code typeEc;
    if (it->symlink_status(typeEc).type() == fs::file_type::regular) drafts.push_back(it->path());
  }
  uint64_t bytes = 0;
  for (const fs::path& d : drafts) {
    std::error_code sizeEc;
    const uint64_t size = fs::file_size(d, sizeEc);
    if (!sizeEc && fs::remove(d, sizeEc) && !sizeEc) bytes += size;
  }
  return bytes;
}

}  // namespace

void recordOwner(const std::string& dir, bool keep) {
  const pid_t self = ::getpid();
  std::string text = "olaprun work folder\nhost " + hostName() + "\nboot " + bootId() + "\npidns " +
                     pidNamespace() + "\npid " + std::to_string(self) + "\nstart " + startTime(self) +
                     "\nkeep " + (keep ? "1" : "0") + "\nend of record\n";
  const std::string path = dir + "/" + kRecordName;
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw Failure(path + ": cannot write the work folder's owner record: " + std::strerror(errno));
}

void forgetOwner(const std::string& dir) { ::unlink((dir + "/" + kRecordName).c_str()); }

std::vector<LeftFolder> clearLeftWorkFolders(const std::string& prefix) {
  const size_t slash = prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::vector<std::string> candidates;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder.empty() ? "." : folder, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    // A link is not followed: what it points to is not a folder this
    // prefix made.
    if (isWorkFolderName(name, base) && it->symlink_status(typeEc).type() == fs::file_type::directory)
      candidates.push_back(folder + name);
  }
  std::sort(candidates.begin(), candidates.end());

  const std::string host = hostName(), boot = bootId(), pidns = pidNamespace();
  std::vector<LeftFolder> left;
  for (const std::string& path : candidates) {
    LeftFolder f;
    f.path = path;
    const Record record = readRecord(path);
    auto field = [&record](const char* key) {
      auto it = record.find(key);
      return it == record.end() ? std::string() : it->second;
    };
    char* end = nullptr;
    const std::string pidText = field("pid");
    const long pid = std::strtol(pidText.c_str(), &end, 10);
    const bool pidValid = !pidText.empty() && *end == '\0' && pid > 0 && pid <= INT_MAX;
    f.pid = pidValid ? static_cast<pid_t>(pid) : 0;
    if (record.empty() || !pidValid) {
      f.state = LeftFolder::State::Unclaimed;
    } else if (field("host") != host) {
      f.state = LeftFolder::State::OtherHost;
      f.host = field("host");
    } else if (field("pidns") != pidns || pidns.empty()) {
      // Another container on this machine: its pids are not ours to see.
      f.state = LeftFolder::State::OtherHost;
      f.host = host + " (another process namespace)";
    } else {
      // Gone only when proven: a record made in another boot, or a start
      // time that the process of that pid (if any) does not have.
      const std::string start = field("start"), recordedBoot = field("boot");
      const bool otherBoot = !boot.empty() && !recordedBoot.empty() && recordedBoot != boot;
      const bool gone = otherBoot || (!start.empty() && startTime(f.pid) != start);
      if (!gone) {
        if (!start.empty() && !recordedBoot.empty()) continue;  // a run still going
        f.state = LeftFolder::State::Unclaimed;
      } else {
        f.state = field("keep") == "1" ? LeftFolder::State::Kept : LeftFolder::State::Removed;
      }
    }
    f.bytes = folderBytes(path);
    if (f.state == LeftFolder::State::Removed) {
      std::error_code removeEc;
      fs::remove_all(path, removeEc);
      if (removeEc) {
        f.state = LeftFolder::State::NotRemoved;
        f.error = removeEc.message();
      } else {
        f.bytes += removeDrafts(folder, path.substr(folder.size()));
      }
    }
    left.push_back(f);
  }
  return left;
}
