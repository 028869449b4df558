#!/usr/bin/env bash
# Builds the fuzz target of the settings file's parser and writer (fuzz/, clang 14 with
# libFuzzer: Debian packages clang-14 and libclang-rt-14-dev), replays every input of the
# corpus, then fuzzes for a bounded time. Exits non-zero when an input breaks a property:
# one found while fuzzing is copied into fuzz/corpus/crashes/ (as crash-*, timeout-*,
# oom-* or leak-*, named by its hash), so that every later run replays it first and fails
# until it is mended; a mended one stays there as a case that must keep passing.
#
#   tools/fuzz.sh [seconds] [build folder]
#
# seconds       how long to fuzz after the replay, 60 by default (0: replay only)
# build folder  build-fuzz/ below the repository by default; the inputs found there are
#               kept between runs, the seeds and crashes in fuzz/corpus/ are read every time
# PVD_FUZZ_JOBS runs that many fuzzing processes side by side (1 by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${2:-$root/build-fuzz}"
jobs="${PVD_FUZZ_JOBS:-1}"
corpus="$root/fuzz/corpus"
crashes="$corpus/crashes"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$(nproc)"
cd "$build"
options=(-max_len=4096 -timeout=10 -rss_limit_mb=2048)

# Every seed and every input that ever broke a property, each run once, in a fixed order.
mapfile -t inputs < <(find "$corpus" -type f | LC_ALL=C sort)
echo "fuzz.sh: replaying ${#inputs[@]} inputs of fuzz/corpus"
./profile_fuzzer "${options[@]}" "${inputs[@]}" >"$build/replay.log" 2>&1 || {
    tail -n 40 "$build/replay.log"
    echo "fuzz.sh: an input of fuzz/corpus breaks a property (the whole log: $build/replay.log)" >&2
    exit 1
}
[[ "$seconds" -gt 0 ]] || exit 0

mkdir -p "$build/found" "$build/artifacts"
find "$build/artifacts" -type f -delete
parallel=()
[[ "$jobs" -gt 1 ]] && parallel=(-fork="$jobs")
status=0
./profile_fuzzer "${parallel[@]}" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/" "$build/found" "$corpus" || status=$?

found=("$build"/artifacts/*)
if [[ -e "${found[0]}" ]]; then
    mkdir -p "$crashes"
    cp "${found[@]}" "$crashes/"
    echo "fuzz.sh: kept in fuzz/corpus/crashes/, replayed by every later run:" >&2
    for artifact in "${found[@]}"; do echo "  $(basename "$artifact")" >&2; done
    exit 1
fi
exit "$status"
