// Assembly of the conduction matrix of a mesh into its upper-triangle compressed rows.
//
// In:  the mesh (scaled coordinates, corners in 1..nn, region labels), the conductivity of each
//      region label (label k selects sigma_by_region[k-1]) and a CsrUpper whose structure was
//      built from the mesh's neighbour pattern, values 0.
// Out: matrix.a += the element matrices ((b_i b_j + c_i c_j) + d_i d_j) * (sigma / V) / 36,
//      scattered pair by pair into the row of the smaller node, tetrahedra in ascending order.
//      Tetrahedra oriented against the mesh's majority enter negated (see MeshOrientation).
//      A region label outside 1..nreg (naming the mesh file), a corner pair absent from the rows
//      (naming the pattern file), or a volume that is 0 or not finite (naming the mesh file) ends
//      the tool with diagnostic 65 naming the tetrahedron. So does a sum that is not finite once
//      every tetrahedron is added (one scan of the values): the first tetrahedron, in ascending
//      order, whose contribution is not finite or makes an entry overflow is named, with the
//      conductivity table when the values at 1 S/m would stay finite, else the mesh file.
//
// The element geometry is computed in parallel (GETSHAPEFUNCTION) one block of tetrahedra at a
// time and summed on the calling thread, so the geometry of the whole mesh is never held; the
// sums do not depend on the block size or the thread count.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>

#include "csr_upper.hpp"
#include "element_geometry.hpp"
#include "shape_functions.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// Files named by the diagnostics of the assembly.
struct AssemblySources {
  std::filesystem::path mesh_file;
  std::filesystem::path pattern_file;
  std::filesystem::path conductivity_table;
};

// Tetrahedra whose geometry is held at a time (6.8 MB): mostly still in cache when summed, and
// few enough parallel loops (77 for 5 million tetrahedra) that starting them costs little.
inline constexpr size_t assembly_block_tets = size_t{1} << 16;

void assemble_global_matrix(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                            CsrUpper& matrix, const AssemblySources& sources,
                            size_t block_tets = assembly_block_tets);

// A volume the element matrix can be formed with: finite and not 0 (a flat tetrahedron would
// put 1/0 into the matrix).
inline bool proper_volume(double vol) { return std::isfinite(vol) && vol != 0.0; }

// Diagnostic 65 naming `pattern_file`: tetrahedron `tet` (1-based) joins nodes r < col, but the
// pattern row of r does not hold col.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_missing_pair(const std::filesystem::path& pattern_file,
                                                                size_t tet, int32_t r, int32_t col);

// Diagnostic 65 naming `mesh_file` and tetrahedron `tet` (1-based), whose volume `vol` is not
// proper.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_volume(double vol, size_t tet,
                                                          const std::filesystem::path& mesh_file);

// Diagnostic 65 for tetrahedron `tet` (1-based) of region `label`, whose element matrix with
// geometry `g` is not finite. The conductivity table is named, with the conductivity, when the
// matrix at 1 S/m is finite (the conductivity is what makes it overflow); otherwise `mesh_file`,
// the file of the geometry.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_contribution(
    const TetGeometry& g, int32_t label, std::span<const double> sigma_by_region, size_t tet,
    const std::filesystem::path& mesh_file, const std::filesystem::path& conductivity_table);

// Adds the element matrices of `count` tetrahedra from 0-based tetrahedron `first` on, whose
// geometry is held in columns 0..count-1 of `geometry`, turned to `orientation`. Labels must
// already lie in 1..nreg.
void add_element_matrices(const VolumeMesh& mesh, size_t first, size_t count,
                          const ElementGeometry& geometry, std::span<const double> sigma_by_region,
                          MeshOrientation orientation, CsrUpper& matrix,
                          const AssemblySources& sources);

}  // namespace mesh_common
