// Address space the process can still map, for allocations that must not be attempted when
// they cannot succeed.
//
// In:  a size in bytes.
// Out: whether a private writable anonymous mapping of that size can be made now (under the
//      address-space limit, RLIMIT_AS, and the kernel's commit accounting); the mapping is made
//      and released at once, without touching its pages.
// OpenBLAS retries a failed buffer allocation for ever, so the solver maps its buffers only
// after such a check. The process is single-threaded whenever it checks, so what fitted still
// fits when the allocation follows.
#pragma once

#include <sys/mman.h>

#include <cstdint>

namespace mesh_common {

inline bool address_space_free(uint64_t bytes) {
  if (bytes == 0) return true;
  void* p = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, static_cast<size_t>(bytes));
  return true;
}

}  // namespace mesh_common
