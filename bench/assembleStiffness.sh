#!/usr/bin/env bash
# assembleStiffness on a head-like mesh: wall time and peak memory with 1, 2, 4 threads and the
# default count, against its I/O floor (read mesh, pattern and table, write the matrix's bytes).
# Usage: bench/assembleStiffness.sh [SIZE]   (SIZE 0.2M, 1M or 5M; default 5M)
# BENCH_NO_BUILD=1 skips the build (when $BENCH_BUILD already holds the tools).
source "$(dirname "$0")/lib.sh"
size="${1:-5M}"
[ -n "${BENCH_NO_BUILD:-}" ] || bench_build
dir="$(bench_mesh "$size")"
[ -s "$dir/pattern.bin" ] || (cd "$dir" && "$BIN/buildPattern" >/dev/null)

bench_run_dir "$dir" assembleStiffness mesh.bin pattern.bin sigma.txt

nn=$(od -An -td4 -N4 mesh.bin | tr -d ' ')
ne=$(od -An -td4 -j4 -N4 mesh.bin | tr -d ' ')
echo "mesh $size: $nn nodes, $ne tetrahedra, $(nproc) cores"

"$BIN/assembleStiffness" >/dev/null  # warm the page cache; gives the output size
bytes=$(bench_bytes matrix.bin)
mv matrix.bin matrix.default
peak_per_tet() {
  /usr/bin/time -f "%M" -o peak.txt "$@" >/dev/null
  awk -v k="$(cat peak.txt)" -v ne="$ne" 'BEGIN { printf "  peak %.1f bytes per tetrahedron\n", k * 1024 / ne }'
  rm -f peak.txt
}
bench_time "assembleStiffness (default threads)" "$BIN/assembleStiffness"
peak_per_tet "$BIN/assembleStiffness"
for t in 1 2 4; do
  bench_time "assembleStiffness OMP_NUM_THREADS=$t" env OMP_NUM_THREADS=$t "$BIN/assembleStiffness"
  cmp -s matrix.bin matrix.default || echo "  matrix differs from the default thread count's"
done
bench_time "  I/O floor" "$BIN/io_floor" --read mesh.bin pattern.bin sigma.txt --write "floor.out:$bytes"
rm -f floor.out matrix.default
echo "matrix_file: $bytes bytes"
