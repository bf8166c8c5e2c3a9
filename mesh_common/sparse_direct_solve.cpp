// The sparse direct solve of the potential system.
#include "sparse_direct_solve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "diagnostics.hpp"
#include "finite_values.hpp"
#include "solver_library.hpp"
#include "solver_threads.hpp"

namespace mesh_common {

std::string_view solver_failure_text(int status) {
  switch (status) {
    case -1: return "Zero Pivot detected";
    case -2: return "Out of memory";
    case -5: return "Number of columns less than one";
    default: return "An unclassifiable error occurred";
  }
}

void end_with_solver_failure(int status, std::string_view reason) {
  if (!reason.empty()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(reason.size()), reason.data());
    std::fflush(stderr);
  }
  std::fflush(stdout);
  std::printf("%.*s-Error, %.*s\n", static_cast<int>(sparse_solver_name.size()),
              sparse_solver_name.data(), static_cast<int>(solver_failure_text(status).size()),
              solver_failure_text(status).data());
  std::fflush(stdout);
  std::_Exit(256 + status);
}

SplitSystem split_potential_system(CsrUpper&& m, const std::vector<double>& rhs,
                                   const std::vector<uint8_t>& fixed, int sign) {
  const size_t n = m.rows();
  SplitSystem s;
  s.x.assign(n, 0.0);
  // 1. Rows with a non-zero entry anywhere in the full symmetric row.
  std::vector<uint8_t> nonzero(n, 0);
  for (size_t r = 1; r <= n; ++r)
    for (int64_t p = m.ia[r - 1] - 1; p < m.ia[r] - 1; ++p)
      if (m.a[p] != 0.0) nonzero[r - 1] = nonzero[m.ja[p] - 1] = 1;
  // 2. Fixed rows are solved as they stand, empty rows with nothing to carry get 0; the
  //    others form the block, numbered in node order.
  std::vector<int64_t> index(n, -1);
  for (size_t v = 0; v < n; ++v) {
    if (fixed[v + 1]) {
      s.x[v] = rhs[v];
    } else if (nonzero[v] || rhs[v] != 0.0) {
      index[v] = static_cast<int64_t>(s.block_node.size());
      s.block_node.push_back(static_cast<int64_t>(v));
    }
  }
  nonzero = {};
  // 3. The block's lower triangle by columns (an upper row read as a column), times the sign.
  SymmetricBlock& b = s.block;
  b.n = static_cast<int64_t>(s.block_node.size());
  b.p.assign(static_cast<size_t>(b.n) + 1, 0);
  for (int64_t k = 0; k < b.n; ++k) {
    const size_t r = static_cast<size_t>(s.block_node[k]) + 1;
    int64_t len = 0;
    for (int64_t p = m.ia[r - 1] - 1; p < m.ia[r] - 1; ++p) len += index[m.ja[p] - 1] >= 0;
    b.p[k + 1] = b.p[k] + len;
  }
  b.i.resize(static_cast<size_t>(b.p[b.n]));
  b.x.resize(b.i.size());
  const double factor = sign < 0 ? -1.0 : 1.0;
  for (int64_t k = 0; k < b.n; ++k) {
    const size_t r = static_cast<size_t>(s.block_node[k]) + 1;
    int64_t out = b.p[k];
    for (int64_t p = m.ia[r - 1] - 1; p < m.ia[r] - 1; ++p) {
      const int64_t c = index[m.ja[p] - 1];
      if (c < 0) continue;
      b.i[out] = c;
      b.x[out++] = factor * m.a[p];
    }
  }
  m = CsrUpper{};
  s.block_rhs.resize(static_cast<size_t>(b.n));
  for (int64_t k = 0; k < b.n; ++k) s.block_rhs[k] = factor * rhs[s.block_node[k]];
  return s;
}

