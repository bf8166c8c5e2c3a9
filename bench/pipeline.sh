#!/usr/bin/env bash
# The whole pipeline on head-like meshes of about 0.2M, 1M and 5M tetrahedra (five shells, cortex
# between labels 3 and 4, two disc electrodes added by the example driver). For every tool: wall
# time, CPU time and peak memory (/usr/bin/time), its I/O floor (reading its inputs into memory
# and writing its outputs, nothing else) and the ratio of the two; for solvePotential also the
# CHOLMOD analyse + factor + solve time of the same system alone; for the three parallel tools
# the thread counts 1, 2, 4 and 8. Writes bench/results.png (log-log time against tetrahedra per
# tool) and the first sections of bench/results.md, up to that picture (the sections after it,
# from other benchmarks, are kept).
#
# Usage: bench/pipeline.sh [SIZE...]        (default: 0.2M 1M 5M)
# Environment: THREADS (default "1 2 4 8"), BENCH_NO_BUILD=1 to use an existing build.
source "$(dirname "$0")/lib.sh"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(0.2M 1M 5M)
read -r -a threads <<<"${THREADS:-1 2 4 8}"
[ -n "${BENCH_NO_BUILD:-}" ] || bench_build

out_md="$BENCH_ROOT/bench/results.md"
out_png="$BENCH_ROOT/bench/results.png"
tsv="$BENCH_WORK/pipeline.tsv"
mkdir -p "$BENCH_WORK"
# Rows of the sizes measured now are replaced; rows of other sizes stay in the report.
touch "$tsv"
for size in "${sizes[@]}"; do
  awk -F'\t' -v s="$size" '$1 != s' "$tsv" >"$tsv.keep" && mv "$tsv.keep" "$tsv"
done

# One timed run: appends "size tets tool threads wall cpu peak_mb floor" to the table.
# Usage: measure SIZE TETS TOOL THREADS FLOOR_SECONDS -- CMD...
measure() {
  local size="$1" tets="$2" tool="$3" thr="$4" floor="$5"; shift 6
  local tf; tf="$(mktemp)"
  /usr/bin/time -f "%e %U %S %M" -o "$tf" "$@" >/dev/null 2>"$tf.err" || {
    echo "$tool failed:" >&2; cat "$tf.err" >&2; exit 1; }
  read -r wall user sys peak <"$tf"
  rm -f "$tf" "$tf.err"
  awk -v s="$size" -v n="$tets" -v t="$tool" -v h="$thr" -v w="$wall" -v c="$(echo "$user + $sys" | bc)" \
      -v p="$peak" -v f="$floor" 'BEGIN { printf "%s\t%d\t%s\t%s\t%.2f\t%.2f\t%.1f\t%.3f\n", s, n, t, h, w, c, p / 1024, f }' |
    tee -a "$tsv" | awk -F'\t' '{ printf "  %-18s threads %-7s wall %7.2f s  cpu %7.2f s  peak %8.1f MB  floor %.3f s\n", $3, $4, $5, $6, $7, $8 }'
}

# The I/O floor of a tool: the best of three runs of io_floor, in seconds.
floor_of() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f "%e" "$BIN/io_floor" "$@" >/dev/null; } 2>&1 | tail -1)
    best=$(echo "$t $best" | awk '{ print ($2 == "" || $1 < $2) ? $1 : $2 }')
  done
  rm -f floor.out.*
  echo "$best"
}

