#!/usr/bin/env bash
# convertMesh and buildPattern on a head-like mesh: wall time, peak memory, I/O floor.
# Usage: bench/foundation.sh [SIZE]   (SIZE 0.2M, 1M or 5M; default 5M)
source "$(dirname "$0")/lib.sh"
size="${1:-5M}"
bench_build
dir="$(bench_mesh "$size")"
cd "$dir"
ne=$(head -c 12 mesh.bin | od -An -td4 -j4 -N4 | tr -d ' ')
nn=$(head -c 4 mesh.bin | od -An -td4 | tr -d ' ')
echo "mesh $size: $nn nodes, $ne tetrahedra; text $(( ($(bench_bytes head.node) + $(bench_bytes head.ele)) / 1000000 )) MB"

bench_time "convertMesh" "$BIN/convertMesh"
bench_time "  I/O floor" "$BIN/io_floor" --read head.node head.ele \
  --write "floor.out:$(bench_bytes mesh.bin)"
bench_time "buildPattern" "$BIN/buildPattern"
bench_time "  I/O floor" "$BIN/io_floor" --read mesh.bin \
  --write "floor.out:$(bench_bytes pattern.bin)"
rm -f floor.out
awk -v b="$(bench_bytes head.ele)" -v n="$(bench_bytes head.node)" \
  'BEGIN { printf "text parsed: %.0f MB\n", (b + n) / 1e6 }'
