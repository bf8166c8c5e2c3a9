// Reading and checking the potential solver's inputs.
#include "solver_inputs.hpp"

#include <string>

#include "diagnostics.hpp"
#include "same_head.hpp"
#include "surface_mesh.hpp"
#include "text_tables.hpp"
#include "update_list.hpp"

namespace mesh_common {

SolverInputs read_solver_inputs(const SolverInputFiles& files) {
  SolverInputs in;
  in.base_mesh = read_mesh_file(files.mesh_file, MeshParts::with_regions, MeshOpen::must_exist);
  scale_coordinates(in.base_mesh.node_coords);
  in.bundle = read_electrode_bundle(files.electrode_bundle_file);
  scale_coordinates(in.bundle.bundle_surface.coords);
  scale_coordinates(in.bundle.updated_mesh.node_coords);
  in.base_pattern = read_pattern_file(files.pattern_file, in.base_mesh.nn);
  in.base_matrix = read_matrix_file(files.matrix_file, in.base_mesh.nn);
  in.surfaces = read_surface_file(files.surface_file);
  scale_coordinates(in.surfaces.scalp.coords);
  scale_coordinates(in.surfaces.cortex.coords);
  in.sigma_by_region = read_conductivity_table(files.conductivity_table);
  in.electrode_potentials = read_electrode_potential_table(files.electrode_potential_table);
  in.fixed_node_pairs = read_dirichlet_node_table(files.dirichlet_node_table);
  return in;
}

namespace {

// The head mesh's pattern rows must each start with their node, ascend strictly and name
// head-mesh nodes only; the matrix must hold a value for every entry of those rows.
void check_base_rows(const SolverInputs& in, const SolverInputFiles& files) {
  const size_t na = in.base_mesh.nodes();
  const PatternRows& p = in.base_pattern;
  for (size_t i = 1; i <= na; ++i) {
    auto row = p.row(i);
    bool ok = !row.empty() && row[0] == static_cast<int32_t>(i);
    for (size_t k = 1; ok && k < row.size(); ++k) ok = row[k] > row[k - 1];
    if (ok && row.back() > static_cast<int32_t>(na)) ok = false;
    if (!ok)
      fatal_data_range(files.pattern_file, "row " + std::to_string(i) +
                                               " does not list its node and larger head-mesh "
                                               "nodes in ascending order");
  }
  const CsrUpper& m = in.base_matrix;
  for (size_t i = 1; i <= na; ++i) {
    const int64_t first = m.ia[i - 1];
    const int64_t last = first - 1 + static_cast<int64_t>(p.row(i).size());
    if (first < 1 || last > static_cast<int64_t>(m.a.size()))
      fatal_data_range(files.matrix_file, "row " + std::to_string(i) + " starts at " +
                                              std::to_string(first) + " and needs entries up to " +
                                              std::to_string(last) + " of " +
                                              std::to_string(m.a.size()));
  }
}

// Every tetrahedron beyond the head mesh's must have a corner in the update list: the solve
// assembles only the tetrahedra around listed nodes, so it would leave such a one out.
void check_new_tets_listed(const SolverInputs& in, const std::filesystem::path& bundle_file) {
  const VolumeMesh& updated = in.updated_mesh();
  const ListedNodes listed(updated, in.bundle.update_node_list);
  for (size_t e = in.base_mesh.tets(); e < updated.tets(); ++e)
    if (!listed.any_corner_of(&updated.tet_nodes[4 * e]))
      fatal_data_range(bundle_file, "tetrahedron " + std::to_string(e + 1) + " is new (the head mesh has " +
                                        std::to_string(in.base_mesh.ne) +
                                        ") but none of its corners is in the list of nodes assembled "
                                        "anew, so the solve would leave it out");
}

// A node may be listed more than once, but only with one potential: the elimination would
// impose the later value and leave the first in the system.
void check_fixed_once(const SolverInputs& in, const std::filesystem::path& table) {
  const auto& pairs = in.fixed_node_pairs;
  std::vector<int32_t> first_pair(in.updated_mesh().nodes() + 1, -1);
  for (size_t b = 0; b < pairs.size(); ++b) {
    int32_t& first = first_pair[static_cast<size_t>(pairs[b].node)];
    if (first < 0) {
      first = static_cast<int32_t>(b);
      continue;
    }
    const FixedNodePair& a = pairs[static_cast<size_t>(first)];
    const double va = -in.electrode_potentials[a.index() - 1];
    const double vb = -in.electrode_potentials[pairs[b].index() - 1];
    if (va == vb) continue;
    auto quoted = [&](const FixedNodePair& p, size_t record, double v) {
      return "line " + std::to_string(line_of_record(table, record, 2)) + " reads \"" +
             std::to_string(p.node) + " " + std::to_string(p.minus_index) + "\" (" + number_text(v) + ")";
    };
    fatal_data_range(table, "node " + std::to_string(a.node) + " is fixed to two different potentials: " +
                                quoted(a, static_cast<size_t>(first) + 1, va) + " and " +
                                quoted(pairs[b], b + 1, vb));
  }
}

}  // namespace

void check_solver_inputs(const SolverInputs& in, const SolverInputFiles& files) {
  const VolumeMesh& base = in.base_mesh;
  const VolumeMesh& updated = in.updated_mesh();
  check_corners_in_range(base, files.mesh_file);
  if (updated.nodes() < base.nodes())
    fatal_data_range(files.electrode_bundle_file,
                     "the mesh with electrodes has " + std::to_string(updated.nn) +
                         " nodes, fewer than the " + std::to_string(base.nn) + " of the head mesh");
  check_corners_in_range(updated, files.electrode_bundle_file);
  check_labels_in_range(updated, static_cast<int64_t>(in.sigma_by_region.size()),
                        files.electrode_bundle_file);
  check_new_tets_listed(in, files.electrode_bundle_file);
  const int64_t nv = static_cast<int64_t>(in.electrode_potentials.size());
  for (size_t b = 0; b < in.fixed_node_pairs.size(); ++b) {
    const FixedNodePair& pair = in.fixed_node_pairs[b];
    if (pair.node < 1 || pair.node > updated.nn)
      fatal_data_range(files.dirichlet_node_table,
                       "pair " + std::to_string(b + 1) + " fixes node " + std::to_string(pair.node) +
                           ", " + numbered_range(updated.nn, "node", "nodes", "the mesh has no nodes"));
    if (pair.index() < 1 || pair.index() > nv) {
      // Quote the pair as the file gives it: a user who forgot the minus sign sees their 1.
      const std::string indices = nv < 1   ? "but the potential table is empty"
                                  : nv == 1 ? "which can only be -1"
                                            : "-1..-" + std::to_string(nv);
      fatal_data_range(files.dirichlet_node_table,
                       "pair " + std::to_string(b + 1) + " reads \"" + std::to_string(pair.node) + " " +
                           std::to_string(pair.minus_index) +
                           "\": the second number must be minus a potential index, " + indices);
    }
  }
  check_fixed_once(in, files.dirichlet_node_table);
  check_base_rows(in, files);
  check_bundle_head(base, in.bundle, files.mesh_file, files.electrode_bundle_file);
  check_pattern_of_head(base, in.base_pattern, in.base_matrix, files.pattern_file, files.matrix_file);
  check_surface_nodes(in.surfaces, base, {}, files.surface_file, files.mesh_file);
}

}  // namespace mesh_common
