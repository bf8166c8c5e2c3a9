#!/usr/bin/env bash
# solvePotential on a head-like mesh with two electrodes added: wall time and peak memory of the
# tool against CHOLMOD's analysis + factorisation + solve of the same system alone (solver_alone)
# and the tool's I/O floor, for 1, 2, 4 and 8 OpenBLAS threads.
# Inputs: the converted mesh, its pattern, matrix and surfaces from the pipeline's own tools, and
# two electrodes (scalp patches extruded 3 mm, outer nodes fixed at -1 and +1) by
# make_solver_inputs.
# Usage: bench/solvePotential.sh [SIZE [THREADS...]]   (SIZE 0.2M, 1M or 5M; default 5M 1 2 4 8)
# BENCH_NO_BUILD=1 skips the build (when $BENCH_BUILD already holds the tools).
source "$(dirname "$0")/lib.sh"
size="${1:-5M}"
shift || true
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8)
bench_build_targets convertMesh make_head_mesh io_floor buildPattern assembleStiffness findSurfaces solvePotential make_solver_inputs solver_alone
dir="$(bench_mesh "$size")"

bench_run_dir "$dir" solvePotential mesh.bin sigma.txt
[ -s pattern.bin ] || "$BIN/buildPattern" >/dev/null
[ -s matrix.bin ] || "$BIN/assembleStiffness" >/dev/null
[ -s surface.bin ] || "$BIN/findSurfaces" >/dev/null
[ -s bundle.bin ] || "$BIN/make_solver_inputs" . >&2

"$BIN/solvePotential"  # warm the page cache; gives the output size
potential_bytes=$(bench_bytes potential.bin)
echo "mesh $size: bundle $(( $(bench_bytes bundle.bin) / 1000000 )) MB, $(head -1 dirichlet.txt) fixed nodes"
bench_time "  I/O floor" "$BIN/io_floor" --read filelist.dat mesh.bin bundle.bin pattern.bin \
  matrix.bin surface.bin sigma.txt potentials.txt dirichlet.txt --write "floor.potential:$potential_bytes"
rm -f floor.potential
for t in "${threads[@]}"; do
  echo "OPENBLAS_NUM_THREADS=$t"
  OPENBLAS_NUM_THREADS=$t bench_time "  solvePotential" "$BIN/solvePotential"
  OPENBLAS_NUM_THREADS=$t "$BIN/solver_alone" . | sed 's/^/    /'
  OPENBLAS_NUM_THREADS=$t bench_time "  solver_alone (whole process)" "$BIN/solver_alone" .
done