for size in "${sizes[@]}"; do
  dir="$(bench_mesh "$size")"
  run="$dir/pipeline"
  echo "== $size: preparing $run (every tool once, electrodes by the example driver)"
  "$BIN/run_example" --mesh "$dir/head" --sigma "$dir/sigma.txt" --work "$run" --no-views >"$dir/pipeline.log"
  cd "$run"
  tets=$(od -An -td4 -j4 -N4 mesh.bin | tr -d ' ')
  B() { bench_bytes "$1"; }

  f=$(floor_of --read head.node head.ele --write "floor.out.1:$(B mesh.bin)")
  measure "$size" "$tets" convertMesh 1 "$f" -- "$BIN/convertMesh"
  f=$(floor_of --read mesh.bin --write "floor.out.1:$(B surface.bin)")
  measure "$size" "$tets" findSurfaces default "$f" -- "$BIN/findSurfaces"
  for t in "${threads[@]}"; do measure "$size" "$tets" findSurfaces "$t" "$f" -- env OMP_NUM_THREADS="$t" "$BIN/findSurfaces"; done
  f=$(floor_of --read mesh.bin --write "floor.out.1:$(B pattern.bin)")
  measure "$size" "$tets" buildPattern 1 "$f" -- "$BIN/buildPattern"
  f=$(floor_of --read mesh.bin pattern.bin conductivity.txt --write "floor.out.1:$(B matrix.bin)")
  measure "$size" "$tets" assembleStiffness default "$f" -- "$BIN/assembleStiffness"
  for t in "${threads[@]}"; do measure "$size" "$tets" assembleStiffness "$t" "$f" -- env OMP_NUM_THREADS="$t" "$BIN/assembleStiffness"; done
  f=$(floor_of --read temp.bin --write "floor.out.1:$(B temp1.bin)")
  measure "$size" "$tets" findScalpFaces 1 "$f" -- "$BIN/findScalpFaces"
  f=$(floor_of --read mesh.bin electrodes.bin pattern.bin matrix.bin surface.bin conductivity.txt \
      electrode_potentials.txt fixed_nodes.txt --write "floor.out.1:$(B potential.bin)")
  measure "$size" "$tets" solvePotential default "$f" -- "$BIN/solvePotential"
  for t in "${threads[@]}"; do
    measure "$size" "$tets" solvePotential "$t" "$f" -- env OPENBLAS_NUM_THREADS="$t" "$BIN/solvePotential"
    alone=$(OPENBLAS_NUM_THREADS="$t" "$BIN/solver_alone" . | awk '{ for (i = 1; i < NF; ++i) if ($i == "analyse+factor+solve") v = $(i + 1) } END { print v }')
    printf '%s\t%d\tsolver alone\t%s\t%s\t\t\t\n' "$size" "$tets" "$t" "$alone" >>"$tsv"
    echo "  solver alone       threads $t       $alone s"
  done
  alone=$("$BIN/solver_alone" . | awk '{ for (i = 1; i < NF; ++i) if ($i == "analyse+factor+solve") v = $(i + 1) } END { print v }')
  printf '%s\t%d\tsolver alone\tdefault\t%s\t\t\t\n' "$size" "$tets" "$alone" >>"$tsv"
  echo "  solver alone       threads default $alone s"
  "$BIN/solvePotential"  # unscaled potentials for scaleGradient
  f=$(floor_of --read electrodes.bin surface.bin conductivity.txt potential.bin ele_size.txt \
      --write "floor.out.1:$(B cortex_field.bin)" "floor.out.2:$(B potential.bin)")
  cp potential.bin potential.unscaled
  measure "$size" "$tets" scaleGradient 1 "$f" -- sh -c "cp potential.unscaled potential.bin && exec '$BIN/scaleGradient'"
  cd "$BENCH_ROOT"
done

