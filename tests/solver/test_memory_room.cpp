// The memory a solve can still get, read from a fake /proc and /sys tree (cgroup v1 and v2,
// limits along the path, file pages and swap, missing and damaged files), and the reason a
// factor that does not fit is refused with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "memory_room.hpp"
#include "sparse_direct_solve.hpp"
#include "tool_run.hpp"

using mesh_common::MemoryRoom;
using Bound = MemoryRoom::Bound;

namespace {

// Files of the fake tree by path under its root; a null text makes a folder in place of the
// file (a file that cannot be read).
using TreeFiles = std::vector<std::pair<const char*, const char*>>;

// Creates each entry under the root in list order, making parent folders first because the fake
// tree starts empty.
void write_tree(const test_support::RunDir& root, const TreeFiles& files) {
  for (const auto& [path, text] : files) {
    // A null text makes a folder at the file's own path, so a reader finds something there but
    // cannot read it as a file, as in the "unreadable files" cases.
    if (text == nullptr) {
      std::filesystem::create_directories(root / path);
      continue;
    }
    std::filesystem::create_directories((root / path).parent_path());
    root.write_text(path, text);
  }
}

// One cgroup2 mount at /sys/fs/cgroup whose root is "/", so the path in proc/self/cgroup, such as
// /job/step, is found directly below sys/fs/cgroup in the tree.
constexpr const char* v2_mount = "30 24 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// A v1 layout: a tmpfs at /sys/fs/cgroup holding cpu and memory hierarchies and a cgroup2 at
// unified, so v1 memory files live under sys/fs/cgroup/memory and v2 files under
// sys/fs/cgroup/unified.
constexpr const char* v1_mounts =
    "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// 8,192,000,000 bytes available, no swap.
constexpr const char* meminfo_8g = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\nSwapFree: 0 kB\n";
// 1,024,000,000 bytes of swap free.
constexpr const char* meminfo_8g_swap = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\nSwapFree: 1000000 kB\n";

// One fake tree with the bound and byte count memory_room must report for it; bound names which
// source left the least room, machine or cgroup, or none when nothing usable could be read.
struct RoomCase {
  const char* what;
  TreeFiles files;
  Bound bound;
  uint64_t bytes;
};

class MemoryRoomOf : public ::testing::TestWithParam<RoomCase> {};

// memory_room is handed the tree's root in place of /, so every path it reads resolves inside the
// fake tree; both fields are checked, so a right byte count from the wrong source still fails.
TEST_P(MemoryRoomOf, TightestRoomLeft) {
  const RoomCase& c = GetParam();
  test_support::RunDir root;
  write_tree(root, c.files);
  const MemoryRoom room = mesh_common::memory_room(root.path());
  // In "machine tighter than the cgroup" MemAvailable of 1,000,000 kB is 1,024,000,000 bytes,
  // below the job's 5,000,000,000 − 0, so the bound is machine; in "v2 nested limits with max" the
  // job leaves 3,000,000,000 − 1,000,000,000 = 2,000,000,000, less than the machine's
  // 8,192,000,000, and the step's "max" adds no limit.
  EXPECT_EQ(room.bound, c.bound);
  // File pages add back room, 1,000,000,000 − 900,000,000 + 500,000,000 = 600,000,000; usage over
  // the limit gives 0, not a wrapped number; limited swap adds 300,000,000 − 100,000,000 to
  // 500,000,000 for 700,000,000, and unlimited swap adds the machine's free 1,024,000,000 for
  // 1,524,000,000.
  EXPECT_EQ(room.bytes, c.bytes);
}

// The v1 limit 524,288,000 less usage 100,000,000 plus total_inactive_file 50,000,000 gives
// 474,288,000, leaving cache and inactive_file out; the v1 memsw room 600,000,000 − 150,000,000 =
// 450,000,000 is reported rather than the memory-only 400,000,000; a parent with use_hierarchy 0
// drops its 100,000,000 limit; a mount root equal to the cgroup path, or an escaped \040 space,
// still finds the files; an unreadable usage leaves the whole limit; numbers with trailing text, a
// sign, nothing or too many digits count as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryRoomOf,
    ::testing::Values(
        RoomCase{"no cgroup mount machine only",
                 {{"proc/self/cgroup", "0::/\n"},
                  {"proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/vda rw\n"},
                  {"proc/meminfo", meminfo_8g}},
                 Bound::machine, 8'192'000'000},
        RoomCase{"v2 nested limits with max",
                 {{"proc/self/cgroup", "0::/job/step\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/memory.current", "5000000000\n"},
                  {"sys/fs/cgroup/job/memory.max", "3000000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "1000000000\n"},
                  {"sys/fs/cgroup/job/step/memory.max", "max\n"},
                  {"sys/fs/cgroup/job/step/memory.current", "900000000\n"}},
                 Bound::cgroup, 2'000'000'000},
        RoomCase{"v2 child tighter than parent",
                 {{"proc/self/cgroup", "0::/job/step\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/job/memory.max", "3000000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "1000000000\n"},
                  {"sys/fs/cgroup/job/step/memory.max", "1000000000\n"},
                  {"sys/fs/cgroup/job/step/memory.current", "500000000\n"}},
                 Bound::cgroup, 500'000'000},
        RoomCase{"v2 file pages count as free",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/job/memory.max", "1000000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "900000000\n"},
                  {"sys/fs/cgroup/job/memory.stat",
                   "anon 400000000\nfile 500000000\nactive_file 300000000\ninactive_file 200000000\n"}},
                 Bound::cgroup, 600'000'000},
        RoomCase{"v2 usage above the limit",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/job/memory.max", "1000000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "1000004096\n"}},
                 Bound::cgroup, 0},
        RoomCase{"v2 swap it may still use",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", meminfo_8g_swap},
                  {"sys/fs/cgroup/job/memory.max", "1000000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "500000000\n"},
                  {"sys/fs/cgroup/job/memory.swap.max", "300000000\n"},
                  {"sys/fs/cgroup/job/memory.swap.current", "100000000\n"}},
                 Bound::cgroup, 700'000'000},
        RoomCase{"v2 swap without limit is the free swap",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", meminfo_8g_swap},
                  {"sys/fs/cgroup/job/memory.max", "1000000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "500000000\n"},
                  {"sys/fs/cgroup/job/memory.swap.max", "max\n"}},
                 Bound::cgroup, 1'524'000'000},
        RoomCase{"v2 mount showing the job s own cgroup",
                 {{"proc/self/cgroup", "0::/docker/abc\n"},
                  {"proc/self/mountinfo", "30 24 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
                  {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/memory.max", "2000000000\n"},
                  {"sys/fs/cgroup/memory.current", "500000000\n"}},
                 Bound::cgroup, 1'500'000'000},
        RoomCase{"v2 mount point with a space",
                 {{"proc/self/cgroup", "0::/job\n"},
                  {"proc/self/mountinfo", "30 24 0:26 / /mnt/cg\\040two rw - cgroup2 none rw\n"},
                  {"proc/meminfo", meminfo_8g},
                  {"mnt/cg two/job/memory.max", "700000000\n"},
                  {"mnt/cg two/job/memory.current", "200000000\n"}},
                 Bound::cgroup, 500'000'000},
        RoomCase{"no mountinfo the usual place",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/job/memory.max", "700000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "200000000\n"}},
                 Bound::cgroup, 500'000'000},
        RoomCase{"v1 limit with file pages",
                 {{"proc/self/cgroup", "4:memory:/process_api/abc\n1:cpu:/\n0::/\n"},
                  {"proc/self/mountinfo", v1_mounts}, {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
                  {"sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", "9223372036854771712\n"},
                  {"sys/fs/cgroup/memory/process_api/abc/memory.limit_in_bytes", "524288000\n"},
                  {"sys/fs/cgroup/memory/process_api/abc/memory.usage_in_bytes", "100000000\n"},
                  {"sys/fs/cgroup/memory/process_api/abc/memory.stat",
                   "cache 60000000\ninactive_file 1\ntotal_inactive_file 50000000\ntotal_active_file 0\n"}},
                 Bound::cgroup, 474'288'000},
        RoomCase{"v1 memory and swap limit",
                 {{"proc/self/cgroup", "4:memory:/job\n"}, {"proc/self/mountinfo", v1_mounts},
                  {"proc/meminfo", meminfo_8g_swap},
                  {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "500000000\n"},
                  {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "100000000\n"},
                  {"sys/fs/cgroup/memory/job/memory.memsw.limit_in_bytes", "600000000\n"},
                  {"sys/fs/cgroup/memory/job/memory.memsw.usage_in_bytes", "150000000\n"}},
                 Bound::cgroup, 450'000'000},
        RoomCase{"v1 parent not counting its children",
                 {{"proc/self/cgroup", "4:memory:/a/job\n"}, {"proc/self/mountinfo", v1_mounts},
                  {"proc/meminfo", meminfo_8g},
                  {"sys/fs/cgroup/memory/a/memory.use_hierarchy", "0\n"},
                  {"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "100000000\n"},
                  {"sys/fs/cgroup/memory/a/job/memory.limit_in_bytes", "1000000000\n"},
                  {"sys/fs/cgroup/memory/a/job/memory.usage_in_bytes", "0\n"}},
                 Bound::cgroup, 1'000'000'000},
        RoomCase{"machine tighter than the cgroup",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", "MemAvailable: 1000000 kB\n"},
                  {"sys/fs/cgroup/job/memory.max", "5000000000\n"},
                  {"sys/fs/cgroup/job/memory.current", "0\n"}},
                 Bound::machine, 1'024'000'000},
        RoomCase{"unreadable files",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", nullptr},
                  {"sys/fs/cgroup/job/memory.max", nullptr},
                  {"sys/fs/cgroup/job/memory.current", "0\n"}},
                 Bound::none, 0},
        RoomCase{"unreadable usage leaves the limit",
                 {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", v2_mount},
                  {"proc/meminfo", nullptr},
                  {"sys/fs/cgroup/job/memory.max", "400000000\n"},
                  {"sys/fs/cgroup/job/memory.current", nullptr}},
                 Bound::cgroup, 400'000'000},
        RoomCase{"garbage values",
                 {{"proc/self/cgroup", "0::/job\n4:memory:/job\n"}, {"proc/self/mountinfo", v1_mounts},
                  {"proc/meminfo", "MemAvailable: lots kB\n"},
                  {"sys/fs/cgroup/unified/job/memory.max", "12abc\n"},
                  {"sys/fs/cgroup/unified/memory.max", "-5\n"},
                  {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "\n"},
                  {"sys/fs/cgroup/memory/memory.limit_in_bytes", "99999999999999999999999\n"}},
                 Bound::none, 0},
        RoomCase{"nothing readable", {}, Bound::none, 0}),
    test_support::case_name<RoomCase>);

// A factor size in bytes, as a double, with the room it is measured against and the exact refusal
// text, empty when the factor is not refused.
struct RefusalCase {
  const char* what;
  double bytes;
  MemoryRoom room;
  const char* reason;
};

class FactorRefusal : public ::testing::TestWithParam<RefusalCase> {};

// factor_room_refusal only returns the text, so these cases need no process or files.
TEST_P(FactorRefusal, SaysWhatItNeedsAndWhatIsLeft) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(mesh_common::factor_room_refusal(c.bytes, c.room), c.reason);
}

// An unknown room (none) never refuses, even 1e12 bytes, and a factor equal to the room fits.
// Figures are in GB of 1e9 bytes with two significant digits, so 1.4e9 reads 1.4, 12.34e9 reads
// 12, 5e9 reads 5.0, 52e6 reads 0.052 and a room of 0 reads 0.0; where 1.443e9 and 1.42e9 would
// both read 1.4 a third digit is shown so the two differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, FactorRefusal,
    ::testing::Values(
        RefusalCase{"no room known", 1e12, {Bound::none, 0}, ""},
        RefusalCase{"fits exactly", 1e9, {Bound::cgroup, 1'000'000'000}, ""},
        RefusalCase{"cgroup", 1.4e9, {Bound::cgroup, 310'000'000},
                    "the factor needs 1.4 GB, the memory limit of the job's cgroup leaves 0.31 GB"},
        RefusalCase{"machine", 12.34e9, {Bound::machine, 5'000'000'000},
                    "the factor needs 12 GB, the machine's available memory leaves 5.0 GB"},
        RefusalCase{"close figures gain digits", 1.443e9, {Bound::cgroup, 1'420'000'000},
                    "the factor needs 1.44 GB, the memory limit of the job's cgroup leaves 1.42 GB"},
        RefusalCase{"nothing left", 52e6, {Bound::cgroup, 0},
                    "the factor needs 0.052 GB, the memory limit of the job's cgroup leaves 0.0 GB"}),
    test_support::case_name<RefusalCase>);

}  // namespace