namespace {

// What is not finite in the system handed to the factorisation: the first such matrix entry (its
// two nodes, the value with the sign it has in the matrix of the mesh), else the first such
// right-hand side.
[[gnu::cold]] std::string non_finite_system_text(const SplitSystem& s, int sign) {
  const SymmetricBlock& b = s.block;
  if (const size_t p = first_non_finite(b.x); p != all_finite) {
    const int64_t k = std::upper_bound(b.p.begin(), b.p.end(), static_cast<int64_t>(p)) - b.p.begin() - 1;
    const int64_t r = s.block_node[k] + 1, c = s.block_node[b.i[p]] + 1;
    return "matrix entry (" + std::to_string(r) + ", " + std::to_string(c) + ") of the system is " +
           number_text(sign < 0 ? -b.x[p] : b.x[p]);
  }
  const size_t k = first_non_finite(s.block_rhs);
  return "the right-hand side of node " + std::to_string(s.block_node[k] + 1) + " of the system is " +
         number_text(sign < 0 ? -s.block_rhs[k] : s.block_rhs[k]);
}

// Bytes in GB (10^9) with `digits` significant digits, without an exponent.
std::string gb_text(double bytes, int digits) {
  const double gb = bytes / 1e9;
  const int magnitude = gb > 0 ? static_cast<int>(std::floor(std::log10(gb))) : 0;
  const int decimals = std::clamp(digits - 1 - magnitude, 0, 9);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, gb);
  return text;
}

}  // namespace

std::string factor_room_refusal(double bytes, const MemoryRoom& room) {
  if (room.bound == MemoryRoom::Bound::none || bytes <= static_cast<double>(room.bytes)) return {};
  // Two significant digits, more while the two figures would read alike.
  std::string need, left;
  for (int digits = 2; digits <= 9 && need == left; ++digits) {
    need = gb_text(bytes, digits);
    left = gb_text(static_cast<double>(room.bytes), digits);
  }
  const char* bound = room.bound == MemoryRoom::Bound::cgroup ? "the memory limit of the job's cgroup"
                                                             : "the machine's available memory";
  return "the factor needs " + need + " GB, " + bound + " leaves " + left + " GB";
}

CholeskyOutcome solve_block(const SymmetricBlock& block, const std::vector<double>& rhs) {
  CholeskyOutcome out;
  const SolverLibrary& lib = solver_library();
  if (lib.solve == nullptr) {
    // A library that is missing or damaged is named; running out of memory says enough.
    if (lib.status != -2) out.reason = lib.reason;
    out.status = lib.status;
    return out;
  }
  const ThreadBudget budget = solver_thread_budget();
  lib.solve(
      block, rhs, [&budget](double flops) { return factor_threads(budget, flops); },
      [](double bytes) { return factor_room_refusal(bytes, memory_room()); }, out);
  return out;
}

SparseSolveResult solve_potential_system(CsrUpper&& matrix, const std::vector<double>& rhs,
                                         const std::vector<uint8_t>& fixed, int orientation_sign) {
  SparseSolveResult result;
  if (matrix.rows() < 1) {
    result.status = -5;
    return result;
  }
  try {
    SplitSystem s = split_potential_system(std::move(matrix), rhs, fixed, orientation_sign);
    result.block_rows = s.block.n;
    if (!all_values_finite(s.block.x) || !all_values_finite(s.block_rhs)) {
      result.status = -3;
      result.reason = non_finite_system_text(s, orientation_sign);
      return result;
    }
    if (s.block.n > 0) {
      CholeskyOutcome c = solve_block(s.block, s.block_rhs);
      result.relative_residual = c.relative_residual;
      result.reason = std::move(c.reason);
      if ((result.status = c.status) != 0) return result;
      for (int64_t k = 0; k < s.block.n; ++k) s.x[s.block_node[k]] = c.x[k];
    }
    if (const size_t v = first_non_finite(s.x); v != all_finite) {
      result.status = -3;
      result.reason = "the potential of node " + std::to_string(v + 1) + " is " + number_text(s.x[v]);
      return result;
    }
    result.x = std::move(s.x);
  } catch (const std::bad_alloc&) {
    result.status = -2;
  }
  return result;
}

}  // namespace mesh_common
