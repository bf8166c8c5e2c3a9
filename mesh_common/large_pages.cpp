// Allocation of large arrays on transparent huge pages.
//
// The tools allocate a few arrays of hundreds of megabytes on real head meshes; faulting them
// in 4 KiB pages costs more than the work done on them. Every allocation of at least 4 MiB is
// advised for huge pages (the kernel then backs it with 2 MiB pages where it can); smaller ones
// are left alone. Memory comes from malloc and goes back with free, as usual.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace mesh_common {
namespace {

constexpr std::size_t kLargeBytes = std::size_t{4} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

void* allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (n >= kLargeBytes) {
    std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  return p;
}

}  // namespace

// Referenced by run_tool so that this object is always linked into the tools.
void use_large_pages() {}

}  // namespace mesh_common

void* operator new(std::size_t n) { return mesh_common::allocate(n); }
void* operator new[](std::size_t n) { return mesh_common::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return mesh_common::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return mesh_common::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
