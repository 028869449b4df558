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
    wine                 # runs a Windows viewer
    gcc-mingw-w64-x86-64 gcc-mingw-w64-i686 # build pvd-winexec, through which Wine starts it (64 and 32-bit)
    locales              # the locale sources from which the build makes its own ja_JP.UTF-8 for Wine
    dosbox               # runs a DOS viewer
)
# Wine runs 32-bit and 16-bit Windows programs, the most likely viewers, on its 32-bit side:
# Debian's wine32 of the i386 architecture, which a 64-bit machine takes on first.
if [[ "$(dpkg --print-architecture)" == "amd64" ]]; then
    packages+=(wine32:i386)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root=()
        [[ "$(id -u)" -eq 0 ]] || as_root=(sudo)
        echo "Adding the i386 architecture for wine32:i386"
        "${as_root[@]}" dpkg --add-architecture i386
        "${as_root[@]}" apt-get update
    fi
fi
if [[ "${1:-}" == "--test" ]]; then
    packages+=(
        libbenchmark-dev                 # bench/
        clang-format-14                  # tools/check_format.sh
        clang-14 libclang-rt-14-dev      # tools/fuzz.sh: libFuzzer
        desktop-file-utils appstream     # checks of the menu entry and the metainfo
        nasm                             # tests/viewers/: the DOS and 16-bit Windows viewers
        acl                              # setfacl: settings files with ACLs
        weston                           # tests/run_under_weston.sh: a headless Wayland compositor
        xvfb dbus at-spi2-core python3-pyatspi # tests/run_atspi.sh: a screen reader's view
    )
fi

"$(dirname "${BASH_SOURCE[0]}")/ensure_packages.sh" "${packages[@]}"
