#!/usr/bin/env bash
# Installs the Debian packages that PVD needs: to build and run it, and with --test also
# to test it. Installs nothing when everything is there already. Uses sudo unless root.
set -euo pipefail

packages=(
    cmake g++ make
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    fonts-ipafont-mincho # the Mincho face the forms are drawn in
    xdg-utils            # xdg-open, which opens the readme in the desktop's text editor
    qt6-wayland          # runs natively on Wayland desktops
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(
        libbenchmark-dev                 # bench/
        clang-format-14                  # tools/check_format.sh
        clang-14 libclang-rt-14-dev      # tools/fuzz.sh: libFuzzer
        desktop-file-utils appstream     # checks of the menu entry and the metainfo
        wine gcc-mingw-w64-x86-64        # a Windows viewer built and run through Wine
        locales                          # ja_JP.UTF-8, the locale Wine runs a Windows viewer in
        acl                              # setfacl: settings files with ACLs
        weston                           # tests/run_under_weston.sh: a headless Wayland compositor
        xvfb dbus at-spi2-core python3-pyatspi # tests/run_atspi.sh: a screen reader's view
    )
fi

"$(dirname "${BASH_SOURCE[0]}")/ensure_packages.sh" "${packages[@]}"

# A Windows viewer gets its file names in the Japanese code page when Wine runs it in a
# Japanese locale; the tests run one there.
if [[ "${1:-}" == "--test" ]] && ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    as_root=()
    [[ "$(id -u)" -eq 0 ]] || as_root=(sudo)
    echo "Generating the locale ja_JP.UTF-8"
    "${as_root[@]}" localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8
fi
