// The sparse direct solve of the potential system.
#include "sparse_direct_solve.hpp"

#include <suitesparse/cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace mesh_common {

std::string_view solver_failure_text(int status) {
  switch (status) {
    case -1: return "Zero Pivot detected";
    case -2: return "Out of memory";
    case -5: return "Number of columns less than one";
    default: return "An unclassifiable error occurred";
  }
}

void end_with_solver_failure(int status) {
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

// r = b - A x for the symmetric block held as its lower triangle; returns max|r|.
double residual(const SymmetricBlock& a, const std::vector<double>& b, const std::vector<double>& x,
                std::vector<double>& r) {
  r = b;
  for (int64_t j = 0; j < a.n; ++j)
    for (int64_t p = a.p[j]; p < a.p[j + 1]; ++p) {
      const int64_t i = a.i[p];
      r[i] -= a.x[p] * x[j];
      if (i != j) r[j] -= a.x[p] * x[i];
    }
  double worst = 0.0;
  for (double v : r) worst = std::max(worst, std::fabs(v));
  return worst;
}

double max_abs(const std::vector<double>& v) {
  double worst = 0.0;
  for (double e : v) worst = std::max(worst, std::fabs(e));
  return worst;
}

bool all_finite(const std::vector<double>& v) {
  for (double e : v)
    if (!std::isfinite(e)) return false;
  return true;
}

int status_of(const cholmod_common& c) {
  if (c.status == CHOLMOD_OUT_OF_MEMORY) return -2;
  if (c.status == CHOLMOD_NOT_POSDEF) return -1;
  return -3;
}

// Owns a CHOLMOD workspace, its factor and its dense vectors.
class Cholmod {
 public:
  Cholmod() {
    cholmod_l_start(&c_);
    c_.print = 0;  // failures are reported by the caller
    c_.supernodal = CHOLMOD_SUPERNODAL;
    c_.nmethods = 1;
    c_.method[0].ordering = CHOLMOD_METIS;
    c_.postorder = 1;
  }
  ~Cholmod() {
    if (factor_ != nullptr) cholmod_l_free_factor(&factor_, &c_);
    cholmod_l_finish(&c_);
  }
  Cholmod(const Cholmod&) = delete;
  Cholmod& operator=(const Cholmod&) = delete;

  // Analysis and factorisation of the block; 0 or a failure code.
  int factor(const SymmetricBlock& a) {
    cholmod_sparse s = view(a);
    factor_ = cholmod_l_analyze(&s, &c_);
    if (factor_ == nullptr || c_.status < CHOLMOD_OK) return status_of(c_);
    flops_ = c_.fl;
    fit_threads_to_factor(flops_);
    if (!cholmod_l_factorize(&s, factor_, &c_) || c_.status < CHOLMOD_OK) return status_of(c_);
    if (c_.status == CHOLMOD_NOT_POSDEF || factor_->minor < factor_->n) return -1;
    return 0;
  }

  // x = A^-1 b with the factor; 0 or a failure code.
  int solve(const std::vector<double>& b, std::vector<double>& x) {
    cholmod_dense rhs = dense_view(b);
    cholmod_dense* sol = cholmod_l_solve(CHOLMOD_A, factor_, &rhs, &c_);
    if (sol == nullptr) return c_.status == CHOLMOD_OUT_OF_MEMORY ? -2 : -3;
    const double* v = static_cast<const double*>(sol->x);
    x.assign(v, v + b.size());
    cholmod_l_free_dense(&sol, &c_);
    return 0;
  }

  double factor_bytes() const {
    if (factor_ == nullptr) return 0;
    return 8.0 * static_cast<double>(factor_->xsize) +
           8.0 * static_cast<double>(factor_->ssize + factor_->nsuper + 1 + factor_->n);
  }
  double peak_bytes() const { return static_cast<double>(c_.memory_usage); }
  double flops() const { return flops_; }

 private:
  static cholmod_sparse view(const SymmetricBlock& a) {
    cholmod_sparse s{};
    s.nrow = s.ncol = static_cast<size_t>(a.n);
    s.nzmax = a.i.size();
    s.p = const_cast<int64_t*>(a.p.data());
    s.i = const_cast<int64_t*>(a.i.data());
    s.x = const_cast<double*>(a.x.data());
    s.stype = -1;  // lower triangle stored
    s.itype = CHOLMOD_LONG;
    s.xtype = CHOLMOD_REAL;
    s.dtype = CHOLMOD_DOUBLE;
    s.sorted = 1;
    s.packed = 1;
    return s;
  }
  static cholmod_dense dense_view(const std::vector<double>& b) {
    cholmod_dense d{};
    d.nrow = b.size();
    d.ncol = 1;
    d.nzmax = b.size();
    d.d = b.size();
    d.x = const_cast<double*>(b.data());
    d.xtype = CHOLMOD_REAL;
    d.dtype = CHOLMOD_DOUBLE;
    return d;
  }

  cholmod_common c_{};
  cholmod_factor* factor_ = nullptr;
  double flops_ = 0;
};

constexpr double residual_limit = 1e-8;
constexpr double refine_above = 1e-12;
constexpr int max_refinement_steps = 2;

}  // namespace

CholeskyOutcome cholesky_solve(const SymmetricBlock& a, const std::vector<double>& b) {
  CholeskyOutcome out;
  try {
    set_solver_threads();
    Cholmod solver;
    if ((out.status = solver.factor(a)) != 0) return out;
    if ((out.status = solver.solve(b, out.x)) != 0) return out;
    // Relative residual, improved by refinement while it is not small.
    const double bnorm = max_abs(b);
    std::vector<double> r, dx;
    auto relative = [&](double rnorm) {
      return rnorm == 0.0 ? 0.0 : (bnorm > 0.0 ? rnorm / bnorm : INFINITY);
    };
    out.relative_residual = relative(residual(a, b, out.x, r));
    for (int step = 0; step < max_refinement_steps && out.relative_residual > refine_above &&
                       std::isfinite(out.relative_residual);
         ++step) {
      if ((out.status = solver.solve(r, dx)) != 0) return out;
      std::vector<double> candidate = out.x;
      for (size_t k = 0; k < candidate.size(); ++k) candidate[k] += dx[k];
      std::vector<double> rc;
      const double rel = relative(residual(a, b, candidate, rc));
      if (!(rel < out.relative_residual)) break;
      out.x = std::move(candidate);
      r = std::move(rc);
      out.relative_residual = rel;
      out.refinement_steps = step + 1;
    }
    out.factor_bytes = solver.factor_bytes();
    out.solver_peak_bytes = solver.peak_bytes();
    out.factor_flops = solver.flops();
    if (!all_finite(out.x) || !(out.relative_residual <= residual_limit)) out.status = -3;
  } catch (const std::bad_alloc&) {
    out.status = -2;
  }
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
    if (!all_finite(s.block.x) || !all_finite(s.block_rhs)) {
      result.status = -3;
      return result;
    }
    if (s.block.n > 0) {
      CholeskyOutcome c = cholesky_solve(s.block, s.block_rhs);
      result.relative_residual = c.relative_residual;
      if ((result.status = c.status) != 0) return result;
      for (int64_t k = 0; k < s.block.n; ++k) s.x[s.block_node[k]] = c.x[k];
    }
    if (!all_finite(s.x)) {
      result.status = -3;
      return result;
    }
    result.x = std::move(s.x);
  } catch (const std::bad_alloc&) {
    result.status = -2;
  }
  return result;
}

}  // namespace mesh_common
