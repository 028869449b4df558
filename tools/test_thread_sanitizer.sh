#!/usr/bin/env bash
# Builds PVD and every test with ThreadSanitizer (PVD_THREAD_SANITIZE) and runs the whole
# test suite there; exits non-zero when a test fails or ThreadSanitizer reports a data race,
# which ends the process that made it. Qt itself is not built with it: its own hand-overs
# between threads, which it makes with atomics and futexes ThreadSanitizer cannot see, are
# suppressed in tools/thread_sanitizer.supp, each with its reason.
#
#   tools/test_thread_sanitizer.sh [build folder]      build-tsan/ below the repository by default
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-tsan}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPVD_WERROR=ON -DPVD_THREAD_SANITIZE=ON
fi
cmake --build "$build" -j "$(nproc)"

# The started helper programs are built the same way and inherit these. Some tests fork a
# copy of themselves that goes on to write the settings file (to be killed at a step of it),
# which starts threads there: ThreadSanitizer lets that copy live (die_after_fork=0).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/tools/thread_sanitizer.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
