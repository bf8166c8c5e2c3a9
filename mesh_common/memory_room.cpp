// Memory the process can still get, from its cgroup's memory files and /proc/meminfo.
#include "memory_room.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_files.hpp"

namespace mesh_common {

namespace fs = std::filesystem;

namespace {

using Bytes = std::optional<uint64_t>;
constexpr uint64_t unbounded = std::numeric_limits<uint64_t>::max();

uint64_t minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }
uint64_t plus(uint64_t a, uint64_t b) { return a > unbounded - b ? unbounded : a + b; }

std::optional<uint64_t> plain_number(std::string_view t) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// A file holding one number, or "max" (unbounded).
Bytes number_file(const fs::path& p) {
  std::string t = kernel_file_text(p);
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  if (t == "max") return unbounded;
  return plain_number(t);
}

// The number after `name` on a line of a "name value" text (memory.stat, meminfo).
Bytes named_value(const std::string& text, std::string_view name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && key == name) return plain_number(value);
  }
  return std::nullopt;
}

// The memory files of one cgroup version.
struct CgroupFiles {
  const char* limit;
  const char* usage;
  const char* swap_limit;
  const char* swap_usage;
  const char* active_file;    // in memory.stat
  const char* inactive_file;
  bool memory_and_swap;       // the swap limit and usage count memory and swap together
};
constexpr CgroupFiles v2_files{"memory.max", "memory.current", "memory.swap.max", "memory.swap.current",
                               "active_file", "inactive_file", false};
constexpr CgroupFiles v1_files{"memory.limit_in_bytes", "memory.usage_in_bytes",
                               "memory.memsw.limit_in_bytes", "memory.memsw.usage_in_bytes",
                               "total_active_file", "total_inactive_file", true};

// What one cgroup folder's limit leaves, with the swap it may still use; none without a limit.
Bytes level_room(const fs::path& dir, const CgroupFiles& f, uint64_t swap_free) {
  const Bytes limit = number_file(dir / f.limit);
  if (!limit || *limit == unbounded) return std::nullopt;
  const std::string stat = kernel_file_text(dir / "memory.stat");
  const uint64_t file_pages = plus(named_value(stat, f.active_file).value_or(0),
                                   named_value(stat, f.inactive_file).value_or(0));
  const uint64_t memory = minus(*limit, minus(number_file(dir / f.usage).value_or(0), file_pages));
  const Bytes swap_limit = number_file(dir / f.swap_limit);
  if (!swap_limit || *swap_limit == unbounded) return plus(memory, swap_free);
  const uint64_t swap_used = minus(number_file(dir / f.swap_usage).value_or(0), file_pages);
  if (f.memory_and_swap) return std::min(plus(memory, swap_free), minus(*swap_limit, swap_used));
  return plus(memory, std::min(swap_free, minus(*swap_limit, swap_used)));
}

// The smallest room from `top / rel` up to `top`. A v1 parent that does not count its
// children's memory (memory.use_hierarchy 0) does not limit them either.
Bytes smallest_room(const fs::path& top, fs::path rel, const CgroupFiles& f, uint64_t swap_free) {
  Bytes best;
  for (;;) {
    const Bytes r = level_room(top / rel, f, swap_free);
    if (r && (!best || *r < *best)) best = r;
    if (rel.empty() || rel.parent_path() == rel) break;
    rel = rel.parent_path();
    if (f.memory_and_swap && number_file(top / rel / "memory.use_hierarchy") == Bytes{0}) break;
  }
  return best;
}

Bytes smaller(Bytes a, Bytes b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// A field of mountinfo with its octal escapes (\040 for a space) decoded.
std::string unescaped(const std::string& s) {
  std::string out;
  const auto octal = [&s](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '\\' && octal(k + 1) && octal(k + 2) && octal(k + 3)) {
      out += static_cast<char>((s[k + 1] - '0') * 64 + (s[k + 2] - '0') * 8 + (s[k + 3] - '0'));
      k += 3;
    } else {
      out += s[k];
    }
  }
  return out;
}

// A mount of a cgroup hierarchy: the part of the hierarchy it shows and where.
struct CgroupMount {
  bool v2 = false;
  fs::path shown;  // the hierarchy's folder at the mount point ("/" for all of it)
  fs::path point;
};

std::vector<CgroupMount> cgroup_mounts(const std::string& mountinfo) {
  std::vector<CgroupMount> mounts;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream left(line.substr(0, dash)), right(line.substr(dash + 3));
    std::string id, parent, device, root, point, type, source, options;
    if (!(left >> id >> parent >> device >> root >> point) || !(right >> type >> source >> options)) continue;
    if (type == "cgroup2" || (type == "cgroup" && comma_list_has(options, "memory")))
      mounts.push_back({type == "cgroup2", unescaped(root), unescaped(point)});
  }
  return mounts;
}

// `path` relative to `base` when it lies inside it.
std::optional<fs::path> inside(const fs::path& path, const fs::path& base) {
  const fs::path rel = path.lexically_normal().lexically_relative(base.lexically_normal());
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return rel == "." ? fs::path() : rel;
}

// The smallest room along the process's memory cgroups of every hierarchy that has them.
Bytes cgroup_room(const fs::path& root, uint64_t swap_free) {
  const std::vector<CgroupMount> mounts = cgroup_mounts(kernel_file_text(root / "proc/self/mountinfo"));
  Bytes best;
  for (const CgroupLine& c : cgroup_lines(kernel_file_text(root / "proc/self/cgroup"))) {
    if (!c.v2 && !c.has_controller("memory")) continue;
    const CgroupFiles& files = c.v2 ? v2_files : v1_files;
    bool mounted = false;
    for (const CgroupMount& m : mounts) {
      if (m.v2 != c.v2) continue;
      mounted = true;
      if (const auto rel = inside(c.path, m.shown))
        best = smaller(best, smallest_room(root / m.point.relative_path(), *rel, files, swap_free));
    }
    if (mounted) continue;
    // No mount listed: the usual places (v2 alone or beside v1 as "unified"; v1 by controllers).
    const fs::path rel = fs::path(c.path).relative_path();
    const fs::path sys = root / "sys/fs/cgroup";
    for (const fs::path& top : c.v2 ? std::vector<fs::path>{sys, sys / "unified"}
                                    : std::vector<fs::path>{sys / "memory", sys / c.controllers})
      best = smaller(best, smallest_room(top, rel, files, swap_free));
  }
  return best;
}

uint64_t kib(uint64_t v) { return v > unbounded / 1024 ? unbounded : v * 1024; }

}  // namespace

MemoryRoom memory_room(const fs::path& root) {
  const std::string meminfo = kernel_file_text(root / "proc/meminfo");
  const Bytes available = named_value(meminfo, "MemAvailable:");
  const uint64_t swap_free = kib(named_value(meminfo, "SwapFree:").value_or(0));
  MemoryRoom room;
  if (available) {
    room.bound = MemoryRoom::Bound::machine;
    room.bytes = plus(kib(*available), swap_free);
  }
  if (const Bytes cgroup = cgroup_room(root, swap_free);
      cgroup && (room.bound == MemoryRoom::Bound::none || *cgroup < room.bytes)) {
    room.bound = MemoryRoom::Bound::cgroup;
    room.bytes = *cgroup;
  }
  return room;
}

}  // namespace mesh_common