# Report, smallest mesh first. The sections after the picture come from other benchmarks and
# are kept.
sort -t"$(printf '\t')" -k2,2n -s -o "$tsv" "$tsv"
picture='![time against tetrahedra](results.png)'
others=""
[ ! -f "$out_md" ] || others="$(awk -v p="$picture" 'kept; $0 == p { kept = 1 }' "$out_md")"
{
  echo "# Head-scale benchmark of the whole pipeline"
  echo
  echo "Made by \`bench/pipeline.sh\` on $(date -u +%Y-%m-%d), $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)."
  echo "One run per figure; wall and CPU time and peak memory from /usr/bin/time; the I/O floor is the"
  echo "best of three runs of reading the tool's inputs into memory and writing its outputs."
  echo "\"default\" threads: the tool's own default (OpenMP's for the two OpenMP tools; solvePotential's"
  echo "chosen BLAS thread count). The electrodes are two 8 mm discs added by the example driver."
  echo
  echo "## Per tool (default threads)"
  echo
  echo "| mesh | tetrahedra | tool | wall s | CPU s | peak MB | bytes/tet | I/O floor s | wall / floor |"
  echo "|---|---|---|---|---|---|---|---|---|"
  awk -F'\t' '$4 == "default" || ($4 == "1" && ($3 == "convertMesh" || $3 == "buildPattern" || $3 == "findScalpFaces" || $3 == "scaleGradient")) {
      if ($3 == "solver alone") next
      printf "| %s | %d | %s | %.2f | %.2f | %.1f | %.0f | %.3f | %.1f |\n", $1, $2, $3, $5, $6, $7, $7 * 1048576 / $2, $8, ($8 > 0 ? $5 / $8 : 0) }' "$tsv"
  echo
  echo "## solvePotential against the solver alone"
  echo
  echo "| mesh | threads | solvePotential wall s | solver alone s | ratio |"
  echo "|---|---|---|---|---|"
  awk -F'\t' '$3 == "solvePotential" { sp[$1 "|" $4] = $5; order[++n] = $1 "|" $4 }
              $3 == "solver alone" { al[$1 "|" $4] = $5 }
              END { for (i = 1; i <= n; ++i) { k = order[i]; split(k, p, "|");
                    printf "| %s | %s | %.2f | %.2f | %.2f |\n", p[1], p[2], sp[k], al[k], (al[k] > 0 ? sp[k] / al[k] : 0) } }' "$tsv"
  echo
  echo "## Whole pipeline against the solver alone (default threads)"
  echo
  echo "| mesh | sum of tool wall times s | solver alone s | ratio |"
  echo "|---|---|---|---|"
  awk -F'\t' '($4 == "default" || ($4 == "1" && ($3 == "convertMesh" || $3 == "buildPattern" || $3 == "findScalpFaces" || $3 == "scaleGradient"))) && $3 != "solver alone" { sum[$1] += $5; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
              $3 == "solver alone" && $4 == "default" { al[$1] = $5 }
              END { for (i = 1; i <= n; ++i) { s = order[i]; printf "| %s | %.2f | %.2f | %.2f |\n", s, sum[s], al[s], (al[s] > 0 ? sum[s] / al[s] : 0) } }' "$tsv"
  echo
  echo "## Threads (wall s)"
  echo
  echo "solvePotential runs at most 4 threads (the size of CHOLMOD's loop teams): asked for 8, it runs 4."
  echo
  echo "| mesh | tool | 1 | 2 | 4 | 8 |"
  echo "|---|---|---|---|---|---|"
  awk -F'\t' '($3 == "findSurfaces" || $3 == "assembleStiffness" || $3 == "solvePotential") && $4 != "default" { w[$1 "|" $3 "|" $4] = $5; if (!(($1 "|" $3) in seen)) { seen[$1 "|" $3] = 1; order[++n] = $1 "|" $3 } }
              END { for (i = 1; i <= n; ++i) { split(order[i], p, "|"); printf "| %s | %s |", p[1], p[2];
                    for (t = 1; t <= 8; t *= 2) printf " %s |", ((order[i] "|" t) in w ? w[order[i] "|" t] : "");
                    printf "\n" } }' "$tsv"
  echo
  echo "$picture"
  [ -z "$others" ] || printf '%s\n' "$others"
} >"$out_md.new"
mv "$out_md.new" "$out_md"

# Log-log plot of wall time against tetrahedra, one line per tool (default threads).
plot_dir="$BENCH_WORK/pipeline_plot"
rm -rf "$plot_dir" && mkdir -p "$plot_dir"
awk -F'\t' -v d="$plot_dir" '$3 != "solver alone" && ($4 == "default" || ($4 == "1" && ($3 == "convertMesh" || $3 == "buildPattern" || $3 == "findScalpFaces" || $3 == "scaleGradient"))) {
    print $2, $5 >> (d "/" $3) }' "$tsv"
plot_cmd=""
for f in "$plot_dir"/*; do
  sort -n -o "$f" "$f"
  plot_cmd+="${plot_cmd:+, }\"$f\" using 1:2 with linespoints title \"$(basename "$f")\""
done
gnuplot <<GP
set terminal pngcairo size 900,600
set output "$out_png"
set logscale xy
set xlabel "tetrahedra"
set ylabel "wall time (s)"
set key top left
set grid
plot $plot_cmd
GP
echo "wrote $out_md and $out_png"
