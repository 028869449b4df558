#!/usr/bin/env bash
# Builds the fuzz target of the settings file's parser and writer (fuzz/, clang 14 with
# libFuzzer: Debian packages clang-14 and libclang-rt-14-dev) and runs it for a bounded
# time; exits non-zero when it finds an input that breaks a property (the input is kept
# in the build folder as crash-*, timeout-* or oom-*).
#
#   tools/fuzz.sh [seconds] [build folder]
#
# seconds       how long to fuzz, 60 by default
# build folder  build-fuzz/ below the repository by default; the inputs found there are
#               kept between runs, the seeds in fuzz/corpus/ are read every time
# PVD_FUZZ_JOBS runs that many fuzzing processes side by side (1 by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${2:-$root/build-fuzz}"
jobs="${PVD_FUZZ_JOBS:-1}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$(nproc)"

mkdir -p "$build/found"
parallel=()
[[ "$jobs" -gt 1 ]] && parallel=(-fork="$jobs")
cd "$build"
exec ./profile_fuzzer "${parallel[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/" found "$root/fuzz/corpus"
