// Brings the extended matrix up to date for the tetrahedra around the listed nodes.
//
// In:  the extended matrix (pattern of the mesh with electrodes), both meshes (scaled
//      coordinates), the conductivities, update_node_list, and the head mesh's orientation.
// Out: the matrix with, for every tetrahedron that has a listed corner (ascending), its
//      element matrix added; for a head tetrahedron the matrix it had in the head mesh
//      (head coordinates, the head mesh's label) is first taken away: a = (a - old) + new,
//      so a tetrahedron the bundle relabels conducts with its new label only. Element matrices enter with the head mesh's orientation
//      (a tetrahedron of the other handedness is negated), as in the head matrix itself.
// Diagnostic 65 ends the tool, naming the tetrahedron, for a corner pair without an entry in the
// pattern (naming the electrode bundle) and, as the head matrix's assembly does, for a volume
// that is 0 or not finite or an element matrix that is not finite: the electrode bundle is named
// for the matrix added, the head mesh file for the one taken away, and the conductivity table
// when the conductivity is what makes a finite geometry's matrix overflow; and, naming the head
// mesh file, for a head label outside the conductivity table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "csr_upper.hpp"
#include "element_geometry.hpp"
#include "solver_inputs.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// Element conduction matrix of the tetrahedron with corner points corners[3k..3k+2]:
// ke = entries (1,1),(1,2),(1,3),(1,4),(2,2),(2,3),(2,4),(3,3),(3,4),(4,4) of
// ((b_i b_j + c_i c_j) + d_i d_j) * ((sigma / V) / 36). Returns the signed volume V.
double tet_stiffness(const double corners[12], double sigma, double ke[10]);

// 0-based position of entry (r, c), r <= c, in the matrix, or -1 when the row lacks c.
int64_t entry_position(const CsrUpper& m, int32_t r, int32_t c);

void patch_element_matrices(CsrUpper& matrix, const VolumeMesh& base_mesh,
                            const VolumeMesh& updated_mesh, std::span<const double> sigma_by_region,
                            std::span<const int32_t> reassembled_tets, MeshOrientation orientation,
                            const SolverInputFiles& files);

}  // namespace mesh_common
