#!/usr/bin/env bash
# Builds the seven console tools and the example driver, then runs the bundled five-shell
# sphere head end to end with two disc electrodes (1 mA) and prints the summary.
#
# Usage: scripts/run-example.sh [run_example options]
#   e.g. --work DIR (default run/example), --electrode X,Y,Z (twice), --radius MM,
#        --thickness MM, --current MA, --mesh PREFIX, --sigma FILE, --no-views; a value may
#        also follow "=" (--work=DIR); --help lists them with their defaults.
# Environment: BUILD_DIR (default build), JOBS (default 4), SKIP_DEPS=1 to skip install-deps.
# Results: DIR/summary.txt, DIR/cortex.vtu and DIR/volume.vtu (open in ParaView),
#          DIR/cortex_E.png, and every file the tools read and wrote.
# Run again on an up-to-date build, it goes straight to the run: the packages are checked again
# only when the system's package database or install-deps changed since they were found present,
# the build folder is configured only when it holds no release configuration of this source
# tree, and the build runs only when a source of the tools or the driver, a CMakeLists.txt or a
# .cmake file changed since this script last built them (or one of them is missing).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

# 1. Packages: install-deps, unless they were found present since the last change of the
#    package database (dpkg's status file) and of install-deps.
deps_stamp="$build/.run-example-deps"
if [ "${SKIP_DEPS:-0}" != 1 ] &&
   ! { [ "$deps_stamp" -nt /var/lib/dpkg/status ] && [ "$deps_stamp" -nt "$root/scripts/install-deps" ]; }; then
  "$root/scripts/install-deps"
  touch "$deps_stamp"
fi

# 2. Configure and build the tools and the driver, unless nothing changed since the last build.
built_stamp="$build/.run-example-built"
tools=(convertMesh findSurfaces buildPattern assembleStiffness findScalpFaces solvePotential scaleGradient
       run_example)
configured() {
  { [ -f "$build/Makefile" ] || [ -f "$build/build.ninja" ]; } &&
    grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" &&
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"
}
up_to_date() {
  # Built since the packages last changed, every program there, no source newer than the build.
  [ -f "$built_stamp" ] && [ "$built_stamp" -nt "$deps_stamp" ] || return 1
  for tool in "${tools[@]}"; do [ -x "$build/bin/$tool" ] || return 1; done
  [ -z "$(find "$root/CMakeLists.txt" "$root/mesh_common" "$root/01_exe" "$root/examples" \
            -newer "$built_stamp" -print -quit)" ] &&
    [ -z "$(find "$root" \( -path "$root/.git" -o -path "$build" -o -path "$root/build*" -o -path "$root/run" \) -prune -o \
              \( -name CMakeLists.txt -o -name '*.cmake' \) -newer "$built_stamp" -print -quit)" ]
}
if ! up_to_date; then
  log="$build/run-example-build.log"
  touch "$built_stamp.new"  # before the build: a source changed while it runs counts as newer
  if ! { { configured || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release; } &&
         cmake --build "$build" -j"${JOBS:-4}" --target run_example; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "build failed (log: $log)" >&2
    exit 1
  fi
  mv "$built_stamp.new" "$built_stamp"
fi

# 3. Run (the working folder defaults to run/example in the repository).
args=("$@")
case " ${args[*]-} " in
  *" --work "* | *" --work="*) ;;
  *) args+=(--work "$root/run/example") ;;
esac
exec "$build/bin/run_example" "${args[@]}"
