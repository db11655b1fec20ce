#!/usr/bin/env bash
# Set up, build what playing needs (the game, its renderer plug-in, the settings editor and the
# generated Data) and start the game from its run folder. Tests and benchmarks are left to
# scripts/test.sh, which builds everything in the same build folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_TARGETS="Talvik sr_Canvas3D_DX9 customizer talvik_data" "$ROOT/scripts/setup.sh"
cd "${BUILD_DIR:-$ROOT/build}/run"
exec ./Talvik "$@"
