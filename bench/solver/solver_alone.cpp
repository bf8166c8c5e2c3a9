// solver_alone: the sparse factorisation of a solvePotential run, timed on its own.
//
// In:  a run folder with filelist.dat and solvePotential's inputs (run in that folder).
// Out: one report on standard output: sizes, the time of the steps before the solve, the time of
//      CHOLMOD's analysis + factorisation + solve (with the residual check) alone, the factor's
//      size, CHOLMOD's peak memory, the relative residual and the factorisation's thread count;
//      then the analysis and the factorisation timed apart and the factorisation's rate.
// Usage: solver_alone RUN_DIR   (OPENBLAS_NUM_THREADS sets the thread count as for the tool)
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "diagnostics.hpp"
#include "element_patch.hpp"
#include "extended_matrix.hpp"
#include "fixed_potentials.hpp"
#include "run_list.hpp"
#include "solver_inputs.hpp"
#include "solver_threads.hpp"
#include "sparse_direct_solve.hpp"
#include "update_list.hpp"

using namespace mesh_common;

namespace {
double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: solver_alone RUN_DIR\n");
    return 2;
  }
  start_solver_process();
  std::filesystem::current_path(argv[1]);
  return run_tool("solver_alone", [] {
    const auto t0 = std::chrono::steady_clock::now();
    const RunList files = RunList::read(11);
    const SolverInputFiles names = SolverInputFiles::from(files);
    SolverInputs in = read_solver_inputs(names);
    check_solver_inputs(in, names);
    const double t_read = seconds_since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    CsrUpper m = extend_base_matrix(in.base_mesh.nn, in.base_pattern, in.base_matrix, in.updated_mesh());
    in.base_pattern = {};
    in.base_matrix = {};
    const MeshOrientation o = mesh_orientation(in.base_mesh.node_coords, in.base_mesh.tet_nodes);
    patch_element_matrices(m, in.base_mesh, in.updated_mesh(), in.sigma_by_region,
                           select_reassembled_tets(in.updated_mesh(), in.bundle.update_node_list), o,
                           names);
    const std::vector<double> rhs = impose_fixed_potentials(m, in.fixed_node_pairs, in.electrode_potentials);
    std::vector<uint8_t> fixed(in.updated_mesh().nodes() + 1, 0);
    for (const FixedNodePair& p : in.fixed_node_pairs) fixed[p.node] = 1;
    const int64_t nnz = m.nnz;
    SplitSystem s = split_potential_system(std::move(m), rhs, fixed, o.sign);
    const double t_steps = seconds_since(t1);
    const auto t2 = std::chrono::steady_clock::now();
    const CholeskyOutcome c = solve_block(s.block, s.block_rhs);
    const double t_solve = seconds_since(t2);
    std::printf("nodes %d  tets %d  nnz %lld  block rows %lld  fixed pairs %zu  threads %d\n",
                in.updated_mesh().nn, in.updated_mesh().ne, static_cast<long long>(nnz),
                static_cast<long long>(s.block.n), in.fixed_node_pairs.size(), c.threads);
    std::printf("read %.2f s  extend+patch+eliminate+split %.2f s  CHOLMOD analyse+factor+solve %.2f s\n",
                t_read, t_steps, t_solve);
    std::printf("status %d  factor %.1f MB  %.3g flops  CHOLMOD peak %.1f MB  residual %.2e  refinement steps %d\n",
                c.status, c.factor_bytes / 1e6, c.factor_flops, c.solver_peak_bytes / 1e6, c.relative_residual,
                c.refinement_steps);
    std::printf("analyse %.2f s  factorise %.2f s  %.1f GFLOP/s  (status %d)\n", c.analyse_seconds,
                c.factor_seconds, c.factor_flops / c.factor_seconds / 1e9, c.status);
    if (!c.reason.empty()) std::fprintf(stderr, "%s\n", c.reason.c_str());
  });
}
