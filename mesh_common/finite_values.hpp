// Finding a value that is not finite in a long array of float64 values.
//
// In:  the values.
// Out: the position of the first value that is NaN or infinite, or all_finite when all are
//      finite; or just whether all are.
//      One branch-free pass (a sum of v * 0.0 is 0 exactly when every v is finite) and a
//      second pass only when it is not, so the check costs little on healthy data.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace mesh_common {

inline constexpr size_t all_finite = static_cast<size_t>(-1);

inline size_t first_non_finite(std::span<const double> values) {
  double sum = 0.0;
  for (double v : values) sum += v * 0.0;
  if (sum == 0.0) return all_finite;
  for (size_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i])) return i;
  return all_finite;
}

inline bool all_values_finite(std::span<const double> values) {
  return first_non_finite(values) == all_finite;
}

}  // namespace mesh_common
