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

// q in [0, 1], linear interpolation between order statistics.
double percentile(std::vector<double> values, double q);

}  // namespace head_driver
