// Everything the potential solver reads, and the range checks it applies before computing.
//
// In:  the eight input names of the run list (mesh, bundle, pattern, matrix, surface,
//      conductivity, electrode potentials, fixed-node pairs), read in that order, one file at
//      a time. Coordinates of both meshes and of the surfaces are multiplied by coordinate_scale
//      right after reading. The surface_file's nodes are kept only to be checked against the
//      head mesh.
// Out: SolverInputs. check_solver_inputs ends the tool with diagnostic 65 when an index
//      names nothing (corners, labels, fixed-node pairs), when the electrode mesh has fewer
//      nodes than the head mesh, when a tetrahedron it adds has no corner in the update list
//      (nothing would assemble it), when a node is fixed to two different potentials (named
//      with both lines of the fixed-node table), when the head mesh's pattern and matrix do
//      not fit it, or when the bundle, pattern, matrix or surface file is of another head
//      (same_head.hpp).
#pragma once

#include <filesystem>
#include <vector>

#include "csr_upper.hpp"
#include "electrode_bundle.hpp"
#include "fixed_potential_tables.hpp"
#include "pattern_rows.hpp"
#include "run_list.hpp"
#include "surface_mesh.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

struct SolverInputFiles {
  std::filesystem::path mesh_file, electrode_bundle_file, pattern_file, matrix_file,
      surface_file, conductivity_table, electrode_potential_table, dirichlet_node_table;

  // The eight inputs as the run list names them (lines 3 to 10).
  static SolverInputFiles from(const RunList& files) {
    return {files[mesh_file_line],          files[electrode_bundle_file_line],
            files[pattern_file_line],       files[matrix_file_line],
            files[surface_file_line],       files[conductivity_table_line],
            files[electrode_potential_table_line], files[dirichlet_node_table_line]};
  }
};

struct SolverInputs {
  VolumeMesh base_mesh;                    // nA nodes, mA tetrahedra (scaled coordinates)
  ElectrodeBundle bundle;                  // updated_mesh: N nodes, M tetrahedra (scaled)
  PatternRows base_pattern;                // rows of base_mesh
  CsrUpper base_matrix;                    // conduction matrix of base_mesh
  std::vector<double> sigma_by_region;     // conductivity per region label
  std::vector<double> electrode_potentials;
  std::vector<FixedNodePair> fixed_node_pairs;
  SurfaceFile surfaces;                    // scalp and cortex blocks (scaled), only checked

  const VolumeMesh& updated_mesh() const { return bundle.updated_mesh; }
};

SolverInputs read_solver_inputs(const SolverInputFiles& files);

void check_solver_inputs(const SolverInputs& in, const SolverInputFiles& files);

}  // namespace mesh_common
