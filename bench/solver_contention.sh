#!/usr/bin/env bash
# solvePotential on a shared machine: the 1M case alone, two at once (each in its own folder),
# and beside a CPU hog on every processor, for one or more builds of the tool, in interleaved
# rounds; prints every run and then the median wall time of each build in each scenario.
# Inputs as bench/solvePotential.sh makes them (run it once for the size first).
# Usage: bench/solver_contention.sh [SIZE [ROUNDS]]   (default 1M 3)
#   CONTENTION_BUILDS="before=/path/to/bin after=/other/bin"  builds to compare (label=bin folder;
#                    default: this checkout's build, "current=$BIN"); "label=bin@VAR=value@..."
#                    runs that build with those variables set (e.g. after4=$BIN@OPENBLAS_NUM_THREADS=4)
#   CONTENTION_SCENARIOS="alone pair hog"  the scenarios to run (default all three)
#   CONTENTION_CAP=S  a run still going after S seconds is stopped and counted as S (default 300)
#   Extra environment for every run goes before the command as usual (e.g. OPENBLAS_NUM_THREADS).
# The hog is one busy loop per processor that ends by itself after CONTENTION_CAP + 60 seconds
# and is stopped as soon as the measured run ends.
source "$(dirname "$0")/lib.sh"
size="${1:-1M}"
rounds="${2:-3}"
cap="${CONTENTION_CAP:-300}"
read -r -a builds <<<"${CONTENTION_BUILDS:-current=$BIN}"
[ -z "${CONTENTION_BUILDS:-}" ] && bench_build_targets solvePotential
inputs="$BENCH_WORK/$size/solvePotential"
[ -s "$inputs/bundle.bin" ] || { echo "run bench/solvePotential.sh $size first" >&2; exit 1; }

# One folder per concurrent run, with the inputs linked and its own potential file.
for slot in a b; do
  mkdir -p "$BENCH_WORK/$size/contention/$slot"
  for f in "$inputs"/* "$BENCH_WORK/$size"/head.*; do
    [ "$(basename "$f")" = potential.bin ] || ln -sf "$f" "$BENCH_WORK/$size/contention/$slot/"
  done
done

# Wall seconds of one run of BIN/solvePotential in folder SLOT ("cap" when stopped).
timed_run() {
  local run_as="$1" slot="$2" tf; tf="$(mktemp)"
  local bin="${run_as%%@*}" vars=()
  [ "$bin" = "$run_as" ] || IFS=@ read -r -a vars <<<"${run_as#*@}"
  (cd "$BENCH_WORK/$size/contention/$slot" &&
    /usr/bin/time -f "%e" -o "$tf" env "${vars[@]}" timeout "$cap" "$bin/solvePotential" >/dev/null 2>&1) || true
  local s; s="$(tail -1 "$tf")"; rm -f "$tf"
  [[ "$s" =~ ^[0-9.]+$ ]] && awk -v s="$s" -v c="$cap" 'BEGIN { print (s >= c - 0.5) ? c : s }' || echo "$cap"
}

hog_pids=()
start_hog() {
  local i end=$((cap + 60))
  for ((i = 0; i < $(nproc); i++)); do
    bash -c 'end=$((SECONDS + '"$end"')); while [ $SECONDS -lt $end ]; do :; done' &
    hog_pids+=($!)
  done
  sleep 1
}
stop_hog() {
  local p
  for p in "${hog_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${hog_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  hog_pids=()
}
trap stop_hog EXIT
trap 'exit 130' INT TERM

results="$(mktemp)"
for ((r = 1; r <= rounds; r++)); do
  for scenario in ${CONTENTION_SCENARIOS:-alone pair hog}; do
    for b in "${builds[@]}"; do
      label="${b%%=*}" bin="${b#*=}"
      case "$scenario" in
        alone) t="$(timed_run "$bin" a)" ;;
        pair)
          tf="$(mktemp)"
          timed_run "$bin" b >"$tf" &
          other=$!
          t="$(timed_run "$bin" a)"
          wait "$other"
          t="$t $(cat "$tf")"; rm -f "$tf" ;;
        hog) start_hog; t="$(timed_run "$bin" a)"; stop_hog ;;
      esac
      for v in $t; do echo "$label $scenario $v" >>"$results"; done
      printf 'round %d  %-8s %-6s %s s   (load %s)\n' "$r" "$label" "$scenario" "$t" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
done

echo
echo "| build | alone | two at once | beside a CPU hog | two / alone | hog / alone |"
echo "|---|---|---|---|---|---|"
for b in "${builds[@]}"; do
  label="${b%%=*}"
  med() { { grep "^$label $1 " "$results" || true; } | cut -d' ' -f3 | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  a="$(med alone)" p="$(med pair)" h="$(med hog)"
  awk -v l="$label" -v a="$a" -v p="$p" -v h="$h" -v c="$cap" 'BEGIN {
    printf "| %s | %s | %s | %s | %s | %s |\n", l, t(a, c), t(p, c), t(h, c), x(p, a, c), x(h, a, c) }
    function t(v, c) { return v == "" ? "–" : v >= c ? sprintf("≥ %.0f s (stopped)", c) : sprintf("%.1f s", v) }
    function x(v, a, c) { return (v == "" || v >= c || a >= c) ? "–" : sprintf("%.1f×", v / a) }'
done
rm -f "$results"
