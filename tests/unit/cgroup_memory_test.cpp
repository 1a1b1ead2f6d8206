// What a process's control groups leave it, read from fake cgroup trees in
// a temporary folder: v2 and v1, nested limits, no limit, page cache,
// malformed files, groups mounted as a container sees them.
#include "base/cgroup_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/memory_budget.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::writeBytes;
namespace fs = std::filesystem;

constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t GiB = uint64_t{1} << 30;

// An ordinary disk mount, there to be passed over when the cgroup mounts are looked for.
const std::string kRootMount = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
const std::string kV2Mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";
// Only the last of these lines carries the memory controller. The tmpfs and the cpu hierarchy must
// not be taken for it.
const std::string kV1Mounts =
    "36 23 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:10 - cgroup cgroup rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime shared:20 - cgroup cgroup rw,memory\n";

std::string n(uint64_t v) { return std::to_string(v) + "\n"; }

// An expected value of nullopt means that no group sets a limit, while 0 means a limit that is
// used up. The two must not be mixed up.
struct Case {
  const char* what;
  std::string procCgroup;
  std::string mountinfo;
  std::map<std::string, std::string> files;  // under the fixture root
  std::optional<uint64_t> expected;
};

void writeTree(const TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [path, text] : files) {
    // The keys name files several folders deep, so the parents are made before the file is
    // written. Folders that an earlier key already made are no error.
    fs::create_directories(fs::path(dir.file(path)).parent_path());
    writeBytes(dir.file(path), text);
  }
}

