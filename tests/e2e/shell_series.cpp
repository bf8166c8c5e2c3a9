// Legendre series of the N-shell sphere.
#include "shell_series.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace e2e {

namespace {

// Dense solve with partial pivoting (the systems have 2N - 1 unknowns).
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
    std::swap(a[c], a[p]);
    std::swap(b[c], b[p]);
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  for (size_t i = n; i-- > 0;) {
    double s = b[i];
    for (size_t k = i + 1; k < n; ++k) s -= a[i][k] * x[k];
    x[i] = s / a[i][i];
  }
  return x;
}

double norm(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double cos_angle(const Vec3& a, const Vec3& b) {
  const double na = norm(a), nb = norm(b);
  if (na == 0 || nb == 0) return 1.0;
  return std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb), -1.0, 1.0);
}

}  // namespace

ShellSeries::ShellSeries(std::vector<double> radii, std::vector<double> sigma)
    : radii_(std::move(radii)), sigma_(std::move(sigma)) {
  if (radii_.empty() || radii_.size() != sigma_.size()) throw std::invalid_argument("one conductivity per shell");
}

std::vector<double> ShellSeries::coefficients(int n) const {
  const size_t N = radii_.size();
  const size_t unknowns = 2 * N - 1;
  // Column of a_k and b_k (k 0-based; b_0 does not exist).
  auto col_a = [](size_t k) { return k == 0 ? size_t(0) : 2 * k - 1; };
  auto col_b = [](size_t k) { return 2 * k; };
  std::vector<std::vector<double>> a(unknowns, std::vector<double>(unknowns, 0.0));
  std::vector<double> rhs(unknowns, 0.0);
  const double dn = n;
  size_t row = 0;
  for (size_t k = 0; k + 1 < N; ++k) {
    const double rk = radii_[k];
    const double inner_b = k == 0 ? 0.0 : std::pow(radii_[k - 1] / rk, dn + 1);  // shell k's b term at r_k
    const double outer_a = std::pow(rk / radii_[k + 1], dn);                       // shell k+1's a term at r_k
    // Continuity of the potential at r_k.
    a[row][col_a(k)] = 1.0;
    if (k > 0) a[row][col_b(k)] = inner_b;
    a[row][col_a(k + 1)] = -outer_a;
    a[row][col_b(k + 1)] = -1.0;
    ++row;
    // Continuity of sigma d(phi)/dr at r_k (times r_k).
    a[row][col_a(k)] = sigma_[k] * dn;
    if (k > 0) a[row][col_b(k)] = -sigma_[k] * (dn + 1) * inner_b;
    a[row][col_a(k + 1)] = -sigma_[k + 1] * dn * outer_a;
    a[row][col_b(k + 1)] = sigma_[k + 1] * (dn + 1);
    ++row;
  }
  // Injected current density at the outer surface: sigma d(phi)/dr = (2n+1) / (4 pi R^2) per unit current.
  const double R = radii_[N - 1];
  const size_t k = N - 1;
  a[row][col_a(k)] = sigma_[k] * dn / R;
  if (k > 0) a[row][col_b(k)] = -sigma_[k] * (dn + 1) * std::pow(radii_[k - 1] / R, dn + 1) / R;
  rhs[row] = (2 * dn + 1) / (4 * std::numbers::pi * R * R);
  return solve(std::move(a), std::move(rhs));
}

const std::vector<double>& ShellSeries::degree(int n) const {
  while (static_cast<int>(cache_.size()) < n) cache_.push_back(coefficients(static_cast<int>(cache_.size()) + 1));
  return cache_[n - 1];
}

double ShellSeries::potential(const Vec3& x, const Vec3& source, const Vec3& sink, double current) const {
  const double r = norm(x);
  size_t k = 0;
  while (k + 1 < radii_.size() && r > radii_[k]) ++k;
  const double ca = cos_angle(x, source), cb = cos_angle(x, sink);
  double pa0 = 1.0, pa1 = ca, pb0 = 1.0, pb1 = cb;  // P_{n-1}, P_n
  double sum = 0.0, largest = 0.0;
  int small = 0;
  for (int n = 1; n <= 20000; ++n) {
    if (n > 1) {
      const double pa = ((2.0 * n - 1) * ca * pa1 - (n - 1.0) * pa0) / n;
      const double pb = ((2.0 * n - 1) * cb * pb1 - (n - 1.0) * pb0) / n;
      pa0 = pa1, pa1 = pa, pb0 = pb1, pb1 = pb;
    }
    const std::vector<double>& c = degree(n);
    const double ak = c[k == 0 ? 0 : 2 * k - 1];
    double g = ak * std::pow(r / radii_[k], n);
    if (k > 0) g += c[2 * k] * std::pow(radii_[k - 1] / r, n + 1);
    const double term = g * (pa1 - pb1);
    sum += term;
    // Stop once the radial factor (|P_n| <= 1, so it bounds the term) is negligible for a while.
    largest = std::max(largest, std::abs(g));
    small = std::abs(g) <= 1e-16 * largest ? small + 1 : 0;
    if (small >= 5) break;
  }
  return current * sum;
}

}  // namespace e2e
