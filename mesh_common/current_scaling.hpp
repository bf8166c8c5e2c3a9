// Scaling a solution to the injected current.
//
// In:  `ele_size.txt` (two reals in one read; the second times coordinate_scale is the injected
//      current I), the owned faces of electrodes 1 and 2, and the unscaled potentials.
// Out: the current through each electrode, S_k = sum over its triangles of A |n.J| with J the
//      current density of the owning tetrahedron, and the factor f = |I / ((S_1 + S_2) 0.5)| by
//      which the potentials and the nodal magnitudes of E and J are multiplied.
#pragma once

#include <filesystem>
#include <span>

#include "electrode_bundle.hpp"
#include "field.hpp"
#include "field_files.hpp"

namespace mesh_common {

// c = a x b.
void cross_product(const double a[3], const double b[3], double c[3]);

// The injected current named by the electrode_current_file; a requested current that is not
// finite ends the tool with diagnostic 65 naming the file.
double read_injected_current(const std::filesystem::path& path);

// Current that the potential carries through the triangles `faces` (node order is irrelevant).
double measured_current(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                        std::span<const double> node_potential, std::span<const OwnedFace> faces);

// |I / ((s1 + s2) * 0.5)|.
double current_scale_factor(double injected_current, double s1, double s2);

// (max - min) / max |.| of the potentials at the corners of the tetrahedra that conduct
// (conductivity not 0); 0 when nothing conducts or every such potential is 0. Scale-free: the
// same for a solution multiplied by any factor, as rounding noise is.
double relative_potential_spread(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                                 std::span<const double> node_potential);

// A solution whose relative spread is at most this carries no current: its potentials are equal
// within rounding (one potential at both electrodes, or one electrode left floating, leaves a
// spread of at most 6e-14 on the bundled head, 1.6e-13 on 1.1M tetrahedra), and any current
// measured in it is noise. Electrodes 1e-9 of their potential apart still scale.
inline constexpr double no_current_spread = 1e-10;

// Electrode 1 or 2 on a part of the mesh that no current reaches: every conducting tetrahedron
// that owns one of its records lies in a connected conducting part (nodes joined through
// tetrahedra whose conductivity is not 0) whose relative spread of potentials is at most
// no_current_spread. Such a part is cut off from the other electrode (a detached piece), so the
// current measured through the electrode is rounding noise.
struct ElectrodeWithoutCurrent {
  int electrode = 0;       // 1 or 2; 0 when both lie on parts that carry current
  int64_t part_nodes = 0;  // node count of the part of its first conducting owner
};
ElectrodeWithoutCurrent electrode_without_current(const VolumeMesh& mesh,
                                                  std::span<const double> sigma_by_region,
                                                  std::span<const double> node_potential,
                                                  const ElectrodeBundle& bundle);

struct CurrentScaling {
  double injected_current = 0;
  double measured_current[2] = {0, 0};
  double current_scale_factor = 0;
};

// Reads `ele_size`, measures the currents through electrodes 1 and 2 and multiplies
// in.node_potential, field.node_efield_abs and field.node_current_abs by the factor. When the
// potentials are equal within rounding (relative spread at most no_current_spread), the mean
// measured current is 0 or not finite, or the factor is not finite, ends the tool with the
// no-current diagnostic naming `bundle_file`, before anything is changed; so does an electrode
// without current (electrode_without_current), with a detail that names it.
CurrentScaling scale_to_current(FieldInputs& in, NodalField& field,
                                const std::filesystem::path& ele_size,
                                const std::filesystem::path& bundle_file);

}  // namespace mesh_common
