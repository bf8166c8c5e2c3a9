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
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

# 1. Packages (a no-op when present).
[ "${SKIP_DEPS:-0}" = 1 ] || "$root/scripts/install-deps"

# 2. Configure and build the tools and the driver.
mkdir -p "$build"
log="$build/run-example-build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j"${JOBS:-4}" --target convertMesh findSurfaces buildPattern \
         assembleStiffness findScalpFaces solvePotential scaleGradient run_example; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "build failed (log: $log)" >&2
  exit 1
fi

# 3. Run (the working folder defaults to run/example in the repository).
args=("$@")
case " ${args[*]-} " in
  *" --work "* | *" --work="*) ;;
  *) args+=(--work "$root/run/example") ;;
esac
exec "$build/bin/run_example" "${args[@]}"
