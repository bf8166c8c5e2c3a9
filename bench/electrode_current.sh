#!/usr/bin/env bash
# The current the example's runs carry, against the request (1 mA), over electrode thicknesses
# and radii on several heads: the bundled sphere head (sphere), the same sphere meshed finer
# (sphere-S: the bundled mesh's sizes divided by S, as bench/sphere_convergence.sh makes them),
# the head-like bench meshes (0.2M, 1M) and nested ellipsoids made with gmsh (ellipsoid-0.5M,
# ellipsoid-1.1M). Per run one line (see
# bench/driver/electrode_current.cpp): how far scaleGradient's contact-face measure is off for
# that electrode mesh, what the head would carry had ele_size.txt held the request itself, what
# each electrode delivers after scaling, and the current through planes across the chord between
# the electrodes at 0.1, 0.2, ..., 0.9 of it.
#
# Usage: bench/electrode_current.sh [HEAD ...]   (default: sphere 0.2M ellipsoid-0.5M 1M
#        ellipsoid-1.1M). Environment: THICKNESS (default "1 2 6 12"), RADIUS (default "4 8 15").
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
heads=("$@")
[ ${#heads[@]} -gt 0 ] || heads=(sphere 0.2M ellipsoid-0.5M 1M ellipsoid-1.1M)
read -r -a thicknesses <<<"${THICKNESS:-1 2 6 12}"
read -r -a radii <<<"${RADIUS:-4 8 15}"
bench_build_targets convertMesh findSurfaces buildPattern assembleStiffness findScalpFaces solvePotential \
  scaleGradient make_head_mesh electrode_current
sigma="$BENCH_ROOT/examples/sphere_head/conductivity.txt"

for head in "${heads[@]}"; do
  case "$head" in
    sphere) prefix="$BENCH_ROOT/examples/sphere_head/sphere_head" ;;
    sphere-*)
      s="${head#sphere-}"
      dir="$BENCH_WORK/sphere-$s"
      mkdir -p "$dir"
      prefix="$dir/sphere"
      if [ ! -s "$prefix.ele" ]; then
        read -r size core spot <<<"$(awk -v s="$s" 'BEGIN { printf "%g %g %g", 8 / s, 15 / s, 2.5 / s }')"
        /usr/bin/python3 "$BENCH_ROOT/examples/sphere_head/make_sphere_head.py" --size "$size" --core "$core" \
          --ramp-start 64 --ramp 10 --spot 1,0,1 --spot=-1,0,1 --spot-size "$spot" --spot-radius 10 \
          --no-msh --out "$prefix" 2>"$dir/gmsh.log"
      fi ;;
    ellipsoid-*)
      dir="$BENCH_WORK/$head"
      mkdir -p "$dir"
      prefix="$dir/head"
      if [ ! -s "$prefix.ele" ]; then
        case "$head" in ellipsoid-0.5M) h=3.1 ;; ellipsoid-1.1M) h=2.3 ;; *) echo "unknown head $head" >&2; exit 2 ;; esac
        /usr/bin/python3 "$BENCH_ROOT/bench/common/make_ellipsoid_head.py" --size "$h" --out "$prefix" 2>"$dir/gmsh.log"
      fi ;;
    *) prefix="$(bench_mesh "$head")/head" ;;
  esac
  for t in "${thicknesses[@]}"; do
    for r in "${radii[@]}"; do
      printf '%-15s ' "$head"
      "$BIN/electrode_current" --mesh "$prefix" --sigma "$sigma" --work "$BENCH_WORK/electrode_current" \
        --thickness "$t" --radius "$r" || echo "failed"
    done
  done
done
