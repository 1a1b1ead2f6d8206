/*
 * Estimates the open files the run's widest step needs and compares them with the process's limit,
 * raised first as far as it goes, so that a failure can name the option to lower.
 */
#include "file_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"

FileNeed fileNeed(const RunShape& shape) {
  // Every scan maps the whole table, part by part.
  const unsigned long scan = 2UL * shape.parts + kSpareFiles;
  // olaprun itself reads one pipe per running program.
  const unsigned long own = shape.j + kSpareFiles;
  // With 100 parts and -j 8 this compares 232 with 40 and names -parts; a tie names -parts too.
  if (scan >= own) return {scan, "-parts", shape.parts, "olapscan maps 2 files per part"};
  return {own, "-j", shape.j, "olaprun holds 1 pipe per running program"};
}

void ensureOpenFileLimit(const RunShape& shape) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    throw Failure(std::string("cannot read the limit on open files: ") + std::strerror(errno));
  if (limit.rlim_cur != limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // limit takes the raised value only on success, so the check below uses what is really in
    // force.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const FileNeed need = fileNeed(shape);
  if (limit.rlim_cur == RLIM_INFINITY || need.files <= limit.rlim_cur) return;
  throw Failure(need.option + " " + std::to_string(need.value) + " needs about " + std::to_string(need.files) +
                " open files at once (" + need.why + "), but the limit is " +
                std::to_string(limit.rlim_cur) + ": lower " + need.option + " or raise the limit (ulimit -n " +
                std::to_string(need.files) + ")");
}
