// The sparse Cholesky solve with CHOLMOD on OpenBLAS (the solver library's only source).
#include "cholesky_solve.hpp"

#include <pthread.h>
#include <suitesparse/cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include <omp.h>

#include "address_space.hpp"
#include "finite_values.hpp"

extern "C" {
void openblas_set_num_threads(int);
int openblas_get_num_threads(void);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
}

namespace mesh_common {

namespace {

// OpenBLAS's buffer per thread and for the calling thread (its BUFFER_SIZE on x86-64 and
// aarch64, plus a page); mapped when the thread count grows, never given back.
constexpr uint64_t blas_buffer_bytes = (uint64_t{128} << 20) + 4096;
// Left free besides what is counted: CHOLMOD's and the C library's small allocations.
constexpr uint64_t spare_bytes = uint64_t{32} << 20;

// Buffers OpenBLAS has mapped (thread buffers and the calling thread's); -1 before the first
// solve, when only the buffers of its start-up thread count exist.
int blas_buffers_mapped = -1;

// Stack of an OpenMP worker thread: OMP_STACKSIZE or GOMP_STACKSIZE ("512K", "8M", "1G"; a
// plain number is in kilobytes), else the threads' default.
uint64_t worker_stack_bytes() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    char* end = nullptr;
    const double n = std::strtod(v, &end);
    while (*end == ' ') ++end;
    uint64_t unit = uint64_t{1} << 10;
    switch (*end) {
      case 'B': case 'b': unit = 1; break;
      case 'M': case 'm': unit = uint64_t{1} << 20; break;
      case 'G': case 'g': unit = uint64_t{1} << 30; break;
      default: break;
    }
    if (n > 0 && n < 1e12) return static_cast<uint64_t>(n * static_cast<double>(unit));
  }
  pthread_attr_t attr;
  size_t size = size_t{8} << 20;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

// Buffers OpenBLAS maps anew for `threads` threads and the calling thread.
int new_blas_buffers(int threads) {
  if (blas_buffers_mapped < 0) blas_buffers_mapped = std::max(1, openblas_get_num_threads());
  return std::max(0, threads + 1 - blas_buffers_mapped);
}

// The most threads, at most `wanted`, whose buffers and stacks fit beside `numeric_bytes`;
// 1 when even one thread's do not (the factorisation then reports what does not fit itself);
// 0 when not even the calling thread's buffer fits.
int threads_that_fit(int wanted, uint64_t numeric_bytes) {
  const uint64_t stack = worker_stack_bytes();
  for (int k = wanted; k > 1; --k) {
    const uint64_t need = numeric_bytes + spare_bytes +
                          static_cast<uint64_t>(new_blas_buffers(k)) * blas_buffer_bytes +
                          static_cast<uint64_t>(k - 1) * stack;
    if (address_space_free(need)) return k;
  }
  return address_space_free(static_cast<uint64_t>(new_blas_buffers(1)) * blas_buffer_bytes + spare_bytes)
             ? 1
             : 0;
}

// Sets OpenBLAS (and OpenMP's default team) to `threads` and maps every buffer the
// factorisation will use now: the thread buffers and, through one tiny call, the calling
// thread's.
void prepare_blas(int threads) {
  openblas_set_num_threads(threads);
  double one = 1.0;
  const int n = 1;
  int info = 0;
  dpotrf_("L", &n, &one, &n, &info);
  blas_buffers_mapped = std::max(blas_buffers_mapped, threads + 1);
}

// Runs `body` with every parallel region inside it (OpenBLAS's, and CHOLMOD's loops that ask
// for a fixed team size) limited to `threads`, and without dynamic adjustment of team sizes.
template <class Body>
void with_thread_cap(int threads, Body&& body) {
  omp_set_dynamic(0);
#pragma omp teams num_teams(1) thread_limit(threads)
  body();
}

double max_abs(const std::vector<double>& v) {
  double worst = 0.0;
  for (double e : v) worst = std::max(worst, std::fabs(e));
  return worst;
}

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
  return max_abs(r);
}

int status_of(const cholmod_common& c) {
  if (c.status == CHOLMOD_OUT_OF_MEMORY) return -2;
  if (c.status == CHOLMOD_NOT_POSDEF) return -1;
  return -3;
}

