#!/usr/bin/env bash
# Configures (once) and builds PVD in build/ below the repository, or in the folder given.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPVD_WERROR=ON "$@"
fi
cmake --build "$build" -j "$(nproc)"
