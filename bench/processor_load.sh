#!/usr/bin/env bash
# How reliably a short window of /proc/stat tells busy processors from idle ones, as solvePotential
# reads them before choosing its thread count: processor_load on processors 0-3 (taskset) reads
# the busy cores of its mask repeatedly over each window, alone and beside busy loops pinned
# inside and outside its processors, and beside a loop busy 30% of the time; prints per scenario
# and window the smallest, median and largest busy reading and how many readings gave the free
# core count expected.
# Usage: bench/processor_load.sh [READINGS [WINDOW_MS...]]   (default 20 readings; 20 50 100 200)
source "$(dirname "$0")/lib.sh"
readings="${1:-20}"
shift || true
windows=("$@")
[ ${#windows[@]} -gt 0 ] || windows=(20 50 100 200)
bench_build_targets processor_load
[ "$(nproc)" -ge 8 ] || { echo "needs 8 processors" >&2; exit 1; }

pids=()
loop() {  # PROCESSOR [DUTY%]: a loop on that processor, busy all the time or DUTY% of it
  local duty="${2:-100}"
  if [ "$duty" = 100 ]; then
    taskset -c "$1" bash -c 'end=$((SECONDS + 600)); while [ $SECONDS -lt $end ]; do :; done' &
  else
    taskset -c "$1" /usr/bin/python3 -c "
import time
end = time.time() + 600
while time.time() < end:
    t = time.time()
    while time.time() - t < $duty / 1000: pass
    time.sleep((100 - $duty) / 1000)" &
  fi
  pids+=($!)
}
stop() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap stop EXIT

echo "| scenario | window | busy min | busy median | busy max | readings giving free = expected |"
echo "|---|---|---|---|---|---|"
# scenario name, expected free cores of 0-3, loops to start
scenarios=(
  "idle|4|"
  "4 loops on 4-7|4|4 5 6 7"
  "4 loops on 0-3|0|0 1 2 3"
  "1 loop on 0|3|0"
  "2 loops on 0-1, 4 on 4-7|2|0 1 4 5 6 7"
  "loop 30% busy on 0|4|0:30"
)
for s in "${scenarios[@]}"; do
  IFS='|' read -r name expected loops <<<"$s"
  for l in $loops; do loop "${l%%:*}" "$([ "${l#*:}" = "$l" ] && echo 100 || echo "${l#*:}")"; done
  sleep 1
  for w in "${windows[@]}"; do
    taskset -c 0-3 "$BIN/processor_load" "$w" "$readings" | sort -g -k2,2 |
      awk -v n="$name" -v w="$w" -v e="$expected" '
        { b[NR] = $2; ok += ($4 == e) }
        END { printf "| %s | %d ms | %.2f | %.2f | %.2f | %d of %d |\n", n, w, b[1], b[int((NR + 1) / 2)], b[NR], ok, NR }'
  done
  stop
done
