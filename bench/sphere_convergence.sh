#!/usr/bin/env bash
# Sphere head convergence: the five-shell sphere meshed ever finer (the bundled mesh's sizes
# divided by a factor s, so the tetrahedron count grows about as s^3), each run through the
# whole pipeline with two disc electrodes of radius 8/s mm (the same number of contact
# triangles at every level, and ever closer to the point source and sink of the series), and
# its potential inside the innermost shell compared with the shell series (point source and
# sink at the disc centres, 1 mA).
#
# Usage: bench/sphere_convergence.sh [FACTOR ...]   (default: 1 2 3.3, about 0.05M, 0.24M and
#        1M tetrahedra). Meshes are cached in $BENCH_WORK/sphere-<factor>.
# Prints per mesh: tetrahedra, RDM, MAG (against the series for the 1 mA that the electrodes
# deliver), and the wall time of each tool.
# Not part of CI (the 1M mesh takes gmsh a few minutes).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

factors=("$@")
[ ${#factors[@]} -gt 0 ] || factors=(1 2 3.3)

cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BENCH_BUILD" -j4 --target sphere_compare >/dev/null

printf '%-7s %9s %8s %8s %8s  %s\n' factor tets RDM MAG '|MAG-1|' 'tool times'
for s in "${factors[@]}"; do
  dir="$BENCH_WORK/sphere-$s"
  mkdir -p "$dir"
  if [ ! -s "$dir/sphere.ele" ]; then
    read -r size core spot <<<"$(awk -v s="$s" 'BEGIN { printf "%g %g %g", 8 / s, 15 / s, 2.5 / s }')"
    /usr/bin/python3 "$BENCH_ROOT/examples/sphere_head/make_sphere_head.py" --size "$size" --core "$core" \
      --ramp-start 64 --ramp 10 --spot 1,0,1 --spot=-1,0,1 --spot-size "$spot" --spot-radius 10 \
      --no-msh --out "$dir/sphere" 2>"$dir/gmsh.log"
  fi
  radius="$(awk -v s="$s" 'BEGIN { printf "%g", 8 / s }')"
  line="$("$BIN/sphere_compare" "$dir/sphere" "$dir/run" "$radius")"
  awk -v s="$s" '{
    for (i = 1; i <= NF; ++i) v[$i] = $(i + 1)
    times = ""
    for (i = 1; i < NF; ++i) if ($(i + 1) ~ /^[0-9.]+s$/) times = times " " $i " " $(i + 1)
    d = v["MAG"] - 1; if (d < 0) d = -d
    printf "%-7s %9d %8.5f %8.5f %8.5f %s\n", s, v["tets"], v["RDM"], v["MAG"], d, times
  }' <<<"$line"
done
