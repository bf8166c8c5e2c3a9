// Assembly of the conduction matrix of a mesh into its upper-triangle compressed rows.
//
// In:  the mesh (corners and region labels), its element geometry, the conductivity of each
//      region label (label k selects sigma_by_region[k-1]) and a CsrUpper whose structure was
//      built from the mesh's neighbour pattern.
// Out: matrix.a += the element matrices ((b_i b_j + c_i c_j) + d_i d_j) * (sigma / V) / 36,
//      scattered pair by pair into the row of the smaller node, tetrahedra in ascending order.
//      Tetrahedra oriented against the mesh's majority enter negated (see MeshOrientation).
//      A region label outside 1..nreg, or a corner pair absent from the rows, ends the tool with
//      diagnostic 65 naming the tetrahedron (the mesh file, or the pattern file, respectively).
#pragma once

#include <filesystem>
#include <span>

#include "csr_upper.hpp"
#include "shape_functions.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// Files named by the diagnostics of the assembly.
struct AssemblySources {
  std::filesystem::path mesh_file;
  std::filesystem::path pattern_file;
};

void assemble_global_matrix(const VolumeMesh& mesh, const ElementGeometry& geometry,
                            std::span<const double> sigma_by_region, CsrUpper& matrix,
                            const AssemblySources& sources);

}  // namespace mesh_common
