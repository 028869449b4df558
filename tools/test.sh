#!/usr/bin/env bash
# Sets up, builds and runs every test of PVD; exits non-zero when one fails: the format
# check, a bounded fuzz run of the settings file's parser and writer (PVD_FUZZ_SECONDS,
# 60 by default), the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# again with ThreadSanitizer, then the normal build and suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh" --test
"$root/tools/check_format.sh"
"$root/tools/fuzz.sh" "${PVD_FUZZ_SECONDS:-60}"
"$root/tools/test_sanitizers.sh"
"$root/tools/test_thread_sanitizer.sh"
"$root/tools/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
