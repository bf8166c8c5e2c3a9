#!/usr/bin/env bash
# findScalpFaces on a head-like mesh: wall time and peak memory against its I/O floor (read
# temp.bin, write temp1.bin's bytes), then the computation timed alone (face_sort_bench). The
# temp.bin is the converted mesh without node count and coordinates; the top region is label 5.
# Usage: bench/findScalpFaces.sh [SIZE]   (SIZE 0.2M, 1M or 5M; default 5M)
# BENCH_NO_BUILD=1 skips the build (when $BENCH_BUILD already holds the tools).
source "$(dirname "$0")/lib.sh"
size="${1:-5M}"
bench_build_targets convertMesh make_head_mesh io_floor findScalpFaces face_sort_bench
dir="$(bench_mesh "$size")"

bench_run_dir "$dir" findScalpFaces
nn=$(od -An -td4 -N4 ../mesh.bin | tr -d ' ')
ne=$(od -An -td4 -j4 -N4 ../mesh.bin | tr -d ' ')
# temp.bin: the tetrahedron count, then corners and labels as in the mesh file.
[ -s temp.bin ] || { head -c 8 ../mesh.bin | tail -c 4; tail -c +$(( 9 + 24 * nn )) ../mesh.bin; } >temp.bin

"$BIN/findScalpFaces"  # warm the page cache; gives the output size
nb=$(od -An -td4 -N4 temp1.bin | tr -d ' ')
nq=$(od -An -td4 -j$(( 4 + 12 * nb )) -N4 temp1.bin | tr -d ' ')
echo "mesh $size: $ne tetrahedra; $nb boundary triangles, $nq top-region records"

out_bytes=$(bench_bytes temp1.bin)
for i in 1 2 3; do
  bench_time "findScalpFaces" "$BIN/findScalpFaces"
  bench_time "  I/O floor" "$BIN/io_floor" --read temp.bin --write "floor.out:$out_bytes"
done
rm -f floor.out
"$BIN/face_sort_bench" ../mesh.bin --benchmark_filter='sort_fast|extract_scalp'
