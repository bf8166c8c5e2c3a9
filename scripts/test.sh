#!/usr/bin/env bash
# Installs what is needed, then builds everything and runs the whole test suite twice:
#   1. a Release build (build/, or $BUILD_DIR);
#   2. a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/, or
#      $ASAN_BUILD_DIR), whose tests start the sanitized tools; the first report ends the
#      process that made it, so the test fails.
# Each part prints its wall time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
asan_build="${ASAN_BUILD_DIR:-$root/build-asan}"
jobs="$(nproc)"

build_and_test() {  # build folder, then extra cmake arguments
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 900)
}

"$root/scripts/install-deps"

# 1. Release.
start=$SECONDS
build_and_test "$build"
echo "Release build and tests: $((SECONDS - start)) s"

# 2. Sanitizers. Leak checking stays on except for the dialog test (its leaks are inside
#    fontconfig; its CTest entry turns it off).
start=$SECONDS
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
build_and_test "$asan_build" -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
echo "Sanitizer build and tests: $((SECONDS - start)) s"
