#!/usr/bin/env bash
# Installs the Debian packages the project needs, then configures and builds it into BUILD_DIR
# (default: build), generating the Data folder into BUILD_DIR/run. With BUILD_TARGETS (a list of
# target names) only those are built; the configuration stays the same either way, so a later
# full build in the same folder builds everything.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev
  libfluidsynth-dev timgm6mb-soundfont
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libjpeg-dev libpng-dev zlib1g-dev libfreetype-dev fonts-dejavu-core
  qtbase5-dev fonts-wqy-microhei
  xvfb xauth xdotool clang libclang-rt-14-dev
  libx11-dev libxcb1-dev openbox x11-apps x11-utils
  # Wayland: the editor's Qt platform, the title bar SDL draws on the game's window, the tests' compositor
  qtwayland5 libdecor-0-plugin-1-cairo weston
)
# shellcheck source=scripts/install-packages.sh
source "$ROOT/scripts/install-packages.sh"
install_packages "${PACKAGES[@]}"
JOBS="${JOBS:-$(nproc)}"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-} >/dev/null
if [ -n "${BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2086  # a list of names
  cmake --build "$BUILD_DIR" -j "$JOBS" --target ${BUILD_TARGETS}
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
