#!/usr/bin/env bash
# Builds every fuzz target (libFuzzer with AddressSanitizer and UBSan, clang) in its own build folder
# and runs each for a bounded time on its seed corpus.
#   fuzz/run_all.sh [seconds per target, default 30]
# Environment: FUZZ_BUILD_DIR (default <repo>/build-fuzz), CC/CXX (default clang-14, clang++-14 or
# clang, clang++), JOBS. Exits non-zero when a target fails to build or finds a crash, hang or leak;
# the input that caused it is left in <build>/fuzz/artifacts/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-30}"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="${JOBS:-$(nproc)}"

pick() { for c in "$@"; do if command -v "$c" >/dev/null 2>&1; then echo "$c"; return; fi; done; }
CC="${CC:-$(pick clang-14 clang)}"
CXX="${CXX:-$(pick clang++-14 clang++)}"
if [[ -z "$CC" || -z "$CXX" ]]; then
  echo "run_all.sh: clang is not installed; no fuzzing done" >&2
  exit 1
fi

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIK_FUZZ=ON -DTALVIK_SANITIZE=ON -DTALVIK_TESTS=OFF -DTALVIK_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets

BIN="$BUILD/fuzz/bin"
mkdir -p "$BUILD/fuzz/artifacts" "$BUILD/fuzz/logs"
status=0
summary=()
for exe in "$BIN"/fuzz_*; do
  name="$(basename "$exe")"
  [[ -x "$exe" && "$name" != *_seeds ]] || continue
  corpus="$BUILD/fuzz/corpus/$name"
  mkdir -p "$corpus"
  # Seeds: committed text files, and files written by a generator of the same name.
  for seeds in "$ROOT"/fuzz/*/seeds/"$name"; do
    [[ -d "$seeds" ]] && cp -f "$seeds"/* "$corpus"/ 2>/dev/null || true
  done
  if [[ -x "$BIN/${name}_seeds" ]]; then "$BIN/${name}_seeds" "$corpus"; fi
  log="$BUILD/fuzz/logs/$name.log"
  echo "=== $name: ${SECONDS_EACH}s ==="
  if "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$BUILD/fuzz/artifacts/$name-" "$corpus" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    tail -n 40 "$log"
  fi
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)"
  summary+=("$name: $result, ${runs:-?} executions in ${SECONDS_EACH}s (log: $log)")
done
printf '%s\n' "${summary[@]}"
exit $status
