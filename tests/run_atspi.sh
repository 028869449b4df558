#!/usr/bin/env bash
# Runs the program on a virtual X server with the accessibility bus of a desktop (its own
# D-Bus session, at-spi-bus-launcher and the registry), and has atspi_check.py read and
# work its windows as a screen reader does. Usage: run_atspi.sh PROGRAM. Exits 77 (the
# test is skipped) with a message when a part of that desktop is missing here.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3
[[ -x "$python" ]] || python="$(command -v python3)"

if [[ "${1:-}" != --inside ]]; then
    missing=()
    command -v Xvfb >/dev/null || missing+=("Xvfb (Debian package xvfb)")
    command -v dbus-run-session >/dev/null || missing+=("dbus-run-session (Debian package dbus)")
    [[ -x "$launcher" ]] || missing+=("at-spi-bus-launcher (Debian package at-spi2-core)")
    "$python" -c "import pyatspi" 2>/dev/null || missing+=("pyatspi (Debian package python3-pyatspi)")
    if ((${#missing[@]} > 0)); then
        echo "SKIP: no accessibility bus can be set up here; missing: ${missing[*]}" >&2
        exit 77
    fi
    exec dbus-run-session -- "$0" --inside "$@"
fi
program="$2"

work="$(mktemp -d)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display number of its own, well above the ones a desktop or another test takes first:
# left to itself Xvfb takes the lowest free one, which others may claim at the same time.
exec 3>"$work/display"
for _ in $(seq 20); do
    number=$((100 + RANDOM % 800))
    [[ -e "/tmp/.X$number-lock" || -e "/tmp/.X11-unix/X$number" ]] || break
done
Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
    echo "SKIP: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"
# The accessibility bus's socket goes under the runtime folder, else into the home folder,
# where another run could meet it.
export XDG_RUNTIME_DIR="$work"

"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)

mkdir -p "$work/settings" "$work/cwd"
cd "$work/cwd" || exit 1
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$work/settings" "$program" &
program_pid=$!

"$python" "$here/atspi_check.py" "$work/cwd"
checked=$?
if ((checked != 0)); then
    echo "The X server's log:" >&2
    cat "$work/xvfb.log" >&2
fi

# The check ends the program with END; it must end by itself, and cleanly.
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "FAIL: the program did not end after END" >&2
    kill "$program_pid"
    exit 1
fi
wait "$program_pid"
ended=$?
((checked == 0)) || exit "$checked"
if ((ended != 0)); then
    echo "FAIL: the program ended with status $ended" >&2
    exit 1
fi
echo "PASS: what a screen reader hears is what was expected"
