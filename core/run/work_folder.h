// olaprun's work folder: PREFIX + "olaprun-work.XXXXXX", holding the
// intermediate files and the programs' logs, with a record of the process
// that made it (work_owner.h). Removed with everything in it when the object
// goes away, unless kept for the user.
#pragma once

#include <cstdint>
#include <string>

class WorkFolder {
 public:
  // Creates the folder, its owner record and its logs/ folder; a Failure
  // naming the folder when any of them can't be made (nothing is left).
  // The folder PREFIX names is made when it is missing and the one above
  // it exists; it is removed again with the work folder while empty.
  WorkFolder(const std::string& prefix, bool keep);
  // Removes the folder, or, when kept, drops its owner record and says on
  // standard error where it is. A failed removal is a warning there.
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::string& path() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  // Deletes an intermediate file (its path) once it has been used, unless
  // all are kept.
  void drop(const std::string& path) const;
  // The bytes of all regular files in the folder, its subfolders included.
  uint64_t bytes() const;

 private:
  std::string dir_;
  std::string made_;  // the folder of PREFIX when this made it
  bool keep_;
};
