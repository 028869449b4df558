#!/usr/bin/env bash
# Takes the README's pictures, docs/screenshots/*.png, of the real program on a virtual X
# server of its own: the main window with a section chosen and its entry list open, the
# viewer location dialog (Ctrl+I), the registration dialog (Ctrl+K) and the About box
# (Ctrl+A). It builds PVD first (tools/build.sh: build/ below the repository, or the folder
# given) and runs it with a throwaway HOME that holds a sample catalogue, so the settings
# of whoever runs it are neither read nor changed. Besides what PVD itself needs, it needs
# xvfb, xdotool, x11-utils and imagemagick, and installs those that are missing.
# Usage: tools/screenshots.sh [BUILD_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="$root/docs/screenshots"

"$root/tools/setup.sh"
"$root/tools/ensure_packages.sh" xvfb xdotool x11-utils imagemagick
"$root/tools/build.sh" "$build" pvd

# A fixed folder rather than a random one, since its name shows in the pictures' paths.
work=/tmp/pvd-screenshots
rm -rf "$work"
mkdir -p "$work"
xvfb_pid=""
pvd_pid=""
stop_pvd() {
    if [[ -n "$pvd_pid" ]]; then
        kill "$pvd_pid" 2>/dev/null || true
        wait "$pvd_pid" 2>/dev/null || true
        pvd_pid=""
    fi
}
finish() {
    stop_pvd
    [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "screenshots.sh: $*" >&2
    [[ ! -s "$work/pvd.log" ]] || sed 's/^/  pvd: /' "$work/pvd.log" >&2
    exit 1
}

# The virtual screen. -displayfd has the server pick a free display and name it once it
# takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb did not start in 10 s"
export DISPLAY=":$(cat "$work/display")"

# The sample: a viewer folder with its program and data files, where PVD is started (the
# dialogs' lists open on the current directory), and a catalogue of three sections.
home="$work/home"
sample="$home/DOLVU"
mkdir -p "$home/.config/pvd" "$home/.cache" "$home/.local/share" "$home/.runtime" "$sample/DATA" "$sample/MAPS"
chmod 700 "$home/.runtime"
: >"$sample/DOLVU.EXE"
chmod +x "$sample/DOLVU.EXE"
for file in SPRING.LZH SUMMER.LZH AUTUMN.LZH WINTER.LZH LINE1.CNF LINE2.CNF PORT.lzh; do
    : >"$sample/$file"
done
cat >"$home/.config/pvd/PVD.INI" <<EOF
[DOLVU]
PATH=$sample/DOLVU.EXE

[SEC1]
SECNAME=四季の風景
1a=春の山並み
1b=$sample/SPRING.LZH
2a=夏の海辺
2b=$sample/SUMMER.LZH
3a=秋の紅葉
3b=$sample/AUTUMN.LZH
4a=冬の雪景色
4b=$sample/WINTER.LZH

[SEC2]
SECNAME=鉄道の記録
1a=本線の列車
1b=$sample/LINE1.CNF
2a=支線の駅
2b=$sample/LINE2.CNF

[SEC3]
SECNAME=港町の地図
1a=港の全景
1b=$sample/PORT.lzh
EOF

# The id of the first visible window whose name matches $1, once it is painted.
wait_window() {
    local wid=""
    for _ in $(seq 100); do
        wid="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
        [[ -n "$wid" ]] && break
        kill -0 "$pvd_pid" 2>/dev/null || fail "PVD ended before showing '$1'"
        sleep 0.1
    done
    [[ -n "$wid" ]] || fail "no window '$1' after 10 s"
    for _ in $(seq 100); do
        import -window "$wid" "png:$work/probe.png" 2>/dev/null || true
        [[ "$(convert "$work/probe.png" -format '%k' info: 2>/dev/null || echo 0)" -gt 4 ]] && break
        sleep 0.1
    done
    echo "$wid"
}

# Without a window manager the input focus is given straight to the window; xdotool's key
# and click then go through the X server as a user's would.
focus() {
    xdotool windowraise "$1"
    timeout 10 xdotool windowfocus --sync "$1"
    sleep 0.3
}

start_pvd() {
    (cd "$sample" && exec env -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/.runtime" \
        QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$build/pvd") >"$work/pvd.log" 2>&1 </dev/null &
    pvd_pid=$!
    main="$(wait_window '^PVD$')"
}

# Saves window $1 as docs/screenshots/$2.png, after the caret and animations have had time.
shoot() {
    sleep 0.5
    import -window "$1" "png:$out/$2.png"
    echo "$out/$2.png"
}

mkdir -p "$out"

# The main window with section 1 chosen, which fills the entry list and chooses its first
# entry. A click opens the section list over the control, with section 1 under the pointer;
# a move of the pointer points it out and Return picks it.
start_pvd
focus "$main"
xdotool mousemove --window "$main" 336 49 click 1
sleep 0.6
xdotool mousemove_relative 0 1
sleep 0.2
xdotool key Return
shoot "$main" main_window
stop_pvd

for dialog in "ctrl+i viewer_location 'DOLVU.EXEのPATHの設定'" "ctrl+k registration 'データの設定'" \
    "ctrl+a about 'PVDについて'"; do
    eval "set -- $dialog"
    start_pvd
    focus "$main"
    xdotool key "$1"
    shoot "$(wait_window "^$3\$")" "$2"
    stop_pvd
done
