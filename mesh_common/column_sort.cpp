// Column sort on a column-major int32 matrix with m rows.
#include "column_sort.hpp"

#include <utility>

namespace mesh_common {
namespace {

// m rows known at compile time (the face sort uses 1, 2 and 3).
template <int M>
struct FixedColumns {
  int32_t* a;
  int32_t* index;
  int32_t key(int64_t i) const { return a[M * i]; }
  void swap(int64_t i, int64_t j) {
    for (int r = 0; r < M; ++r) std::swap(a[M * i + r], a[M * j + r]);
    std::swap(index[i], index[j]);
  }
};

struct AnyColumns {
  int m;
  int32_t* a;
  int32_t* index;
  int32_t key(int64_t i) const { return a[m * i]; }
  void swap(int64_t i, int64_t j) {
    for (int r = 0; r < m; ++r) std::swap(a[m * i + r], a[m * j + r]);
    std::swap(index[i], index[j]);
  }
};

template <class C>
void run(C c, int64_t n) {
  if (n > 1) column_sort_detail::sort_range(c, 0, n - 1);
}

}  // namespace

void sort_columns(int m, int64_t n, int32_t* matrix, int32_t* index) {
  switch (m) {
    case 1: return run(FixedColumns<1>{matrix, index}, n);
    case 2: return run(FixedColumns<2>{matrix, index}, n);
    case 3: return run(FixedColumns<3>{matrix, index}, n);
    default: return run(AnyColumns{m, matrix, index}, n);
  }
}

}  // namespace mesh_common
