#!/usr/bin/env bash
# Builds PVD and every test with AddressSanitizer and UndefinedBehaviorSanitizer
# (PVD_SANITIZE) and runs the whole test suite there; exits non-zero when a test fails or a
# sanitizer reports an error (a bad memory access, a leak, undefined behaviour), which
# ends the process that made it.
#
#   tools/test_sanitizers.sh [build folder]      build-asan/ below the repository by default
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-asan}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPVD_WERROR=ON -DPVD_SANITIZE=ON
fi
cmake --build "$build" -j "$(nproc)"

# The started helper programs (the recording viewer, the second settings writer) are built
# the same way and inherit these.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
