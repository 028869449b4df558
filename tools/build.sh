#!/usr/bin/env bash
# Configures (once) and builds PVD in build/ below the repository, or in the folder given:
# every target, or only those named after the folder (tools/run.sh builds the program alone,
# the tests and benchmarks being left to the test command).
# Usage: tools/build.sh [BUILD_FOLDER [TARGET...]]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPVD_WERROR=ON
fi
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
