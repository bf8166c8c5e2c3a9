// Quantities the driver derives from a finished run for its report.
//
// In:  the updated mesh (coordinates in mm), node potentials (V), conductivities (S/m).
// Out: the mesh in metres, E (V/m) and J (A/m^2) per tetrahedron, the current (A) that a set of
//      nodes delivers, the current through a plane cut across the mesh, and percentiles of a
//      sample. (The current through owned faces as scaleGradient measures it is the tools' own
//      measured_current, on the mesh in metres.)
#pragma once

#include <array>
#include <span>
#include <vector>

#include "electrode_bundle.hpp"
#include "volume_mesh.hpp"

namespace head_driver {

struct TetFields {
  std::vector<double> e;  // 3 per tetrahedron
  std::vector<double> j;  // 3 per tetrahedron
};

// The mesh as the tools that compute hold it: coordinates times the coordinate scale.
mesh_common::VolumeMesh scaled_mesh(const mesh_common::VolumeMesh& mesh);

// E and J of every tetrahedron, as scaleGradient forms them.
TetFields tet_fields(const mesh_common::VolumeMesh& mesh, std::span<const double> potential,
                     std::span<const double> sigma);

// The current (A) that leaves the nodes `terminal` into the mesh (`scaled`: coordinates in
// metres), from the element conduction matrices of the tetrahedra [first_tet, last_tet]
// (1-based): the sum over those nodes of the rows of K phi, where
// K_ij = sigma |V| grad(lambda_i).grad(lambda_j). For an electrode whose outer nodes carry fixed
// potentials this is the current the discrete solution delivers.
double terminal_current(const mesh_common::VolumeMesh& scaled, std::span<const double> potential,
                        std::span<const double> sigma, std::span<const int32_t> terminal, int32_t first_tet,
                        int32_t last_tet);

// The current (A) through the plane {x : normal.x = offset} (mesh units; normal need not have
// unit length), counted positive along normal: the integral of J.n over the plane's section of
// every tetrahedron it cuts. A node exactly on the plane counts on the side opposite normal, so
// a face lying in the plane is counted once, by the tetrahedron on its normal side.
double plane_current(const mesh_common::VolumeMesh& mesh, const TetFields& fields,
                     const std::array<double, 3>& normal, double offset);

// q in [0, 1], linear interpolation between order statistics.
double percentile(std::vector<double> values, double q);

}  // namespace head_driver
