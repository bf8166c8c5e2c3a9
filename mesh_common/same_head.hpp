// Checks that the files of one run were made for the same head mesh. A bundle, pattern or
// surface file of another head of equal sizes reads without error and gives wrong results.
//
// In:  the head mesh of the mesh_file or the bundle's mesh with electrodes (coordinates scaled,
//      corners already checked to name nodes), the bundle's update list, the head mesh's pattern
//      rows and matrix, the surface_file's scalp and cortex blocks (coordinates scaled).
// Out: nothing when they agree. Otherwise diagnostic 65 naming the file of the other head and
//      the first tetrahedron, row or node that differs, with both values, ending "of another
//      head?". Positions agree within same_head_tolerance, so a copy through single precision
//      or through six significant digits passes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "csr_upper.hpp"
#include "electrode_bundle.hpp"
#include "pattern_rows.hpp"
#include "surface_mesh.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// 1e-5 of the mesh's size: the longest side of its bounding box, or its largest coordinate in
// magnitude when that is larger (six significant digits of a coordinate far from the origin).
double same_head_tolerance(std::span<const double> coords);

// The bundle's tetrahedra 1..mA must be the head mesh's, each with the same four corners (in any
// order). A tetrahedron none of whose corners is in the update list must keep its label and the
// positions of its corners; listed nodes and the tetrahedra around them may change.
void check_bundle_head(const VolumeMesh& head, const ElectrodeBundle& bundle,
                       const std::filesystem::path& mesh_file,
                       const std::filesystem::path& bundle_file);

// Every edge of every head tetrahedron must be in the pattern row of its smaller node (as
// assembleStiffness refuses it), and each matrix row must hold the columns of its pattern row.
// Rows must already be checked to fit the matrix (check_solver_inputs).
void check_pattern_of_head(const VolumeMesh& head, const PatternRows& pattern,
                           const CsrUpper& matrix, const std::filesystem::path& pattern_file,
                           const std::filesystem::path& matrix_file);

// Each node of the scalp and cortex blocks must name a node of `mesh` (read from `mesh_source`)
// that sits at its position. With `may_move` (the bundle's update list, `mesh` the bundle's
// mesh), only corners of tetrahedra none of whose corners is listed are compared: the listed
// nodes and the nodes whose tetrahedra are all assembled anew may have moved.
void check_surface_nodes(const SurfaceFile& surfaces, const VolumeMesh& mesh,
                         std::span<const int32_t> may_move,
                         const std::filesystem::path& surface_file,
                         const std::filesystem::path& mesh_source);

}  // namespace mesh_common
