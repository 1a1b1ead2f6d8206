#include "result_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "base/output_target.h"

namespace fs = std::filesystem;

namespace {

// The work folder's name as WorkFolder asks mkdtemp for it: as long as the
// one it gets.
const char kWorkPattern[] = "olaprun-work.XXXXXX";
// Room for the longest name a run makes inside its work folder
// ("logs/kmerbuild-4095.log", "neighbors_scan4095.list").
constexpr size_t kWorkFileRoom = 32;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Which file a name stands for: an existing file by its device and inode
// (so a link, a second hard link or another spelling of the path is the
// same), a name no file has yet by its folder's real path and its own name.
struct Identity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;

  bool operator==(const Identity& o) const {
    return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : path == o.path);
  }
};

// nullopt for a pipe or a device: read or written as a stream, it is
// never replaced.
std::optional<Identity> identityOf(const std::string& name) {
  Identity id;
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  const fs::path target(outputTarget(name).path);
  std::error_code ec;
  const fs::path folder = fs::canonical(folderOf(target.string()), ec);
  id.path = ec ? fs::absolute(target, ec).lexically_normal().string() : (folder / target.filename()).string();
  return id;
}

struct Named {
  std::string label;  // what the messages call it
  std::string name;
};

void refuseCollisions(const std::vector<Named>& results, const std::vector<Named>& inputs) {
  std::vector<std::optional<Identity>> ids;
  for (const Named& r : results) ids.push_back(identityOf(r.name));
  for (size_t a = 0; a < results.size(); ++a)
    for (size_t b = a + 1; b < results.size(); ++b)
      if (ids[a] && ids[b] && *ids[a] == *ids[b])
        throw Failure(results[a].label + " and " + results[b].label +
                      " are the same file: one result would replace the other; give each its own name");
  for (const Named& in : inputs) {
    // Standard input and what is not there yet (readpack names it) cannot
    // be replaced.
    struct stat st;
    if (in.name == "-" || ::stat(in.name.c_str(), &st) != 0) continue;
    const std::optional<Identity> input = identityOf(in.name);
    if (!input) continue;
    for (size_t r = 0; r < results.size(); ++r)
      if (ids[r] && *ids[r] == *input)
        throw Failure(results[r].label + " and " + in.label +
                      " are the same file: the result would replace the input; give the result another name");
  }
}

// The folder a result is renamed into must take it.
void requireWritableFolder(const std::string& who, const std::string& path) {
  const std::string folder = folderOf(path);
  struct stat st;
  int err = 0;
  if (::stat(folder.c_str(), &st) != 0)
    err = errno;
  else if (!S_ISDIR(st.st_mode))
    err = ENOTDIR;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    err = errno;
  if (err) throw Failure(who + ": cannot write into " + folder + ": " + std::strerror(err));
}

// A name the run makes, with `room` more characters for a temporary name
// made from it, must fit the file system of its folder.
void requireShortEnough(const std::string& who, const std::string& what, const std::string& path, size_t room) {
  const std::string folder = folderOf(path);
  long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  const size_t name = baseOf(path).size() + room;
  const std::string with = room ? " with its temporary name" : "";
  if (name > static_cast<size_t>(nameMax))
    throw Failure(who + ": too long a name: " + what + " would have " + std::to_string(name) + " characters" + with +
                  ", and a file name in " + folder + " may have at most " + std::to_string(nameMax));
  if (path.size() + room >= PATH_MAX)
    throw Failure(who + ": too long a name: the path of " + what + " would have " + std::to_string(path.size() + room) +
                  " characters" + with + ", and a path may have at most " + std::to_string(PATH_MAX - 1));
}

std::string notPlaceable(const std::string& name, const OutputTarget& t) {
  return name + ": cannot move the result into place: " +
         (t.kind == OutputKind::Refused ? refusal(t) : std::string("it exists and is not a regular file"));
}

}  // namespace

std::string placeOf(const std::string& name) {
  const OutputTarget t = outputTarget(name);
  return t.kind == OutputKind::File ? t.path : name;
}

