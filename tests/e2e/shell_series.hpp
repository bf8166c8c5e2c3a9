// Potential of a current source and sink on the outer surface of concentric spherical shells,
// as a Legendre series.
//
// In:  shell radii from the innermost outwards (all centred at the origin) with their
//      conductivities, the source and sink positions (on the outer sphere), the current, and
//      the evaluation point. Units are the caller's, consistent (e.g. m, S/m, A, V).
// Out: the potential, up to an additive constant (the degree-0 term cancels between source
//      and sink). Per degree n each shell k carries a_k (r/r_k)^n + b_k (r_{k-1}/r)^(n+1)
//      (b_1 = 0); the 2N - 1 coefficients follow from continuity of potential and normal
//      current at the N - 1 interfaces and the injected current density at the outer surface.
#pragma once

#include <array>
#include <vector>

namespace e2e {

using Vec3 = std::array<double, 3>;

class ShellSeries {
 public:
  ShellSeries(std::vector<double> radii, std::vector<double> sigma);
  // Potential at x of current `current` entering at `source` and leaving at `sink`.
  double potential(const Vec3& x, const Vec3& source, const Vec3& sink, double current) const;
  // Degree-n coefficients (a_1, a_2, b_2, ..., a_N, b_N) for a unit current.
  std::vector<double> coefficients(int n) const;

 private:
  const std::vector<double>& degree(int n) const;
  std::vector<double> radii_, sigma_;
  mutable std::vector<std::vector<double>> cache_;
};

}  // namespace e2e
