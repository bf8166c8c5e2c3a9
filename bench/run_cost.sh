#!/usr/bin/env bash
# What a run costs: the example driver's whole run (seven tools, two disc electrodes, no views)
# on heads of several sizes, pinned to a fixed set of processors, in interleaved rounds. Per run:
# the wall time of the whole run (/usr/bin/time), solvePotential's time from the run's summary,
# and the peak memory (the driver waits for each tool, so /usr/bin/time's maximum resident set
# is that of its biggest tool). Prints every run, then per head the medians, the largest peak,
# the peak in bytes per tetrahedron and the load average before and after.
#
# Usage: bench/run_cost.sh [HEAD...]   (default: 0.2M 1M 5M)
#   HEAD  0.2M, 1M or 5M (meshes of bench/lib.sh) or a path PREFIX of PREFIX.node and PREFIX.ele,
#         such as a head converted by MshToTet (the bundled conductivity table is used)
# Environment: COST_CPUS (taskset list, default 4-7), COST_ROUNDS (default 3),
#   BENCH_NO_BUILD=1 to use an existing build.
source "$(dirname "$0")/lib.sh"
heads=("$@")
[ ${#heads[@]} -gt 0 ] || heads=(0.2M 1M 5M)
cpus="${COST_CPUS:-4-7}"
rounds="${COST_ROUNDS:-3}"
bench_build_targets convertMesh findSurfaces buildPattern assembleStiffness findScalpFaces \
  solvePotential scaleGradient run_example make_head_mesh

tsv="$BENCH_WORK/run_cost.tsv"
mkdir -p "$BENCH_WORK"
: >"$tsv"
declare -A prefix sigma
for h in "${heads[@]}"; do
  case "$h" in
    0.2M | 1M | 5M) d="$(bench_mesh "$h")"; prefix[$h]="$d/head"; sigma[$h]="$d/sigma.txt" ;;
    *) prefix[$h]="$h"; sigma[$h]="$BENCH_ROOT/examples/sphere_head/conductivity.txt" ;;
  esac
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "processors $cpus of $(nproc); load before: $(load)"
for r in $(seq 1 "$rounds"); do
  for h in "${heads[@]}"; do
    work="$BENCH_WORK/run_cost/$(basename "$h")"
    tf="$(mktemp)"
    /usr/bin/time -f "%e %M" -o "$tf" taskset -c "$cpus" "$BIN/run_example" --mesh "${prefix[$h]}" \
      --sigma "${sigma[$h]}" --work "$work" --no-views >/dev/null
    read -r wall peak <"$tf"
    rm -f "$tf"
    tets=$(awk '/^Head mesh:/ { print $5 }' "$work/summary.txt")
    solve=$(awk '$1 == "solvePotential" { print $2 }' "$work/summary.txt")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$h" "$tets" "$r" "$wall" "$solve" "$peak" | tee -a "$tsv"
  done
done
echo "load after: $(load)"

echo
echo "| head | tetrahedra | whole run s | solvePotential s | peak GB | bytes/tet |"
echo "|---|---|---|---|---|---|"
for h in "${heads[@]}"; do
  awk -F'\t' -v h="$h" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    $1 == h { ++n; w[n] = $4; s[n] = $5; tets = $2; if ($6 > peak) peak = $6 }
    END { printf "| %s | %d | %.1f | %.1f | %.2f | %.0f |\n", h, tets, median(w, n), median(s, n),
          peak * 1024 / 1e9, peak * 1024 / tets }' "$tsv"
done
