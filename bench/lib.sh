# Shell helpers for the benchmark scripts (sourced, not run).
#
#   bench_build             configure and build the project in $BENCH_BUILD (Release)
#   bench_build_targets T..  build only those targets, unless BENCH_NO_BUILD is set
#   bench_mesh SIZE         work folder bench/work/SIZE with head.node/.ele, filelist.dat and
#                           mesh.bin (convertMesh run once, cached); SIZE is 0.2M, 1M or 5M
#   bench_run_dir DIR NAME [FILE..]
#                           enters DIR/NAME (made if needed), a folder of the benchmark's own
#                           so that benchmarks on the same mesh do not share outputs, with the
#                           mesh folder's filelist.dat and links to the named files of DIR
#   bench_time LABEL CMD..  runs CMD under /usr/bin/time and prints one line:
#                           LABEL  wall S  cpu S  peak MB
#   bench_bytes FILE        size of FILE in bytes
set -euo pipefail

BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCH_BUILD="${BENCH_BUILD:-$BENCH_ROOT/build}"
BENCH_WORK="${BENCH_WORK:-$BENCH_ROOT/bench/work}"
BIN="$BENCH_BUILD/bin"

bench_build() {
  cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BENCH_BUILD" -j"$(nproc)" >/dev/null
}

bench_build_targets() {
  [ -z "${BENCH_NO_BUILD:-}" ] || return 0
  cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BENCH_BUILD" -j4 --target "$@" >/dev/null
}

bench_tets() {
  case "$1" in
    0.2M) echo 200000 ;;
    1M) echo 1000000 ;;
    5M) echo 5000000 ;;
    *) echo "$1" ;;
  esac
}

bench_mesh() {
  local size="$1" dir="$BENCH_WORK/$1"
  mkdir -p "$dir"
  if [ ! -s "$dir/mesh.bin" ]; then
    "$BIN/make_head_mesh" "$dir/head" "$(bench_tets "$size")" >&2
    printf '%s\n' head.node head.ele mesh.bin pattern.bin matrix.bin surface.bin sigma.txt \
      bundle.bin potentials.txt dirichlet.txt potential.bin cortex_field.bin >"$dir/filelist.dat"
    printf '6\n0.465\n0.01\n1.654\n0.275\n0.126\n1.4\n' >"$dir/sigma.txt"
    (cd "$dir" && "$BIN/convertMesh" >/dev/null)
  fi
  echo "$dir"
}

bench_run_dir() {
  local dir="$1" name="$2"; shift 2
  mkdir -p "$dir/$name"
  cd "$dir/$name"
  cp ../filelist.dat filelist.dat
  local f
  for f in "$@"; do ln -sf "../$f" "$f"; done
}

bench_time() {
  local label="$1"; shift
  local tf; tf="$(mktemp)"
  /usr/bin/time -f "%e %U %S %M" -o "$tf" "$@" >/dev/null
  read -r wall user sys peak <"$tf"
  rm -f "$tf"
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak" \
    'BEGIN { printf "%-34s wall %7.2f s  cpu %7.2f s  peak %8.1f MB\n", l, w, u + s, p / 1024 }'
}

bench_bytes() { stat -c %s "$1"; }
