#!/usr/bin/env bash
# Set up and build, then run every test: the normal build and the AddressSanitizer/UBSan build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

unset BUILD_TARGETS   # the test command builds everything
BUILD_DIR="$ROOT/build" "$ROOT/scripts/setup.sh"
BUILD_DIR="$ROOT/build-asan" BUILD_TYPE=Debug CMAKE_ARGS="-DTALVIK_SANITIZE=ON -DTALVIK_BENCH=OFF" "$ROOT/scripts/setup.sh"

echo "Data digest: $(bash "$ROOT/scripts/data-digest.sh" "$ROOT/build/run") (build), $(bash "$ROOT/scripts/data-digest.sh" "$ROOT/build-asan/run") (build-asan)"
status=0
echo "=== fuzzing (libFuzzer, ${FUZZ_SECONDS:-30} s per target) ==="
bash "$ROOT/fuzz/run_all.sh" "${FUZZ_SECONDS:-30}" || status=1
echo "=== tests (RelWithDebInfo) ==="
ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure --timeout 600 || status=1
echo "=== tests (AddressSanitizer + UBSan) ==="
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
  LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir "$ROOT/build-asan" -j "$JOBS" --output-on-failure --timeout 900 -LE no-asan || status=1
exit $status
