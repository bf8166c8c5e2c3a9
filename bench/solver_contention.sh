#!/usr/bin/env bash
# solvePotential on a shared machine and under the settings of users' shells: for one or more
# builds of the tool, in interleaved rounds, each scenario below; prints every run and then per
# build and scenario the median wall time, the exit statuses and the ratio to "alone".
# Inputs as bench/solvePotential.sh makes them (run it once for the size first).
# Usage: bench/solver_contention.sh [SIZE [ROUNDS]]   (default 1M 3)
#   CONTENTION_BUILDS="before=/path/to/bin after=/other/bin"  builds to compare (label=bin folder;
#                    default: this checkout's build, "current=$BIN"); "label=bin@VAR=value@..."
#                    runs that build with those variables set (e.g. after4=$BIN@OPENBLAS_NUM_THREADS=4)
#   CONTENTION_SCENARIOS="alone pair hog"  the scenarios to run (default: alone pair hog):
#     alone    the tool on its own
#     pair     two copies at once, each in its own folder (both times counted)
#     hog      beside a busy loop on every processor
#     limit1   OMP_THREAD_LIMIT=1          limit2   OMP_THREAD_LIMIT=2
#     dynamic  OMP_DYNAMIC=true            over16   OPENBLAS_NUM_THREADS=16
#     as200m, as400m, as1g   under an address-space limit (ulimit -v) of 200 MB, 400 MB, 1 GB
#     quota2   in a cgroup whose CPU quota allows 2 processors (needs root and cgroup v1's cpu
#              controller or v2's cpu.max; skipped otherwise)
#     six      on processors 0-5 only (taskset)   six-hog   the same beside 6 busy loops there
#     half     on the first half of the processors only (taskset; 0-3 of 8), as a cluster job or
#              container is confined to its cpuset
#     half-other   the same beside a busy loop pinned to each processor of the other half
#     half-own     the same beside a busy loop pinned to each processor of its own half
#   CONTENTION_CAP=S  a run still going after S seconds is stopped and counted as S (default 300)
#   Extra environment for every run goes before the command as usual (e.g. OPENBLAS_NUM_THREADS).
# A busy loop ends by itself after CONTENTION_CAP + 60 seconds and is stopped as soon as the
# measured run ends.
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

# A cgroup with a CPU quota of two processors, when one can be made; its tasks file. It is
# removed at the end (the shell's own subshells have left it by then).
quota_tasks=""
quota_dir=""
make_quota_cgroup() {
  local d
  if [ -w /sys/fs/cgroup/cgroup.subtree_control ] && grep -qw cpu /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
    d=/sys/fs/cgroup/hc_bench_quota
    mkdir -p "$d" && quota_dir="$d" && echo "200000 100000" >"$d/cpu.max" && quota_tasks="$d/cgroup.procs"
  elif [ -d /sys/fs/cgroup/cpu ] && [ -w /sys/fs/cgroup/cpu ]; then
    d=/sys/fs/cgroup/cpu/hc_bench_quota
    mkdir -p "$d" && quota_dir="$d" && echo 100000 >"$d/cpu.cfs_period_us" &&
      echo 200000 >"$d/cpu.cfs_quota_us" && quota_tasks="$d/cgroup.procs"
  fi
}
[[ " ${CONTENTION_SCENARIOS:-} " == *" quota2 "* ]] && make_quota_cgroup

# "wall status" of one run of BIN/solvePotential in folder SLOT ("cap" seconds when stopped).
timed_run() {
  local run_as="$1" slot="$2" scenario="$3" tf; tf="$(mktemp)"
  local bin="${run_as%%@*}" vars=() prefix=() limit=""
  [ "$bin" = "$run_as" ] || IFS=@ read -r -a vars <<<"${run_as#*@}"
  case "$scenario" in
    limit1) vars+=(OMP_THREAD_LIMIT=1) ;;
    limit2) vars+=(OMP_THREAD_LIMIT=2) ;;
    dynamic) vars+=(OMP_DYNAMIC=true) ;;
    over16) vars+=(OPENBLAS_NUM_THREADS=16) ;;
    as200m) limit=204800 ;;
    as400m) limit=409600 ;;
    as1g) limit=1048576 ;;
    six | six-hog) prefix=(taskset -c 0-5) ;;
    half | half-other | half-own) prefix=(taskset -c "$half_own") ;;
  esac
  (
    cd "$BENCH_WORK/$size/contention/$slot"
    [ "$scenario" = quota2 ] && echo $BASHPID >"$quota_tasks"
    [ -n "$limit" ] && ulimit -v "$limit"
    /usr/bin/time -f "%e %x" -o "$tf" env "${vars[@]}" "${prefix[@]}" timeout -s KILL "$cap" \
      "$bin/solvePotential" >/dev/null 2>&1
  ) || true
  local line; line="$(tail -1 "$tf")"; rm -f "$tf"
  awk -v l="$line" -v c="$cap" 'BEGIN { split(l, f, " ");
    if (f[1] !~ /^[0-9.]+$/) { print c, "stopped"; exit }
    if (f[1] >= c - 0.5 || f[2] == 137) print c, "stopped"; else print f[1], f[2] }'
}

