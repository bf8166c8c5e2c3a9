// solvePotential: head mesh, pattern and matrix plus the driver's electrodes and fixed
// potentials (filelist lines 3-10) -> potential of every node of the mesh with electrodes
// (potential_file, line 11).
#include "assemble_and_solve.hpp"
#include "diagnostics.hpp"
#include "electrode_bundle.hpp"
#include "extended_matrix.hpp"
#include "run_list.hpp"
#include "solver_inputs.hpp"
#include "solver_threads.hpp"

using namespace mesh_common;

int main() {
  // 0. The BLAS's core type and the threads' wait policy, read when the libraries load.
  start_solver_process();
  return run_tool("solvePotential", [] {
    // 1. Names of the eleven files.
    const RunList files = RunList::read(11);
    const SolverInputFiles names = SolverInputFiles::from(files);
    // 2. Read every input, coordinates scaled.
    SolverInputs inputs = read_solver_inputs(names);
    // 3. Refuse indices that name nothing, a pattern or matrix that does not fit the mesh, and
    //    a bundle, pattern, matrix or surface file of another head.
    check_solver_inputs(inputs, names);
    // 4. Carry the head mesh's pattern and matrix over to the mesh with electrodes.
    CsrUpper extended_matrix = extend_base_matrix(inputs.base_mesh.nn, inputs.base_pattern,
                                                  inputs.base_matrix, inputs.updated_mesh());
    // 5. The head mesh's own pattern and matrix are no longer needed.
    inputs.base_pattern = {};
    inputs.base_matrix = {};
    // 6. Patch the electrode tetrahedra in, fix the potentials and solve.
    const std::vector<double> node_potential =
        assemble_and_solve(inputs, std::move(extended_matrix), names);
    // 7. Write the potentials.
    write_potential_file(files[potential_file_line], node_potential);
  });
}