// The message of the last error CHOLMOD reported (its error handler is given no context; one
// solve runs at a time).
std::mutex cholmod_error_lock;
std::string cholmod_error_message;

void record_cholmod_error(int status, const char* /*file*/, int /*line*/, const char* message) {
  if (status >= 0 || message == nullptr) return;  // warnings are read from the status
  const std::lock_guard<std::mutex> hold(cholmod_error_lock);
  cholmod_error_message = message;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Owns a CHOLMOD workspace, its factor and its dense vectors.
class Cholmod {
 public:
  Cholmod() {
    cholmod_l_start(&c_);
    c_.print = 0;  // failures are reported by the caller
    c_.error_handler = record_cholmod_error;
    {
      const std::lock_guard<std::mutex> hold(cholmod_error_lock);
      cholmod_error_message.clear();
    }
    c_.supernodal = CHOLMOD_SUPERNODAL;
    c_.nmethods = 1;
    c_.method[0].ordering = CHOLMOD_METIS;
    c_.postorder = 1;
    // METIS ends the process when it runs out of memory: it is called only after a block of
    // twice its usual need could be allocated.
    c_.metis_memory = 2.0;
  }
  ~Cholmod() {
    if (factor_ != nullptr) cholmod_l_free_factor(&factor_, &c_);
    cholmod_l_finish(&c_);
  }
  Cholmod(const Cholmod&) = delete;
  Cholmod& operator=(const Cholmod&) = delete;

  // Ordering and symbolic factorisation; 0 or a failure code.
  int analyse(const SymmetricBlock& a) {
    cholmod_sparse s = view(a);
    factor_ = cholmod_l_analyze(&s, &c_);
    if (factor_ == nullptr || c_.status < CHOLMOD_OK) return failed(status_of(c_), "ordering");
    return 0;
  }

  // Bytes the numeric factorisation and the solve allocate: the factor's values, the largest
  // update matrix, two permuted copies of the block, and vectors of the block's size.
  uint64_t numeric_bytes(const SymmetricBlock& a) const {
    const double n = static_cast<double>(a.n);
    const double nnz = static_cast<double>(a.i.size());
    const double bytes = 8.0 * static_cast<double>(factor_->xsize) +
                         8.0 * static_cast<double>(factor_->maxcsize) +
                         2.0 * (16.0 * nnz + 8.0 * (n + 1)) + 8.0 * 16.0 * n;
    return static_cast<uint64_t>(bytes);
  }

  // Numerical factorisation; 0 or a failure code.
  int factor(const SymmetricBlock& a) {
    cholmod_sparse s = view(a);
    if (!cholmod_l_factorize(&s, factor_, &c_) || c_.status < CHOLMOD_OK)
      return failed(status_of(c_), "factorisation");
    if (c_.status == CHOLMOD_NOT_POSDEF || factor_->minor < factor_->n) return -1;
    return 0;
  }

  // x = A^-1 b with the factor; 0 or a failure code.
  int solve(const std::vector<double>& b, std::vector<double>& x) {
    cholmod_dense rhs = dense_view(b);
    cholmod_dense* sol = cholmod_l_solve(CHOLMOD_A, factor_, &rhs, &c_);
    if (sol == nullptr) return c_.status == CHOLMOD_OUT_OF_MEMORY ? -2 : failed(-3, "solve");
    const double* v = static_cast<const double*>(sol->x);
    x.assign(v, v + b.size());
    cholmod_l_free_dense(&sol, &c_);
    return 0;
  }

  // Bytes the numeric factorisation allocates for the factor itself: its values (the supernodal
  // pattern is made by the analysis); a simplicial factor gets its row indices then as well.
  double factor_values_bytes() const {
    if (factor_->is_super) return 8.0 * static_cast<double>(factor_->xsize);
    return 16.0 * c_.lnz;
  }

  double factor_bytes() const {
    if (factor_ == nullptr) return 0;
    return 8.0 * static_cast<double>(factor_->xsize) +
           8.0 * static_cast<double>(factor_->ssize + factor_->nsuper + 1 + factor_->n);
  }
  double peak_bytes() const { return static_cast<double>(c_.memory_usage); }
  double flops() const { return c_.fl; }
  // What failed, after a step returned -3.
  const std::string& reason() const { return reason_; }

 private:
  // Returns `status`; for -3 keeps the reason: the step, CHOLMOD's status and its message.
  int failed(int status, const char* step) {
    if (status != -3) return status;
    reason_ = std::string("CHOLMOD failed in the ") + step + " (status " + std::to_string(c_.status) + ")";
    const std::lock_guard<std::mutex> hold(cholmod_error_lock);
    if (!cholmod_error_message.empty()) reason_ += ": " + cholmod_error_message;
    return status;
  }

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
  std::string reason_;
};

constexpr double residual_limit = 1e-8;
constexpr double refine_above = 1e-12;
constexpr int max_refinement_steps = 2;

// Factorisation, solve and refinement with the threads set up; fills `out`.
void factor_and_solve(Cholmod& solver, const SymmetricBlock& a, const std::vector<double>& b,
                      CholeskyOutcome& out) {
  const auto t_factor = std::chrono::steady_clock::now();
  if ((out.status = solver.factor(a)) != 0) return;
  out.factor_seconds = seconds_since(t_factor);
  if ((out.status = solver.solve(b, out.x)) != 0) return;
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
    if ((out.status = solver.solve(r, dx)) != 0) return;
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
  if (!all_values_finite(out.x)) {
    out.status = -3;
    out.reason = "the solution holds a value that is not finite";
  } else if (!(out.relative_residual <= residual_limit)) {
    out.status = -3;
    char text[160];
    std::snprintf(text, sizeof text,
                  "the relative residual max|b - Ax| / max|b| of the solution is %.2g, above the limit %g",
                  out.relative_residual, residual_limit);
    out.reason = text;
  }
}

// The solve with a started CHOLMOD: ordering, threads, factorisation, solve and refinement.
void solve_with(Cholmod& solver, const SymmetricBlock& a, const std::vector<double>& b,
                const FactorThreadChoice& threads, const FactorRoomCheck& room, CholeskyOutcome& out) {
  // 1. Ordering and symbolic factorisation (no BLAS).
  const auto t_analyse = std::chrono::steady_clock::now();
  if ((out.status = solver.analyse(a)) != 0) return;
  out.analyse_seconds = seconds_since(t_analyse);
  out.factor_flops = solver.flops();
  out.factor_bytes = solver.factor_bytes();
  // 2. A factor the memory left cannot hold is refused before its values are allocated.
  if (room && !(out.reason = room(solver.factor_values_bytes())).empty()) {
    out.status = -2;
    return;
  }
  // 3. Threads for this factorisation, as many as fit beside it; their buffers mapped now.
  out.threads = threads_that_fit(std::max(1, threads(out.factor_flops)), solver.numeric_bytes(a));
  if (out.threads == 0) {
    out.status = -2;
    return;
  }
  prepare_blas(out.threads);
  // 4. Factorisation, solve and refinement, every parallel region capped to those threads.
  with_thread_cap(out.threads, [&]() noexcept {
    try {
      factor_and_solve(solver, a, b, out);
    } catch (const std::bad_alloc&) {
      out.status = -2;
    } catch (const std::exception& e) {
      out.status = -3;
      out.reason = std::string("the factorisation or solve failed: ") + e.what();
    } catch (...) {
      out.status = -3;
      out.reason = "the factorisation or solve failed with an unknown exception";
    }
  });
  out.solver_peak_bytes = solver.peak_bytes();
}

}  // namespace

CholeskyOutcome cholesky_solve(const SymmetricBlock& a, const std::vector<double>& b,
                               const FactorThreadChoice& threads, const FactorRoomCheck& room) {
  CholeskyOutcome out;
  try {
    Cholmod solver;
    solve_with(solver, a, b, threads, room, out);
    if (out.status == -3 && out.reason.empty()) out.reason = solver.reason();
  } catch (const std::bad_alloc&) {
    out.status = -2;
  }
  return out;
}

extern "C" void head_cholesky_solve(const SymmetricBlock& a, const std::vector<double>& b,
                                    const FactorThreadChoice& threads, const FactorRoomCheck& room,
                                    CholeskyOutcome& out) {
  out = cholesky_solve(a, b, threads, room);
}

}  // namespace mesh_common
