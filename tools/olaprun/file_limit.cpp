#include "file_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "failure.h"

FileNeed fileNeed(const RunShape& shape) {
  // One part is the whole table: no kmerfuse then.
  const unsigned long fuse = shape.parts > 1 ? 2UL * shape.parts + kSpareFiles : 0;
  const unsigned long merge = shape.shards + kSpareFiles;
  // olaprun itself reads one pipe per running program.
  const unsigned long own = shape.j + kSpareFiles;
  if (fuse >= merge && fuse >= own) return {fuse, "-parts", shape.parts, "kmerfuse holds 2 files per part"};
  if (merge >= own) return {merge, "-shards", shape.shards, "olapfuse holds 1 file per shard"};
  return {own, "-j", shape.j, "olaprun holds 1 pipe per running program"};
}

void ensureOpenFileLimit(const RunShape& shape) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    throw Failure(std::string("cannot read the limit on open files: ") + std::strerror(errno));
  if (limit.rlim_cur != limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const FileNeed need = fileNeed(shape);
  if (limit.rlim_cur == RLIM_INFINITY || need.files <= limit.rlim_cur) return;
  throw Failure(need.option + " " + std::to_string(need.value) + " needs about " + std::to_string(need.files) +
                " open files at once (" + need.why + "), but the limit is " +
                std::to_string(limit.rlim_cur) + ": lower " + need.option + " or raise the limit (ulimit -n " +
                std::to_string(need.files) + ")");
}
