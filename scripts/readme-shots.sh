#!/usr/bin/env bash
# The README's screenshots, made again from a built run folder: the title's demo replay
# (Data/System/LastPlay.rep) is played headless on the deterministic clock, as
# `./Talvik Data/System/LastPlay.rep` would play it, and the game's own Print Screen takes the frame
# shown after each of three fixed ticks. The road test program holds the key down at those ticks
# (the program itself reads Print Screen from the keyboard only). The BMPs become small PNG files.
#
#   bash scripts/readme-shots.sh [run folder] [output folder]
#
# Defaults: build/run and docs. Needs the build's road test program (ROAD_TESTS, default
# <run folder>/../tests/road/road_tests) and netpbm and pngquant (installed when missing).
# SHOT_SCALE=1 keeps 640x480 (default 2: 320x240); SHOT_TICKS lists other ticks to look at, written
# as tick_NNNNN.png beside the three.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUN="$(cd "${1:-$ROOT/build/run}" && pwd)"
OUT="${2:-$ROOT/docs}"
ROAD="${ROAD_TESTS:-$RUN/../tests/road/road_tests}"
SCALE="${SHOT_SCALE:-2}"

# The three pictures: the road at dusk, the elevator shaft under the red sky, the boss.
NAMES=(road-at-dusk elevator-shaft boss)
TICKS=(2400 3860 10100)

if ! [ -x "$ROAD" ]; then
  echo "no road test program at $ROAD (build it: BUILD_TARGETS=road_tests bash scripts/setup.sh)" >&2
  exit 1
fi
if ! [ -f "$RUN/Data/System/LastPlay.rep" ]; then
  echo "no demo replay at $RUN/Data/System/LastPlay.rep" >&2
  exit 1
fi
# shellcheck source=scripts/install-packages.sh
source "$ROOT/scripts/install-packages.sh"
install_packages netpbm pngquant

WORK="$(mktemp -d /tmp/talvik_readme_shots_XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"
(
  cd "$WORK"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TALVIK_DETERMINISTIC=1 LP_NUM_THREADS=2 \
    TALVIK_RUN_DIR="$RUN" TALVIK_SHOT_DIR="$WORK/shots" TALVIK_SHOT_TICKS="${TICKS[*]} ${SHOT_TICKS:-}" \
    "$ROAD" --gtest_also_run_disabled_tests --gtest_filter='RoadTest.DISABLED_ScreenshotsOfTheDemoAtTicks' \
    > road.out 2>&1
) || { cat "$WORK/road.out" >&2; echo "the screenshots were not taken" >&2; exit 1; }
grep '^tick ' "$WORK/road.out" || true

# BMP -> scaled down (each pixel the mean of the ones it covers) -> PNG -> 256 colours.
topng() {
  bmptopnm -quiet "$1" | pamscale -quiet -reduce "$SCALE" | pnmtopng -quiet > "$WORK/full.png"
  pngquant --force --speed 1 --strip --output "$2" 256 "$WORK/full.png"
}
for i in "${!NAMES[@]}"; do
  bmp="$WORK/shots/$(printf 'tick_%05d.bmp' "${TICKS[$i]}")"
  topng "$bmp" "$OUT/${NAMES[$i]}.png"
  echo "$OUT/${NAMES[$i]}.png: tick ${TICKS[$i]}, $(stat -c %s "$OUT/${NAMES[$i]}.png") bytes"
done
for t in ${SHOT_TICKS:-}; do
  name="$(printf 'tick_%05d' "$t")"
  topng "$WORK/shots/$name.bmp" "$OUT/$name.png"
  echo "$OUT/$name.png"
done