void settleResults(RunSettings& s) {
  const std::string given = s.paf;
  const std::string pafWho = "-paf " + given;
  if (s.paf != "-") {
    // The default name is settled as a -paf would be.
    const std::string paf = s.paf.empty() ? RunStages(s, "", s.fpre + kWorkPattern).resultNames()[1] : s.paf;
    const OutputTarget t = outputTarget(paf);
    switch (t.kind) {
      case OutputKind::StandardOutput:
        s.paf = "-";
        break;
      case OutputKind::StandardError:
        throw Failure((given.empty() ? paf : pafWho) +
                      ": that is olaprun's standard error, where its progress goes; give a file, or - for "
                      "standard output");
      case OutputKind::Stream:
        s.paf = paf;
        s.pafInPlace = true;
        break;
      case OutputKind::Refused:
        throw Failure(notPlaceable(paf, t));
      case OutputKind::File:
        if (t.link) s.paf = t.path;
        break;
    }
  }
  if (!s.gfa.empty() && s.gfa != "-") {
    const OutputTarget t = outputTarget(s.gfa);
    switch (t.kind) {
      case OutputKind::StandardOutput:
        s.gfa = "-";
        break;
      case OutputKind::StandardError:
        throw Failure("-gfa " + s.gfa + ": that is olaprun's standard error, where its progress goes; give a file, "
                      "or - for standard output");
      case OutputKind::Stream:
        s.gfaInPlace = true;
        break;
      case OutputKind::Refused:
        throw Failure(notPlaceable(s.gfa, t));
      case OutputKind::File:
        if (t.link) s.gfa = t.path;
        break;
    }
  }
  if (s.gfa == "-" && s.paf == "-")
    throw Failure("-paf - and -gfa -: both would go to standard output; give a file name to one of them");
  const RunStages stages(s, "", s.fpre + kWorkPattern);
  const std::vector<std::string> names = stages.resultNames(), drafts = stages.resultDrafts();
  const bool pafPlaced = !stages.pafToStandardOutput() && !stages.pafInPlace();
  const std::string prefixWho = "-fpre " + s.fpre + " -fsuf " + s.fsuf;

  // The list and the summary are read back by the run: files only. Through
  // a link they land on the file it names, which must lie on the file
  // system of their drafts, beside the names.
  for (size_t i : {size_t{0}, size_t{2}}) {
    const OutputTarget t = outputTarget(names[i]);
    if (t.kind != OutputKind::File) throw Failure(notPlaceable(names[i], t));
    if (!t.link) continue;
    const std::string who = names[i] + " (a link to " + t.path + ")";
    requireWritableFolder(who, t.path);
    struct stat draftFolder, targetFolder;
    if (::stat(folderOf(drafts[i]).c_str(), &draftFolder) == 0 &&
        ::stat(folderOf(t.path).c_str(), &targetFolder) == 0 && draftFolder.st_dev != targetFolder.st_dev)
      throw Failure(who + ": cannot move the result into place: the file lies on another file system than the "
                          "folder of -fpre, where the result is written first");
  }
  // The PREFIX folder is tried when the work folder is made, first thing.
  if (pafPlaced && !s.paf.empty()) requireWritableFolder(given.empty() ? names[1] : pafWho, names[1]);

  std::vector<Named> results{{"the neighbor list (" + names[0] + ")", names[0]},
                             {"the summary (" + names[2] + ")", names[2]}};
  if (pafPlaced)
    results.insert(results.begin() + 1,
                   {given.empty() ? "the PAF (" + names[1] + ")" : "the PAF (-paf " + given + ")", names[1]});
  if (stages.gfaPlaced()) {
    // The prefix's last folder is made by the run.
    if (folderOf(s.gfa) != folderOf(s.fpre + "x")) requireWritableFolder("-gfa " + s.gfa, s.gfa);
    results.push_back({"the GFA (-gfa " + s.gfa + ")", s.gfa});
  }
  // The report page and its MultiQC file: files written beside their names.
  const std::vector<std::string> page = stages.reportNames(), pageDrafts = stages.reportDrafts();
  const std::string pageWho = "-report " + s.report;
  for (size_t i = 0; i < page.size(); ++i) {
    const OutputTarget t = outputTarget(page[i]);
    if (t.kind != OutputKind::File) throw Failure(pageWho + ": " + notPlaceable(page[i], t));
    // The prefix's folder is made (and tried) with the work folder.
    if (folderOf(page[i]) != folderOf(s.fpre + "x")) requireWritableFolder(pageWho, page[i]);
    if (t.link) requireWritableFolder(pageWho, t.path);
    results.push_back({(i == 0 ? "the report page (" : "the report's MultiQC file (") + page[i] + ")", page[i]});
  }
  // The reads under the PAF's names appear only with mates, found once the
  // reads are packed: their name is settled as if they will.
  if (s.mates != 0) results.push_back({"the mates' reads (" + stages.matesReads() + ")", stages.matesReads()});
  std::vector<Named> inputs;
  for (const std::string& in : s.inputs) inputs.push_back({"the input " + in + " (-input)", in});
  refuseCollisions(results, inputs);
  for (size_t i = 0; i < page.size(); ++i) {
    requireShortEnough(pageWho, i == 0 ? "the report page" : "the report's MultiQC file", placeOf(page[i]), 0);
    requireShortEnough(pageWho, i == 0 ? "the report page's draft" : "the MultiQC file's draft", pageDrafts[i],
                       kTempNameRoom);
  }

  const std::string work = s.fpre + kWorkPattern;
  requireShortEnough(prefixWho, "the work folder", work, 0);
  requireShortEnough(prefixWho, "a file of the work folder", work + "/" + std::string(kWorkFileRoom, 'x'),
                     kTempNameRoom);
  const char* const what[] = {"the neighbor list", "the PAF", "the summary"};
  for (size_t i = 0; i < 3; ++i) {
    if (i == 1 && !pafPlaced) continue;
    const std::string& who = i == 1 && !given.empty() ? pafWho : prefixWho;
    requireShortEnough(who, what[i], placeOf(names[i]), 0);
    requireShortEnough(who, std::string(what[i]) + "'s draft", drafts[i], kTempNameRoom);
  }
  if (stages.gfaPlaced()) {
    requireShortEnough("-gfa " + s.gfa, "the GFA", s.gfa, 0);
    requireShortEnough("-gfa " + s.gfa, "the GFA's draft", stages.gfaDraft(), kTempNameRoom);
  }
  if (s.mates != 0) {
    requireShortEnough(prefixWho, "the mates' reads", placeOf(stages.matesReads()), 0);
    requireShortEnough(prefixWho, "the mates' reads' draft", stages.matesReadsDraft(), kTempNameRoom);
  }
}
