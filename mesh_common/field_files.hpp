// The files of scaleGradient: its four inputs, their range checks, and its two outputs.
//
// In:  the electrode_bundle_file (updated mesh and electrode records), the surface_file (the
//      cortex block's node numbers), the conductivity_table and the potential_file (exactly N
//      float64 values, N the bundle mesh's node count; further values are not read).
// Out: FieldInputs with all coordinates in the solver's unit (coordinates of the bundle's mesh
//      and the potentials must be finite: diagnostic 65 names the node otherwise); the
//      cortex_field_file: float64 |E| at cortex node 1..nC, then float64 |J| at cortex node
//      1..nC (16 nC bytes, no count); the potential_file rewritten (N float64 values).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "electrode_bundle.hpp"
#include "field.hpp"
#include "surface_mesh.hpp"

namespace mesh_common {

struct FieldFiles {
  std::filesystem::path electrode_bundle_file;
  std::filesystem::path surface_file;
  std::filesystem::path conductivity_table;
  std::filesystem::path potential_file;
};

struct FieldInputs {
  ElectrodeBundle bundle;  // updated_mesh and the electrodes' owned faces
  SurfaceFile surfaces;    // scalp and cortex blocks
  std::vector<double> sigma_by_region;
  std::vector<double> node_potential;  // N values, node order of the updated mesh
};

// Reads the bundle, the surface file, the conductivity table and the potential file, in this
// order, one file at a time; coordinates are scaled right after their file is closed.
FieldInputs read_field_inputs(const FieldFiles& files);

// Diagnostic 65 naming the node unless every potential is finite (read_field_inputs applies it).
void check_potentials_finite(std::span<const double> potential, const std::filesystem::path& file);

// Diagnostic 65 unless the bundle holds at least two electrodes, electrodes 1 and 2 each have a
// face record, every corner and every node of electrodes 1 and 2 lies in 1..N, every owner of
// electrodes 1 and 2 in 1..M, every region label in 1..nreg and every cortex node number in 1..N;
// and unless every scalp and cortex node sits where the bundle's mesh puts it, leaving out the
// nodes that may have moved: those of the update list and those whose tetrahedra all have a
// listed corner (same_head.hpp).
void check_field_inputs(const FieldInputs& in, const FieldFiles& files);

// Diagnostic 65 naming the potential file when the scaled results overflow: a scaled
// potential that is not finite, or a cortex node in some tetrahedron whose |E| or |J| is not
// finite (finite but huge values overflow). A cortex node that no
// tetrahedron names keeps its NaN means. Costs one scan when every value is finite.
void check_scaled_results(const FieldInputs& in, const NodalField& field,
                          const std::filesystem::path& potential_file);

// The two outputs of scaleGradient, replaced together or not at all: the cortex_field_file with
// |E| and then |J| of the nodes `cortex_nodes` (1-based), and the potential_file with
// `potential`. Both targets are checked before either is written, and a failure at any point
// (including the second rename) leaves both files as they were.
void write_scaled_outputs(const std::filesystem::path& cortex_field_file,
                          const std::filesystem::path& potential_file,
                          std::span<const int32_t> cortex_nodes, const NodalField& field,
                          std::span<const double> potential);

}  // namespace mesh_common
