// Per-tetrahedron geometry of a mesh, computed in one parallel loop.
//
// In:  node coordinates (3 x nn float64, already scaled), corners (4 x ne int32, 1-based, every
//      one in 1..nn) and the range of tetrahedra wanted (the whole mesh by default).
// Out: ElementGeometry: vol (ne), b, c, d (4 x ne each; column e holds corners 1..4 of
//      tetrahedron e in its stored corner order), 104 bytes per tetrahedron. Every iteration
//      writes only its own tetrahedron, so the arrays are identical for any thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "element_geometry.hpp"

namespace mesh_common {

struct ElementGeometry {
  // Allocates the four arrays for ne tetrahedra (b, c, d, then vol) without filling them, so
  // that each page is first touched by the thread that computes it.
  explicit ElementGeometry(size_t ne = 0);

  size_t ne = 0;
  std::unique_ptr<double[]> b, c, d;  // 4 x ne
  std::unique_ptr<double[]> vol;      // ne

  std::span<const double> volumes() const { return {vol.get(), ne}; }
  // Geometry of tetrahedron e (0-based within the arrays).
  TetGeometry tet(size_t e) const {
    TetGeometry g;
    g.vol = vol[e];
    for (int k = 0; k < 4; ++k) {
      g.b[k] = b[4 * e + k];
      g.c[k] = c[4 * e + k];
      g.d[k] = d[4 * e + k];
    }
    return g;
  }
};

// Signed volume and gradient coefficients of every tetrahedron (OpenMP, static schedule,
// thread count from OMP_NUM_THREADS).
ElementGeometry GETSHAPEFUNCTION(std::span<const double> node_coords,
                                 std::span<const int32_t> tet_nodes);

// The same for `count` (at most out.ne) tetrahedra from 0-based tetrahedron `first` on, into
// existing arrays: column e of `out` becomes tetrahedron first + e.
void GETSHAPEFUNCTION(std::span<const double> node_coords, std::span<const int32_t> tet_nodes,
                      size_t first, size_t count, ElementGeometry& out);

}  // namespace mesh_common