# The two halves of the processors (0-3 and 4-7 on 8).
half_count=$(( $(nproc) / 2 ))
half_own="0-$((half_count - 1))"
half_other="$half_count-$((2 * half_count - 1))"

hog_pids=()
start_hog() {  # COUNT [taskset CPUS]
  local i end=$((cap + 60)) count="$1" pin=("${@:2}")
  for ((i = 0; i < count; i++)); do
    "${pin[@]}" bash -c 'end=$((SECONDS + '"$end"')); while [ $SECONDS -lt $end ]; do :; done' &
    hog_pids+=($!)
  done
  sleep 1
}
start_pinned_hogs() {  # FIRST-LAST: one busy loop pinned to each of those processors
  local p first="${1%-*}" last="${1#*-}"
  for ((p = first; p <= last; p++)); do start_hog 1 taskset -c "$p"; done
}
stop_hog() {
  local p
  for p in "${hog_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${hog_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  hog_pids=()
}
trap 'stop_hog; [ -z "$quota_dir" ] || rmdir "$quota_dir" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

results="$(mktemp)"
scenarios="${CONTENTION_SCENARIOS:-alone pair hog}"
for ((r = 1; r <= rounds; r++)); do
  for scenario in $scenarios; do
    [ "$scenario" = quota2 ] && [ -z "$quota_tasks" ] && continue
    for b in "${builds[@]}"; do
      label="${b%%=*}" bin="${b#*=}"
      case "$scenario" in
        pair)
          tf="$(mktemp)"
          timed_run "$bin" b pair >"$tf" &
          other=$!
          t="$(timed_run "$bin" a pair)"
          wait "$other"
          t="$t;$(cat "$tf")"; rm -f "$tf" ;;
        hog) start_hog "$(nproc)"; t="$(timed_run "$bin" a hog)"; stop_hog ;;
        six-hog) start_hog 6 taskset -c 0-5; t="$(timed_run "$bin" a six-hog)"; stop_hog ;;
        half-other) start_pinned_hogs "$half_other"; t="$(timed_run "$bin" a half-other)"; stop_hog ;;
        half-own) start_pinned_hogs "$half_own"; t="$(timed_run "$bin" a half-own)"; stop_hog ;;
        *) t="$(timed_run "$bin" a "$scenario")" ;;
      esac
      IFS=';' read -r -a runs <<<"$t"
      for v in "${runs[@]}"; do echo "$label $scenario $v" >>"$results"; done
      printf 'round %d  %-8s %-8s %s   (load %s)\n' "$r" "$label" "$scenario" "${t//;/, }" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
done

echo
echo "| build | scenario | median wall | exit statuses | / alone |"
echo "|---|---|---|---|---|"
for b in "${builds[@]}"; do
  label="${b%%=*}"
  alone="$({ grep "^$label alone " "$results" || true; } | cut -d' ' -f3 | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
  for scenario in $scenarios; do
    rows="$({ grep "^$label $scenario " "$results" || true; })"
    [ -n "$rows" ] || continue
    med="$(cut -d' ' -f3 <<<"$rows" | sort -g |
      awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
    statuses="$(cut -d' ' -f4 <<<"$rows" | sort | uniq -c | awk '{ printf "%s%s×%s", (NR > 1 ? " " : ""), $1, $2 }')"
    awk -v l="$label" -v s="$scenario" -v m="$med" -v st="$statuses" -v a="$alone" -v c="$cap" 'BEGIN {
      printf "| %s | %s | %s | %s | %s |\n", l, s, (m >= c ? sprintf("≥ %.0f s (stopped)", c) : sprintf("%.1f s", m)), st,
        ((a == "" || m >= c || s == "alone") ? "–" : sprintf("%.1f×", m / a)) }'
  done
done
rm -f "$results"
