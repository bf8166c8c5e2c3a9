// Memory this process can still get before the kernel refuses it a page: what the memory limits
// of its cgroup leave, and what the machine has available.
//
// In:  the folder the kernel's files are read under ("/" for this process; a scratch folder
//      holding proc/self/cgroup, proc/self/mountinfo, proc/meminfo and the cgroup files in
//      tests).
// Out: the smaller of the two rooms and which one it is; none when neither can be read.
//
// The cgroup: every level from the process's memory cgroup up to the top of its mount, each its
// limit less what it uses (v2 memory.max and memory.current, "max" for none; v1
// memory.limit_in_bytes and memory.usage_in_bytes, up to a parent that does not count its
// children), the smallest of them. The cgroup's file pages (active_file and inactive_file of
// memory.stat) count as free: the kernel reclaims them before it refuses a page. So does the
// swap the level may still use (v2 memory.swap.max less memory.swap.current, v1
// memory.memsw.limit_in_bytes less memory.memsw.usage_in_bytes), at most the machine's free
// swap. The mounts come from proc/self/mountinfo, else the usual places under sys/fs/cgroup.
// The machine: MemAvailable plus SwapFree of proc/meminfo.
// A file that is missing, unreadable or holds no plain number is taken as no limit.
#pragma once

#include <cstdint>
#include <filesystem>

namespace mesh_common {

struct MemoryRoom {
  enum class Bound { none, cgroup, machine };
  Bound bound = Bound::none;  // which room is the smaller; none when neither could be read
  uint64_t bytes = 0;         // what it leaves
};

MemoryRoom memory_room(const std::filesystem::path& root = "/");

}  // namespace mesh_common
