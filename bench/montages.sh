#!/usr/bin/env bash
# Many montages of one head. The head-only steps (convertMesh, findSurfaces, buildPattern,
# assembleStiffness) run once in a folder "head"; every montage gets a folder of its own whose
# filelist.dat names the head folder's files on lines 1-7 and its own on lines 8-12, with its own
# temp.bin, temp1.bin and ele_size.txt (fixed names). The electrodes, potential and fixed-node
# tables and ele_size.txt of montage k come from one run of the example driver with electrode pair
# k (untimed preparation; its copies of the head files are removed). Timed, in interleaved
# rounds: the montage steps (findScalpFaces, solvePotential, scaleGradient) of all N montages one
# after the other, and side by side with xargs -P P, all on the processors MONTAGE_CPUS; prints
# the wall time of each and the throughput (montages per minute). With MONTAGE_SLURM=1 it also
# submits them as a Slurm job array (one task per montage) and times the array from submission
# to its last task's end.
#
# Usage: bench/montages.sh [SIZE [N]]    (default 1M 8)
# Environment: MONTAGE_CPUS (taskset list, default 4-7), MONTAGE_PARALLEL (default "2 4"),
#   MONTAGE_ROUNDS (default 2; 0 for none), MONTAGE_SLURM=1 with MONTAGE_SLURM_CPUS (--cpus-per-task, default
#   2) and MONTAGE_SLURM_MEM (--mem, default 3G); BENCH_NO_BUILD=1 to use an existing build.
source "$(dirname "$0")/lib.sh"
size="${1:-1M}"
n="${2:-8}"
cpus="${MONTAGE_CPUS:-4-7}"
read -r -a parallel <<<"${MONTAGE_PARALLEL:-2 4}"
rounds="${MONTAGE_ROUNDS:-2}"
bench_build_targets convertMesh findSurfaces buildPattern assembleStiffness findScalpFaces \
  solvePotential scaleGradient run_example make_head_mesh
dir="$(bench_mesh "$size")"
root="$dir/montages"
rm -rf "$root"
mkdir -p "$root/head"

# 1. The head-only steps, once.
cd "$root/head"
ln -sf "$dir/head.node" head.node
ln -sf "$dir/head.ele" head.ele
cp "$dir/sigma.txt" conductivity.txt
printf '%s\n' head.node head.ele mesh.bin pattern.bin matrix.bin surface.bin conductivity.txt \
  electrodes.bin electrode_potentials.txt fixed_nodes.txt potential.bin cortex_field.bin >filelist.dat
start=$(date +%s.%N)
for tool in convertMesh findSurfaces buildPattern assembleStiffness; do
  taskset -c "$cpus" "$BIN/$tool" >"$tool.log"
done
echo "head-only steps once: $(echo "$(date +%s.%N) - $start" | bc | xargs printf '%.1f') s"

# 2. The montages: electrode pair k at azimuth (k-1)*180/N degrees, 45 degrees from +z, opposite.
for k in $(seq 1 "$n"); do
  read -r e1 e2 <<<"$(awk -v k="$k" -v n="$n" 'BEGIN { a = (k - 1) * 3.141592653589793 / n;
    x = 0.7071067811865476 * cos(a); y = 0.7071067811865476 * sin(a);
    printf "%.6f,%.6f,0.707107 %.6f,%.6f,0.707107", x, y, -x, -y }')"
  m="$root/m$k"
  "$BIN/run_example" --mesh "$dir/head" --sigma "$dir/sigma.txt" --work "$m" --no-views \
    --electrode "$e1" --electrode "$e2" >/dev/null
  rm -f "$m"/{head.node,head.ele,mesh.bin,pattern.bin,matrix.bin,surface.bin,conductivity.txt}
  printf '"../head/%s"\n' head.node head.ele mesh.bin pattern.bin matrix.bin surface.bin \
    conductivity.txt >"$m/filelist.dat"
  printf '%s\n' electrodes.bin electrode_potentials.txt fixed_nodes.txt potential.bin \
    cortex_field.bin >>"$m/filelist.dat"
done
echo "prepared $n montages of $(od -An -td4 -j4 -N4 "$root/head/mesh.bin" | tr -d ' ') tetrahedra in $root"

# One montage's steps in its folder; fails loudly.
cat >"$root/montage.sh" <<EOF
#!/bin/sh
cd "$root/m\$1" && "$BIN/findScalpFaces" >findScalpFaces.log && "$BIN/solvePotential" >solvePotential.log &&
  "$BIN/scaleGradient" >scaleGradient.log || { echo "montage \$1 failed" >&2; exit 1; }
EOF
chmod +x "$root/montage.sh"

# 3. Interleaved rounds: one after the other, then side by side P at a time.
elapsed() { local s; s=$(date +%s.%N); "$@"; echo "$(date +%s.%N) - $s" | bc; }
report() { awk -v l="$1" -v w="$2" -v n="$n" 'BEGIN { printf "  %-14s %7.1f s  %5.2f montages/min\n", l, w, n * 60 / w }'; }
tsv="$root/times.tsv"
: >"$tsv"
echo "processors $cpus of $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq 1 "$rounds"); do
  echo "round $r"
  w=$(elapsed sh -c "for k in \$(seq 1 $n); do taskset -c $cpus $root/montage.sh \$k || exit 1; done")
  report "sequential" "$w"; printf 'sequential\t%s\n' "$w" >>"$tsv"
  for p in "${parallel[@]}"; do
    w=$(elapsed sh -c "seq 1 $n | xargs -P $p -n 1 taskset -c $cpus $root/montage.sh")
    report "xargs -P $p" "$w"; printf 'xargs -P %s\t%s\n' "$p" "$w" >>"$tsv"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$rounds" -eq 0 ] || echo "medians of $rounds rounds, $n montages:"
[ "$rounds" -eq 0 ] || for label in sequential $(for p in "${parallel[@]}"; do echo "xargs_-P_$p"; done); do
  l="${label//_/ }"
  w=$(awk -F'\t' -v l="$l" '$1 == l { v[++n] = $2 } END {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      print n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }' "$tsv")
  report "$l" "$w"
done

# 4. A Slurm job array, one task per montage.
if [ -n "${MONTAGE_SLURM:-}" ]; then
  cd "$root"
  s=$(date +%s.%N)
  job=$(sbatch --parsable --array=1-"$n" --cpus-per-task="${MONTAGE_SLURM_CPUS:-2}" \
    --mem="${MONTAGE_SLURM_MEM:-3G}" --output="$root/slurm-%A_%a.out" \
    --wrap "$root/montage.sh \$SLURM_ARRAY_TASK_ID")
  while squeue -h -j "$job" 2>/dev/null | grep -q .; do sleep 0.5; done
  w=$(echo "$(date +%s.%N) - $s" | bc)
  states=$(sacct -n -X -j "$job" -o State 2>/dev/null | sort | uniq -c | xargs || true)
  failed=$(cat "$root"/slurm-"$job"_*.out 2>/dev/null | grep -c failed || true)
  report "slurm array" "$w"
  echo "  job $job: --cpus-per-task=${MONTAGE_SLURM_CPUS:-2} --mem=${MONTAGE_SLURM_MEM:-3G}; failed tasks: $failed ${states:+($states)}"
fi
