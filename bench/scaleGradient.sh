#!/usr/bin/env bash
# scaleGradient on a head-like mesh: wall time and peak memory against its I/O floor (read the
# bundle, surface file, conductivity table, potential file and ele_size.txt; write the cortex
# field file's and the potential file's bytes). The inputs are synthetic: the converted mesh as
# the bundle's mesh, two scalp caps as electrodes 1 and 2, a smooth potential.
# Usage: bench/scaleGradient.sh [SIZE]   (SIZE 0.2M, 1M or 5M; default 5M)
# BENCH_NO_BUILD=1 skips the build (when $BENCH_BUILD already holds the tools).
source "$(dirname "$0")/lib.sh"
size="${1:-5M}"
bench_build_targets convertMesh make_head_mesh io_floor make_field_inputs scaleGradient
dir="$(bench_mesh "$size")"

bench_run_dir "$dir" scaleGradient sigma.txt
[ -s potential.orig ] || {
  "$BIN/make_field_inputs" ../mesh.bin . >&2
  mv potential.bin potential.orig
}

sn=$(od -An -td4 -N4 bundle.bin | tr -d ' ')
sm=$(od -An -td4 -j4 -N4 bundle.bin | tr -d ' ')
off=$(( 8 + 28 * sn + 12 * sm ))
nn=$(od -An -td4 -j"$off" -N4 bundle.bin | tr -d ' ')
ne=$(od -An -td4 -j"$(( off + 4 ))" -N4 bundle.bin | tr -d ' ')
echo "mesh $size: $nn nodes, $ne tetrahedra; bundle $(( $(bench_bytes bundle.bin) / 1000000 )) MB"

cp potential.orig potential.bin
"$BIN/scaleGradient"  # warm the page cache; gives the output sizes
cortex_bytes=$(bench_bytes cortex_field.bin)
potential_bytes=$(bench_bytes potential.bin)
for i in 1 2 3; do
  cp potential.orig potential.bin
  bench_time "scaleGradient" "$BIN/scaleGradient"
  bench_time "  I/O floor" "$BIN/io_floor" --read filelist.dat bundle.bin surface.bin sigma.txt \
    potential.bin ele_size.txt --write "floor.cortex:$cortex_bytes" "floor.potential:$potential_bytes"
done
rm -f floor.cortex floor.potential
