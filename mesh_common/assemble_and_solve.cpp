// Element patch, fixed potentials and solve.
#include "assemble_and_solve.hpp"

#include "element_geometry.hpp"
#include "element_patch.hpp"
#include "fixed_potentials.hpp"
#include "floating_parts.hpp"
#include "sparse_direct_solve.hpp"
#include "update_list.hpp"

namespace mesh_common {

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
  if (count_floating_parts(matrix, fixed) > 0) end_with_solver_failure(-1);
  const std::vector<double> rhs =
      impose_fixed_potentials(matrix, in.fixed_node_pairs, in.electrode_potentials);
  SparseSolveResult result =
      solve_potential_system(std::move(matrix), rhs, fixed, orientation.sign);
  if (result.status != 0) end_with_solver_failure(result.status, result.reason);
  return std::move(result.x);
}

}  // namespace mesh_common
