#!/usr/bin/env bash
# findSurfaces on a head-like mesh: wall time and peak memory against its I/O floor (read the
# mesh file, write the surface file's bytes), with 1 and with all threads, then the face sort
# and the whole extraction timed alone (face_sort_bench, no file work).
# Usage: bench/findSurfaces.sh [SIZE]   (SIZE 0.2M, 1M or 5M; default 5M)
# BENCH_NO_BUILD=1 skips the build (when $BENCH_BUILD already holds the tools).
source "$(dirname "$0")/lib.sh"
size="${1:-5M}"
bench_build_targets convertMesh make_head_mesh io_floor findSurfaces face_sort_bench
dir="$(bench_mesh "$size")"

bench_run_dir "$dir" findSurfaces mesh.bin

nn=$(od -An -td4 -N4 mesh.bin | tr -d ' ')
ne=$(od -An -td4 -j4 -N4 mesh.bin | tr -d ' ')
"$BIN/findSurfaces" >/dev/null  # warm the page cache; gives the output size
sn=$(od -An -td4 -N4 surface.bin | tr -d ' ')
sm=$(od -An -td4 -j4 -N4 surface.bin | tr -d ' ')
off=$(( 8 + 28 * sn + 12 * sm ))
cn=$(od -An -td4 -j"$off" -N4 surface.bin | tr -d ' ')
cm=$(od -An -td4 -j"$(( off + 4 ))" -N4 surface.bin | tr -d ' ')
echo "mesh $size: $nn nodes, $ne tetrahedra; scalp $sn nodes $sm triangles; cortex $cn nodes $cm triangles"

out_bytes=$(bench_bytes surface.bin)
for i in 1 2 3; do
  bench_time "findSurfaces" "$BIN/findSurfaces"
  OMP_NUM_THREADS=1 bench_time "findSurfaces (1 thread)" "$BIN/findSurfaces"
  bench_time "  I/O floor" "$BIN/io_floor" --read mesh.bin --write "floor.out:$out_bytes"
done
rm -f floor.out
awk -v ne="$ne" -v mb="$(( $(bench_bytes ../mesh.bin) / 1000000 ))" \
  'BEGIN { printf "mesh file %d MB; 250 bytes per tetrahedron would be %.0f MB\n", mb, 250 * ne / 1048576 }'
"$BIN/face_sort_bench" mesh.bin --benchmark_filter='sort_fast|sort_exact|extract_interface'
