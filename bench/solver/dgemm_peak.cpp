// dgemm_peak: the BLAS's double-precision matrix-multiply rate on this machine.
//
// In:  thread counts on the command line (default 1 4 8); DGEMM_N sets the matrix order
//      (default 4000), DGEMM_ROUNDS the rounds (default 5).
// Out: per thread count the median GFLOP/s of C = A B + C over the rounds; the rounds cycle
//      through the thread counts so that each count sees the same machine load.
// Usage: dgemm_peak [THREADS...]   (the BLAS and core type are those solvePotential links)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void openblas_set_num_threads(int);
char* openblas_get_corename();
}

namespace {
int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

double gflops_of_one_product(int n, const std::vector<double>& a, const std::vector<double>& b,
                             std::vector<double>& c) {
  const double one = 1.0;
  const auto t0 = std::chrono::steady_clock::now();
  dgemm_("N", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &one, c.data(), &n);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 2.0 * n * double(n) * n / s / 1e9;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<int> threads;
  for (int i = 1; i < argc; ++i) threads.push_back(std::max(1, std::atoi(argv[i])));
  if (threads.empty()) threads = {1, 4, 8};
  const int n = env_int("DGEMM_N", 4000);
  const int rounds = env_int("DGEMM_ROUNDS", 5);
  std::vector<double> a(size_t(n) * n), b(a.size()), c(a.size(), 0.0);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = double(i % 97) / 97.0 - 0.5;
    b[i] = double(i % 89) / 89.0 - 0.5;
  }
  std::vector<std::vector<double>> rates(threads.size());
  for (size_t t = 0; t < threads.size(); ++t) {  // warm-up: pages and thread start
    openblas_set_num_threads(threads[t]);
    gflops_of_one_product(std::min(n, 1000), a, b, c);
  }
  for (int r = 0; r < rounds; ++r)
    for (size_t t = 0; t < threads.size(); ++t) {
      openblas_set_num_threads(threads[t]);
      rates[t].push_back(gflops_of_one_product(n, a, b, c));
    }
  std::printf("DGEMM n=%d, core %s, %d rounds\n", n, openblas_get_corename(), rounds);
  for (size_t t = 0; t < threads.size(); ++t) {
    std::vector<double> v = rates[t];
    std::sort(v.begin(), v.end());
    std::printf("  %2d threads  median %7.1f GFLOP/s  (min %.1f, max %.1f)\n", threads[t],
                v[v.size() / 2], v.front(), v.back());
  }
}
