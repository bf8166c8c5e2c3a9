// Element patch, fixed potentials and solve.
#include "assemble_and_solve.hpp"

#include <cstdio>
#include <string>

#include "element_geometry.hpp"
#include "element_patch.hpp"
#include "fixed_potentials.hpp"
#include "floating_parts.hpp"
#include "sparse_direct_solve.hpp"
#include "update_list.hpp"

namespace mesh_common {

namespace {

// The line that names the parts no fixed potential reaches: how many, the first one's node
// count and its smallest node with the node's coordinates in the mesh's unit.
std::string floating_parts_text(const FloatingParts& f, const VolumeMesh& mesh) {
  const double* p = &mesh.node_coords[3 * static_cast<size_t>(f.first_node - 1)];
  char where[160];
  std::snprintf(where, sizeof where, "node %d at (%.7g, %.7g, %.7g)", f.first_node,
                p[0] / coordinate_scale, p[1] / coordinate_scale, p[2] / coordinate_scale);
  const std::string nodes = std::to_string(f.first_part_nodes) + " nodes, " + where + " among them";
  if (f.count == 1) return "no fixed potential reaches a part of " + nodes;
  return "no fixed potential reaches " + std::to_string(f.count) + " parts of the system, the first of " +
         nodes;
}

}  // namespace

std::vector<double> assemble_and_solve(const SolverInputs& in, CsrUpper&& matrix,
                                       const SolverInputFiles& files) {
  const VolumeMesh& updated = in.updated_mesh();
  // Sign of the conduction entries: the head mesh's orientation, as in its matrix.
  const MeshOrientation orientation =
      mesh_orientation(in.base_mesh.node_coords, in.base_mesh.tet_nodes);
  const std::vector<int32_t> tets = select_reassembled_tets(updated, in.bundle.update_node_list);
  patch_element_matrices(matrix, in.base_mesh, updated, in.sigma_by_region, tets, orientation, files);
  std::vector<uint8_t> fixed(updated.nodes() + 1, 0);
  for (const FixedNodePair& pair : in.fixed_node_pairs) fixed[pair.node] = 1;
  // A part of the system that no fixed node reaches leaves it singular: decided from the
  // couplings before the elimination hides which parts touch a fixed node.
  if (const FloatingParts floating = find_floating_parts(matrix, fixed); floating.count > 0)
    end_with_solver_failure(-1, floating_parts_text(floating, updated));
  const std::vector<double> rhs =
      impose_fixed_potentials(matrix, in.fixed_node_pairs, in.electrode_potentials);
  SparseSolveResult result =
      solve_potential_system(std::move(matrix), rhs, fixed, orientation.sign);
  if (result.status != 0) end_with_solver_failure(result.status, result.reason);
  return std::move(result.x);
}

}  // namespace mesh_common
