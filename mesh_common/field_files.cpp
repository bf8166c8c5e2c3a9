// Reading and checking the inputs of scaleGradient, writing its two outputs together.
#include "field_files.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "binary_file.hpp"
#include "binary_output.hpp"
#include "diagnostics.hpp"
#include "finite_values.hpp"
#include "same_head.hpp"
#include "text_tables.hpp"

namespace mesh_common {

FieldInputs read_field_inputs(const FieldFiles& files) {
  FieldInputs in;
  in.bundle = read_electrode_bundle(files.electrode_bundle_file);
  scale_coordinates(in.bundle.bundle_surface.coords);
  scale_coordinates(in.bundle.updated_mesh.node_coords);
  in.surfaces = read_surface_file(files.surface_file);
  scale_coordinates(in.surfaces.scalp.coords);
  scale_coordinates(in.surfaces.cortex.coords);
  in.sigma_by_region = read_conductivity_table(files.conductivity_table);
  // The potential file is read with the node count of the bundle's updated mesh, so the bundle has
  // to be read before it.
  in.node_potential = read_potential_file(files.potential_file, in.bundle.updated_mesh.nn);
  check_potentials_finite(in.node_potential, files.potential_file);
  return in;
}

void check_potentials_finite(std::span<const double> potential, const std::filesystem::path& file) {
  // first_non_finite returns a 0-based position, so the message adds 1 to give the 1-based node
  // number.
  const size_t i = first_non_finite(potential);
  if (i != all_finite)
    fatal_data_range(file, "the potential of node " + std::to_string(i + 1) + " is " +
                               number_text(potential[i]));
}

// Each cortex node number is used as an index here, so check_field_inputs must already have placed
// every one in 1..N.
void check_scaled_results(const FieldInputs& in, const NodalField& field,
                          const std::filesystem::path& potential_file) {
  // This is the same scan as check_potentials_finite, but the message says the value became too
  // large when the potentials were scaled.
  const size_t i = first_non_finite(in.node_potential);
  if (i != all_finite)
    fatal_data_range(potential_file, "the scaled potential of node " + std::to_string(i + 1) +
                                         " is " + number_text(in.node_potential[i]) +
                                         " (too large for float64)");
  const VolumeMesh& mesh = in.bundle.updated_mesh;
  const auto& cortex = in.surfaces.cortex.global_node_ids;
  // The flag array is indexed by 1-based node number, so it holds nodes()+1 entries and entry 0
  // stays unused.
  std::vector<uint8_t> in_tetrahedron;  // made only when some cortex value is not finite
  for (size_t j = 0; j < cortex.size(); ++j) {
    const size_t n = static_cast<size_t>(cortex[j]);
    const double e = field.node_efield_abs[n - 1];
    const double c = field.node_current_abs[n - 1];
    if (std::isfinite(e) && std::isfinite(c)) continue;
    // The array is built once, at the first cortex node whose |E| or |J| is not finite, so a run
    // where every value is finite never pays for it.
    if (in_tetrahedron.empty()) {
      in_tetrahedron.assign(mesh.nodes() + 1, 0);
      for (int32_t v : mesh.tet_nodes) in_tetrahedron[static_cast<size_t>(v)] = 1;
    }
    // A cortex node that no tetrahedron names has the 0/0 means, which are NaN by rule and not by
    // overflow, so it is passed over.
    if (!in_tetrahedron[n]) continue;
    // j+1 is the node's position in the cortex block and n is its number in the mesh, and the
    // message reports both.
    fatal_data_range(potential_file, "the scaled field at cortex node " + std::to_string(j + 1) +
                                         " (node " + std::to_string(n) + ") is not finite: |E| " +
                                         number_text(e) + ", |J| " + number_text(c) +
                                         " (too large for float64)");
  }
}

namespace {

bool all_in_range(const std::vector<int32_t>& v, int64_t lo, int64_t hi) {
  int32_t vmin = INT32_MAX, vmax = INT32_MIN;
  for (int32_t x : v) {
    vmin = std::min(vmin, x);
    vmax = std::max(vmax, x);
  }
  // An empty vector counts as in range; otherwise vmin and vmax would keep their starting values
  // INT32_MAX and INT32_MIN and fail the test.
  return v.empty() || (vmin >= lo && vmax <= hi);
}

// k is the 1-based electrode number. The electrode must have at least one face record, each of its
// three face nodes must lie in 1..nn and its owner tetrahedron in 1..ne.
void check_electrode(const ElectrodeBundle& b, size_t k, const std::filesystem::path& file) {
  const int32_t nn = b.updated_mesh.nn;
  const int32_t ne = b.updated_mesh.ne;
  const auto faces = b.electrode_faces(k);
  if (faces.empty())
    fatal_data_range(file, "electrode " + std::to_string(k) + " has no face records in the bundle");
  for (size_t j = 0; j < faces.size(); ++j) {
    const std::string where =
        "record " + std::to_string(j + 1) + " of electrode " + std::to_string(k);
    for (int i = 0; i < 3; ++i) {
      const int32_t v = faces[j].nodes[i];
      if (v < 1 || v > nn)
        fatal_data_range(file, "node " + std::to_string(i + 1) + " of " + where + " is " +
                                   std::to_string(v) + ", " +
                                   numbered_range(nn, "node", "nodes", "the mesh has no nodes"));
    }
    const int32_t t = faces[j].owner;
    if (t < 1 || t > ne)
      fatal_data_range(file, "owner of " + where + " is " + std::to_string(t) + ", " +
                                 numbered_range(ne, "tetrahedron", "tetrahedra",
                                                "the mesh has no tetrahedra"));
  }
}

}  // namespace

void check_field_inputs(const FieldInputs& in, const FieldFiles& files) {
  const ElectrodeBundle& b = in.bundle;
  const std::filesystem::path& bundle_file = files.electrode_bundle_file;
  // The electrode count is tested first, so the later calls for electrodes 1 and 2 only ask for
  // electrodes that exist.
  if (b.electrode_count < 2)
    fatal_data_range(bundle_file, "the bundle holds " +
                                      counted(b.electrode_count, "electrode", "electrodes") +
                                      ", the current is measured through electrodes 1 and 2");
  // Range of the corners and labels first (a vectorised scan); the diagnostics that name the
  // first offender run only when something is out of range.
  const VolumeMesh& mesh = b.updated_mesh;
  if (!all_in_range(mesh.tet_nodes, 1, mesh.nn)) check_corners_in_range(mesh, bundle_file);
  const int64_t nreg = static_cast<int64_t>(in.sigma_by_region.size());
  // The number of labels allowed is the number of conductivities read from the table, so a label k
  // selects sigma_by_region[k-1].
  if (!all_in_range(mesh.tet_region, 1, nreg)) check_labels_in_range(mesh, nreg, bundle_file);
  // Only electrodes 1 and 2 are checked, because the current is measured through them.
  check_electrode(b, 1, bundle_file);
  check_electrode(b, 2, bundle_file);
  const int32_t nn = b.updated_mesh.nn;
  const auto& ids = in.surfaces.cortex.global_node_ids;
  // The cortex node numbers are range-checked here, before check_surface_nodes compares positions
  // and before any later step indexes the field by them.
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] < 1 || ids[i] > nn)
      fatal_data_range(files.surface_file,
                       "cortex node " + std::to_string(i + 1) + " is node " + std::to_string(ids[i]) +
                           ", " + numbered_range(nn, "node of the bundle's mesh", "nodes of the bundle's mesh",
                                                 "the bundle's mesh has no nodes"));
  check_surface_nodes(in.surfaces, mesh, b.update_node_list, files.surface_file, bundle_file);
}

void write_scaled_outputs(const std::filesystem::path& cortex_field_file,
                          const std::filesystem::path& potential_file,
                          std::span<const int32_t> cortex_nodes, const NodalField& field,
                          std::span<const double> potential) {
  // Both outputs are created before any value is written, and neither replaces its target until
  // replace_together runs.
  BinaryOutput potentials = BinaryOutput::create(potential_file);
  BinaryOutput cortex = BinaryOutput::create(cortex_field_file);
  // One buffer is filled first with |E| and then with |J|, giving two blocks of nC float64 values
  // each, 16 nC bytes in all, with no count.
  std::vector<double> values(cortex_nodes.size());
  for (size_t i = 0; i < cortex_nodes.size(); ++i)
    values[i] = field.node_efield_abs[static_cast<size_t>(cortex_nodes[i] - 1)];
  cortex.write(values);
  for (size_t i = 0; i < cortex_nodes.size(); ++i)
    values[i] = field.node_current_abs[static_cast<size_t>(cortex_nodes[i] - 1)];
  cortex.write(values);
  potentials.write(potential.data(), potential.size());
  BinaryOutput* const both[] = {&cortex, &potentials};
  replace_together(both);
}

}  // namespace mesh_common
