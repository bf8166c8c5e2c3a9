// Test support for the potential solver: one run's inputs held in memory, written to a run
// folder (head matrix assembled in-process or by the pipeline's own tools), and a layered slab
// between two plate electrodes whose exact solution is piecewise linear in z.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "csr_upper.hpp"
#include "electrode_bundle.hpp"
#include "fixed_potential_tables.hpp"
#include "pattern_rows.hpp"
#include "solver_inputs.hpp"
#include "tool_run.hpp"
#include "volume_mesh.hpp"

namespace solver_test {

using mesh_common::CsrUpper;
using mesh_common::ElectrodeBundle;
using mesh_common::FixedNodePair;
using mesh_common::PatternRows;
using mesh_common::VolumeMesh;

// Everything a solvePotential run reads, coordinates in the file's unit.
struct SolverCase {
  VolumeMesh base;                      // head mesh
  ElectrodeBundle bundle;               // updated mesh, update_node_list, electrode faces
  std::vector<double> sigma;            // conductivity table
  std::vector<double> potentials;       // electrode potential table
  std::vector<FixedNodePair> pairs;     // dirichlet node table

  VolumeMesh& updated() { return bundle.updated_mesh; }
};

// A mesh from coordinates and corners (labels all `label`).
VolumeMesh make_mesh(std::vector<double> coords, std::vector<int32_t> corners, int32_t label = 1);
// Appends to the mesh with electrodes a box of cubes x cubes x cubes unit cubes (six
// tetrahedra each, label `label`) on new nodes of its own, away from everything else; its nodes
// join update_node_list.
void add_separate_box(SolverCase& c, int cubes, int32_t label);
// A case whose mesh with electrodes is `updated`, whose head mesh is its first na nodes and
// ma tetrahedra, with every node at or after first_listed in update_node_list.
SolverCase extend_case(const VolumeMesh& updated, int32_t na, int32_t ma);

struct HeadSystem {
  PatternRows pattern;
  CsrUpper matrix;
};
// The head mesh's pattern and matrix as buildPattern and assembleStiffness make them
// (coordinates scaled, orientation rule), computed in-process with the shared element geometry.
HeadSystem assemble_head(const VolumeMesh& base, const std::vector<double>& sigma);

// The solver's inputs as read_solver_inputs would leave them (scaled coordinates).
mesh_common::SolverInputs inputs_of(const SolverCase& c);

// Writes every input of the standard run list into `dir`; the head pattern and matrix come from
// assemble_head, or from convertMesh, buildPattern and assembleStiffness run as processes.
enum class HeadBy { in_process, tools };
void write_case(const test_support::RunDir& dir, const SolverCase& c, HeadBy head = HeadBy::in_process);
// The individual text inputs.
void write_potential_table(const test_support::RunDir& dir, const std::vector<double>& values);
void write_dirichlet_table(const test_support::RunDir& dir, const std::vector<FixedNodePair>& pairs);

// Runs solvePotential in `dir`; the potentials written (empty when none were).
struct SolveRun {
  test_support::ToolResult tool;
  std::vector<double> potential;
  bool written = false;
};
SolveRun run_solver(const test_support::RunDir& dir, const std::vector<std::string>& env = {});

// A box of nx x ny cubes in x, y and one layer of cubes between consecutive z planes, each
// cube cut into six tetrahedra, between two plate electrodes: a layer of new nodes above the
// top plane and below the bottom plane, joined to it by one more layer of cubes.
struct PlateSlab {
  int nx = 2, ny = 2;
  double h = 2.0;                       // cube edge in x and y (mm)
  std::vector<double> z_planes;         // heights of the head mesh's planes, ascending
  std::vector<int32_t> layer_region;    // label of each head layer
  std::vector<double> sigma;            // conductivity by label
  int32_t electrode_region = 1;         // label of the plate tetrahedra
  double plate = 1.0;                   // thickness of each plate layer
  double top_potential = 1.0, bottom_potential = -0.5;
  int head_sign = -1;                   // sign of V for every head tetrahedron
  int electrode_sign = -1;              // sign of V for every plate tetrahedron
  bool list_head_top_nodes = false;     // also re-assemble the head tetrahedra at the top

  SolverCase build() const;
  // Exact potential at every node of the mesh with electrodes.
  std::vector<double> exact(const SolverCase& c) const;
};

}  // namespace solver_test
