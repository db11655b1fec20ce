#!/usr/bin/env bash
# Prints the digest of a run folder's generated Data (default: build/run): the SHA-256 of the
# sha256sum listing of every file, sorted by path. Two builds with the same digest ship the same Data.
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../build/run}"
find Data -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1
