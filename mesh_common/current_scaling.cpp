// Electrode currents and the factor that scales a solution to the injected current.
#include "current_scaling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "diagnostics.hpp"
#include "floating_parts.hpp"
#include "text_input.hpp"

namespace mesh_common {

void cross_product(const double a[3], const double b[3], double c[3]) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

double read_injected_current(const std::filesystem::path& path) {
  TextInput in = TextInput::open(path);
  double values[2] = {0, 0};
  in.read({Target::f64s(values, 2)});
  // A NaN or infinite current ends the tool with diagnostic 65, naming the line on which the two
  // values were read.
  if (!std::isfinite(values[1]))
    fatal_data_range(path, "the requested current (value 2 on line " +
                               std::to_string(in.line_of_last_read()) + ") is " + number_text(values[1]));
  in.close();
  // Only the second of the two reals becomes the current, multiplied by coordinate_scale.
  return values[1] * coordinate_scale;
}

double measured_current(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                        std::span<const double> node_potential, std::span<const OwnedFace> faces) {
  // Node numbers are 1-based and coordinates are stored x, y, z per node, so node k's coordinates
  // start at 3(k - 1).
  const auto point = [&](int32_t node) { return &mesh.node_coords[3 * static_cast<size_t>(node - 1)]; };
  double s = 0.0;
  for (const OwnedFace& face : faces) {
    const double* p1 = point(face.nodes[0]);
    const double* p2 = point(face.nodes[1]);
    const double* p3 = point(face.nodes[2]);
    const double u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double v[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    double n[3];
    cross_product(u, v, n);
    // The cross product's length is twice the triangle's area.
    const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * 0.5;
    double unit[3];
    // Since |n| = 2 area, dividing by area and halving gives n / |n|; e.g. |n| = 4 gives area 2
    // and unit = n / 4.
    for (int i = 0; i < 3; ++i) unit[i] = (n[i] / area) * 0.5;
    const TetField f = tet_field(mesh, sigma_by_region, node_potential, static_cast<size_t>(face.owner));
    // The owning tetrahedron's current vector, one value for the whole triangle, is projected on
    // the unit normal.
    const double flux = unit[0] * f.current[0] + unit[1] * f.current[1] + unit[2] * f.current[2];
    // Taking the absolute flux makes the sum independent of the triangle's node order, which only
    // flips the normal's sign.
    s = s + area * std::fabs(flux);
  }
  return s;
}

double current_scale_factor(double injected_current, double s1, double s2) {
  return std::fabs(injected_current / ((s1 + s2) * 0.5));
}

namespace {

// (highest - lowest) / max(|lowest|, |highest|); 0 for no values (lowest > highest) or all 0.
double relative_spread(double lowest, double highest) {
  const double magnitude = std::max(std::fabs(lowest), std::fabs(highest));
  // With no values, lowest stays +Inf and highest -Inf, so highest >= lowest fails and 0 is
  // returned.
  if (!(highest >= lowest) || magnitude == 0.0) return 0.0;  // nothing conducts, or all 0
  // Example: lowest -1 and highest 3 give (3 - (-1)) / 3 = 4/3.
  return (highest - lowest) / magnitude;
}

}  // namespace

double relative_potential_spread(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                                 std::span<const double> node_potential) {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  for (size_t e = 0; e < mesh.tets(); ++e) {
    // Tetrahedra of regions with conductivity 0 are skipped, so their corners cannot widen the
    // spread; regions are 1-based.
    if (sigma_by_region[static_cast<size_t>(mesh.tet_region[e] - 1)] == 0.0) continue;
    for (int k = 0; k < 4; ++k) {
      const double v = node_potential[static_cast<size_t>(mesh.tet_nodes[4 * e + k] - 1)];
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
  }
  return relative_spread(lowest, highest);
}

ElectrodeWithoutCurrent electrode_without_current(const VolumeMesh& mesh,
                                                  std::span<const double> sigma_by_region,
                                                  std::span<const double> node_potential,
                                                  const ElectrodeBundle& bundle) {
  const auto conducts = [&](size_t e) {
    return sigma_by_region[static_cast<size_t>(mesh.tet_region[e] - 1)] != 0.0;
  };
  NodeParts parts = conducting_parts(mesh, sigma_by_region);
  // 1. The parts that hold the conducting owners of electrode 1's and 2's records, each given a
  //    slot (by the part's root) for its lowest and highest potential and its node count.
  struct Part {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    int64_t nodes = 0;
  };
  std::vector<Part> touched;
  // slot maps a part's root node to its entry in touched, or -1 for a part no electrode record
  // reaches; a part reached by both electrodes gets one shared entry.
  std::vector<int32_t> slot(mesh.nodes(), -1);
  std::vector<int32_t> slots_of[2];
  for (size_t k = 1; k <= 2; ++k)
    for (const OwnedFace& face : bundle.electrode_faces(k)) {
      const size_t e = static_cast<size_t>(face.owner - 1);
      if (!conducts(e)) continue;
      // A conducting tetrahedron joins all its corners into one part, so its first corner is
      // enough to find that part.
      const int32_t root = parts.root(mesh.tet_nodes[4 * e] - 1);
      if (slot[root] < 0) {
        slot[root] = static_cast<int32_t>(touched.size());
        touched.emplace_back();
      }
      // The same slot may be listed many times for one electrode; repeats only repeat the same
      // check below.
      slots_of[k - 1].push_back(slot[root]);
    }
  // 2. Their potentials over the corners of their conducting tetrahedra, and their node counts.
  for (size_t e = 0; e < mesh.tets(); ++e) {
    if (!conducts(e)) continue;
    const int32_t s = slot[parts.root(mesh.tet_nodes[4 * e] - 1)];
    // Tetrahedra in parts that no electrode record reaches are skipped.
    if (s < 0) continue;
    Part& part = touched[static_cast<size_t>(s)];
    for (int c = 0; c < 4; ++c) {
      const double v = node_potential[static_cast<size_t>(mesh.tet_nodes[4 * e + c] - 1)];
      part.lowest = std::min(part.lowest, v);
      part.highest = std::max(part.highest, v);
    }
  }
  // Every node of the mesh is visited, so the count is the whole part's size and not just the
  // corners seen above.
  for (size_t v = 0; v < mesh.nodes(); ++v)
    if (const int32_t s = slot[parts.root(static_cast<int32_t>(v))]; s >= 0) ++touched[static_cast<size_t>(s)].nodes;
  // 3. The first electrode all of whose parts hold potentials equal within rounding.
  for (int k = 1; k <= 2; ++k) {
    const std::vector<int32_t>& own = slots_of[k - 1];
    // An electrode with no conducting owners has an empty list and is never reported.
    const bool still = !own.empty() && std::all_of(own.begin(), own.end(), [&](int32_t s) {
      const Part& p = touched[static_cast<size_t>(s)];
      return relative_spread(p.lowest, p.highest) <= no_current_spread;
    });
    // Electrode 1 is checked first and wins when both qualify; the node count is that of the part
    // of its first conducting record.
    if (still) return {k, touched[static_cast<size_t>(own.front())].nodes};
  }
  // The default, electrode 0, means that both electrodes lie on parts that carry current.
  return {};
}

CurrentScaling scale_to_current(FieldInputs& in, NodalField& field,
                                const std::filesystem::path& ele_size,
                                const std::filesystem::path& bundle_file) {
  CurrentScaling c;
  c.injected_current = read_injected_current(ele_size);
  const VolumeMesh& mesh = in.bundle.updated_mesh;
  for (size_t k = 1; k <= 2; ++k)
    c.measured_current[k - 1] = measured_current(mesh, in.sigma_by_region, in.node_potential,
                                                 in.bundle.electrode_faces(k));
  // The mean is checked directly, so a zero or non-finite sum of measured currents stops the tool.
  const double mean = (c.measured_current[0] + c.measured_current[1]) * 0.5;
  c.current_scale_factor =
      current_scale_factor(c.injected_current, c.measured_current[0], c.measured_current[1]);
  const bool constant =
      relative_potential_spread(mesh, in.sigma_by_region, in.node_potential) <= no_current_spread;
  // The whole-mesh spread test catches a solution with no current anywhere;
  // electrode_without_current below catches a single electrode on a part cut off from the current.
  if (constant || mean == 0.0 || !std::isfinite(mean) || !std::isfinite(c.current_scale_factor))
    fatal(Diag::no_current, bundle_file);
  if (const ElectrodeWithoutCurrent still =
          electrode_without_current(mesh, in.sigma_by_region, in.node_potential, in.bundle);
      still.electrode != 0)
    fatal(Diag::no_current, bundle_file,
          "electrode " + std::to_string(still.electrode) + " lies on a connected part of " +
              std::to_string(still.part_nodes) +
              " nodes whose potentials are equal within rounding: no current reaches it");

  const double f = c.current_scale_factor;
  // Potentials and the nodal magnitudes of E and J are linear in the solution, so one factor
  // scales all three; e.g. f = 2 doubles each.
  for (double& v : in.node_potential) v *= f;
  for (double& v : field.node_efield_abs) v *= f;
  for (double& v : field.node_current_abs) v *= f;
  return c;
}

}  // namespace mesh_common