// For each group from the process's own up to the mount, what is left is the limit less the use,
// and the smallest result counts. In the first case the step has no limit, so the job decides with
// 8 - 1 = 7 GiB. In the second the step leaves 2 - 0.5 = 1.5 GiB, below the job's 7.
TEST(CgroupMemory, TheSmallestLimitLessUseOfTheGroupsAndTheirParents) {
  // The v1 memory folder lies below the v2 mount point, so one fixture tree can hold both kinds,
  // as the case with both limited does.
  const std::string v2 = "/sys/fs/cgroup/";
  const std::string v1 = "/sys/fs/cgroup/memory/";
  // File cache is taken off the use: with 3 GiB used, of which 1 active and 1 inactive, 1 counts
  // and 8 - 1 = 7 GiB remain. Under v1 the total_ lines are the ones that count: 256 + 256 MiB of
  // cache turn a use of 2 GiB into 1.5, so 2.5 of 4 remain. The plain lines of 1 byte beside them
  // would give a different answer. Use above the limit gives 0 and must not wrap around to a huge
  // unsigned number.
  const Case cases[] = {
      {"v2: the job's limit holds its step, which has none of its own",
       "0::/job/step\n", kRootMount + kV2Mount,
       {{v2 + "job/memory.max", n(8 * GiB)}, {v2 + "job/memory.current", n(1 * GiB)},
        {v2 + "job/step/memory.max", "max\n"}, {v2 + "job/step/memory.current", n(GiB / 2)}},
       7 * GiB},
      {"v2: the step's own limit, lower than the job's",
       "0::/job/step\n", kRootMount + kV2Mount,
       {{v2 + "job/memory.max", n(8 * GiB)}, {v2 + "job/memory.current", n(1 * GiB)},
        {v2 + "job/step/memory.max", n(2 * GiB)}, {v2 + "job/step/memory.current", n(GiB / 2)}},
       3 * GiB / 2},
      {"v2: memory.high below memory.max",
       "0::/job\n", kV2Mount,
       {{v2 + "job/memory.max", n(8 * GiB)}, {v2 + "job/memory.high", n(6 * GiB)},
        {v2 + "job/memory.current", n(1 * GiB)}},
       5 * GiB},
      {"v2: page cache counts as free",
       "0::/job\n", kV2Mount,
       {{v2 + "job/memory.max", n(8 * GiB)}, {v2 + "job/memory.current", n(3 * GiB)},
        {v2 + "job/memory.stat", "anon 1073741824\nfile 2147483648\nactive_file 1073741824\n"
                                 "inactive_file 1073741824\nshmem 0\n"}},
       7 * GiB},
      {"v2: use past the limit leaves nothing", "0::/job\n", kV2Mount,
       {{v2 + "job/memory.max", n(1 * GiB)}, {v2 + "job/memory.current", n(2 * GiB)}}, 0},
      {"v2: no limit anywhere", "0::/user.slice/session-1.scope\n", kRootMount + kV2Mount,
       {{v2 + "user.slice/memory.max", "max\n"}, {v2 + "user.slice/memory.current", n(5 * GiB)},
        {v2 + "user.slice/session-1.scope/memory.max", "max\n"}},
       std::nullopt},
      {"v1: the job's limit, its parent's the kernel's 'none'",
       "12:pids:/slurm/uid_0/job_1\n4:memory:/slurm/uid_0/job_1\n1:name=systemd:/\n0::/\n",
       kRootMount + kV1Mounts,
       {{v1 + "slurm/memory.limit_in_bytes", "9223372036854771712\n"},
        {v1 + "slurm/memory.usage_in_bytes", n(6 * GiB)},
        {v1 + "slurm/uid_0/job_1/memory.limit_in_bytes", n(4 * GiB)},
        {v1 + "slurm/uid_0/job_1/memory.usage_in_bytes", n(2 * GiB)},
        {v1 + "slurm/uid_0/job_1/memory.stat",
         "cache 536870912\ninactive_file 1\nactive_file 1\ntotal_inactive_file 268435456\n"
         "total_active_file 268435456\n"}},
       2 * GiB + GiB / 2},
      {"v1: the memory controller mounted with another", "5:cpu,memory:/box\n",
       "40 36 0:36 / /sys/fs/cgroup/cpu,memory rw,relatime - cgroup cgroup rw,cpu,memory\n",
       {{"/sys/fs/cgroup/cpu,memory/box/memory.limit_in_bytes", n(512 * MiB)},
        {"/sys/fs/cgroup/cpu,memory/box/memory.usage_in_bytes", n(12 * MiB)}},
       500 * MiB},
      {"v1: a container's own group mounted as the root of the hierarchy",
       "4:memory:/docker/0123abcd\n",
       "40 36 0:36 /docker/0123abcd /sys/fs/cgroup/memory ro,relatime - cgroup cgroup rw,memory\n",
       {{v1 + "memory.limit_in_bytes", n(2 * GiB)}, {v1 + "memory.usage_in_bytes", n(1 * GiB)}},
       1 * GiB},
      {"v2: a path shown that is not mounted here (the host's) falls back to the mount",
       "0::/../../host/thing\n", kV2Mount,
       {{v2 + "memory.max", n(3 * GiB)}, {v2 + "memory.current", n(1 * GiB)}},
       2 * GiB},
      {"v2: a mount point with a space in it", "0::/a\n",
       "30 23 0:26 / /my\\040cgroups rw - cgroup2 cgroup2 rw\n",
       {{"/my cgroups/a/memory.max", n(100 * MiB)}, {"/my cgroups/a/memory.current", n(1 * MiB)}},
       99 * MiB},
      {"hybrid: v1 memory and a v2 tree without memory files", "4:memory:/job\n0::/job\n",
       kV1Mounts + "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
       {{v1 + "job/memory.limit_in_bytes", n(3 * GiB)}, {v1 + "job/memory.usage_in_bytes", n(1 * GiB)},
        {"/sys/fs/cgroup/unified/job/cgroup.procs", ""}},
       2 * GiB},
      {"v2 and v1 both limited: the lower", "4:memory:/job\n0::/job\n", kV1Mounts + kV2Mount,
       {{v1 + "job/memory.limit_in_bytes", n(3 * GiB)}, {v1 + "job/memory.usage_in_bytes", n(1 * GiB)},
        {v2 + "job/memory.max", n(5 * GiB / 2)}, {v2 + "job/memory.current", n(1 * GiB)}},
       3 * GiB / 2},
      {"malformed: a limit that is no number is no limit", "0::/job/step\n", kV2Mount,
       {{v2 + "job/memory.max", "lots\n"}, {v2 + "job/memory.current", n(1 * GiB)},
        {v2 + "job/step/memory.max", "-5\n"}, {v2 + "job/step/memory.current", n(1 * GiB)}},
       std::nullopt},
      {"malformed: a use that is no number leaves the whole limit", "0::/job\n", kV2Mount,
       {{v2 + "job/memory.max", n(2 * GiB)}, {v2 + "job/memory.current", "1 GB\n"},
        {v2 + "job/memory.stat", "active_file many\n"}},
       2 * GiB},
      {"malformed: a memory.stat of nonsense leaves the use as it is", "0::/job\n", kV2Mount,
       {{v2 + "job/memory.max", n(2 * GiB)}, {v2 + "job/memory.current", n(1 * GiB)},
        {v2 + "job/memory.stat", "\x01\x02 garbage\nactive_file\n"}},
       1 * GiB},
      {"malformed: a limit past 2^64 is none", "0::/job\n", kV2Mount,
       {{v2 + "job/memory.max", "99999999999999999999\n"}, {v2 + "job/memory.current", n(1 * GiB)}},
       std::nullopt},
      {"no cgroup file system mounted", "0::/job\n", kRootMount, {{v2 + "job/memory.max", n(1 * GiB)}},
       std::nullopt},
      {"a /proc/self/cgroup of nonsense", "nonsense\n::\n7\n", kV2Mount, {{v2 + "memory.max", n(1 * GiB)}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new folder, because files left by one would change the next. The
    // memory.high of 6 GiB, for instance, would turn the 7 GiB expected of the page cache case
    // into 5.
    TempDir root;
    writeTree(root, c.files);
    // The two texts stand in for what the kernel reports about the process and its mounts.
    // memoryCgroups turns them into folders below the fixture root, and cgroupAvailable then works
    // out what those groups leave.
    const std::optional<uint64_t> got = cgroupAvailable(memoryCgroups(c.procCgroup, c.mountinfo, root.path()));
    // The optionals are compared whole, so a result of 0 does not pass where nullopt is expected,
    // nor the other way round.
    EXPECT_EQ(got, c.expected);
  }
}

// Looks at the first of the two steps alone, so that a wrong folder shows up as such and not just
// as a wrong amount.
TEST(CgroupMemory, GroupsArePlacedUnderTheirMount) {
  TempDir root;
  writeTree(root, {{"/sys/fs/cgroup/memory/job/step/memory.limit_in_bytes", n(GiB)},
                   {"/sys/fs/cgroup/job/step/memory.max", n(GiB)}});
  // The cpu line names a group too, but has no bearing on memory and must yield nothing. The v2
  // path ends in a slash, which must not survive into the folder.
  const std::vector<MemoryCgroup> groups =
      memoryCgroups("4:memory:/job/step\n1:cpu:/elsewhere\n0::/job/step/\n", kV1Mounts + kV2Mount, root.path());
  // Stops the test before groups[0] and groups[1] are read from a list that may be shorter.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].folder, root.file("sys/fs/cgroup/memory/job/step"));
  // The mount is checked beside the folder because the parents whose limits also count lie between
  // the two.
  EXPECT_EQ(groups[0].mount, root.file("sys/fs/cgroup/memory"));
  EXPECT_FALSE(groups[0].v2);
  EXPECT_EQ(groups[1].folder, root.file("sys/fs/cgroup/job/step"));
  EXPECT_EQ(groups[1].mount, root.file("sys/fs/cgroup"));
  EXPECT_TRUE(groups[1].v2);
}

// On the machine's side 0 means unknown, so it never wins over a known group limit. When neither
// side knows anything, the answer stays 0.
TEST(CgroupMemory, TheLesserOfMachineAndGroups) {
  EXPECT_EQ(lesserAvailable(8 * GiB, std::nullopt), 8 * GiB);
  EXPECT_EQ(lesserAvailable(8 * GiB, 2 * GiB), 2 * GiB);
  EXPECT_EQ(lesserAvailable(1 * GiB, 2 * GiB), 1 * GiB);
  EXPECT_EQ(lesserAvailable(0, 2 * GiB), 2 * GiB);  // the machine's unknown
  EXPECT_EQ(lesserAvailable(0, std::nullopt), 0u);
  // A full group is not "unknown" (0), which would mean no limit.
  EXPECT_EQ(lesserAvailable(8 * GiB, 0), 1u);
  // Follows a full group through to the worker count: 0 bytes left become 1, which is far less
  // than the 1 MiB given here, and the result is still one worker and not none. Passed on as 0,
  // the full group would read as unknown and set no bound.
  EXPECT_EQ(workersThatFit(8, lesserAvailable(8 * GiB, 0), 0, MiB), 1u);
}

}  // namespace
