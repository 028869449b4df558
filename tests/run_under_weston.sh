#!/usr/bin/env bash
# Runs a command as a client of its own headless Weston compositor, on Qt's Wayland
# platform, and passes on its exit code. Exits 77 (the test is skipped) with a message
# when Weston is missing or cannot start here.
set -uo pipefail

if ! command -v weston >/dev/null; then
    echo "SKIP: weston is not installed (Debian package weston), so no Wayland compositor can be started" >&2
    exit 77
fi

runtime="$(mktemp -d)"
chmod 700 "$runtime"
socket="pvd-test-$$"
export XDG_RUNTIME_DIR="$runtime"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config >"$runtime/weston.log" 2>&1 &
weston_pid=$!
cleanup()
{
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

for _ in $(seq 100); do
    [[ -S "$runtime/$socket" ]] && break
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [[ ! -S "$runtime/$socket" ]]; then
    echo "SKIP: weston's headless backend did not start; its log:" >&2
    cat "$runtime/weston.log" >&2
    exit 77
fi

unset DISPLAY
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
"$@"
