#!/usr/bin/env bash
# Set up and build, then run every test: the normal build and the AddressSanitizer/UBSan build; then the
# ThreadSanitizer build of the programs whose threads share state (the settings editor and its
# pad-capture timer, the timers, the sound outputs and their timers) and their tests.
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
# Optimised with debug information: the sound tests play on real time, which an unoptimised build under
# ThreadSanitizer's slowdown would not keep up with. Their tests read no Data, so none is generated.
TSAN_TARGETS="customizer_tests platform_core_tests sound_pcm_tests sound_midi_tests sound_mci_tests sound_audio_tests sound_show_tests"
BUILD_DIR="$ROOT/build-tsan" BUILD_TYPE=RelWithDebInfo CMAKE_ARGS="-DTALVIK_TSAN=ON -DTALVIK_BENCH=OFF" \
  BUILD_TARGETS="$TSAN_TARGETS" "$ROOT/scripts/setup.sh"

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
echo "=== tests (ThreadSanitizer: the settings editor, the timers, the sound outputs) ==="
# A report ends the program at once with status 66, so the test fails and shows it.
TSAN_OPTIONS="suppressions=$ROOT/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir "$ROOT/build-tsan" -j "$JOBS" --output-on-failure --timeout 900 \
  -R '^(Customizer|Timer|Clock|Lock|Sound[A-Za-z]*)\.' || status=1
exit $status
