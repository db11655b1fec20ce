#!/usr/bin/env bash
# Set up, build, generate Data and start the game from its run folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
cd "${BUILD_DIR:-$ROOT/build}/run"
exec ./Talvik "$@"
