#!/usr/bin/env bash
# Electrodes imprinted on the scalp of the bundled sphere head (their scalp nodes fixed at +1 V
# and -1 V, no electrode tetrahedra): the current the fixed nodes deliver against what
# scaleGradient's contact-face measure reads, and the factor it scales by for 1 mA against the
# factor that would make the head carry 1 mA (bench/driver/imprinted_current.cpp).
#
# Usage: bench/imprinted_current.sh [RADIUS_MM ...]   (default: 5 8 15)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
radii=("$@")
[ ${#radii[@]} -gt 0 ] || radii=(5 8 15)
bench_build_targets convertMesh findSurfaces buildPattern assembleStiffness solvePotential scaleGradient \
  imprinted_current
mkdir -p "$BENCH_WORK/imprinted"
# The head's five conductivities, without the electrode material.
head -n 6 "$BENCH_ROOT/examples/sphere_head/conductivity.txt" | sed '1s/.*/5/' >"$BENCH_WORK/imprinted/sigma.txt"
for r in "${radii[@]}"; do
  "$BIN/imprinted_current" --mesh "$BENCH_ROOT/examples/sphere_head/sphere_head" \
    --sigma "$BENCH_WORK/imprinted/sigma.txt" --work "$BENCH_WORK/imprinted/run" --radius "$r"
done
