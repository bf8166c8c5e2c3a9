// Quantities the driver derives from a finished run for its report.
//
// In:  the updated mesh (coordinates in mm), scaled node potentials (V), conductivities (S/m).
// Out: E (V/m) and J (A/m^2) per tetrahedron, the current (A) through a set of owned faces
//      (sum of area times |n.J| of the owning tetrahedron), and percentiles of a sample.
#pragma once

#include <span>
#include <vector>

#include "electrode_bundle.hpp"
#include "volume_mesh.hpp"

namespace head_driver {

struct TetFields {
  std::vector<double> e;  // 3 per tetrahedron
  std::vector<double> j;  // 3 per tetrahedron
};

TetFields tet_fields(const mesh_common::VolumeMesh& mesh, std::span<const double> potential,
                     std::span<const double> sigma);

double face_current(const mesh_common::VolumeMesh& mesh, std::span<const mesh_common::OwnedFace> faces,
                    const TetFields& fields);

// The current (A) that leaves the nodes `terminal` into the mesh, from the element conduction
// matrices of the tetrahedra [first_tet, last_tet] (1-based): the sum over those nodes of the
// rows of K phi, where K_ij = sigma |V| grad(lambda_i).grad(lambda_j). For an electrode whose
// outer nodes carry fixed potentials this is the current the discrete solution delivers.
double terminal_current(const mesh_common::VolumeMesh& mesh, std::span<const double> potential,
                        std::span<const double> sigma, std::span<const int32_t> terminal, int32_t first_tet,
                        int32_t last_tet);

// q in [0, 1], linear interpolation between order statistics.
double percentile(std::vector<double> values, double q);

}  // namespace head_driver
