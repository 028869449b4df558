#!/usr/bin/env bash
# Builds the Debian package of PVD, pvd_<version>_<architecture>.deb, from a release build
# in build-deb/ below the repository or in the folder given, and prints the package's path.
# Install it with: sudo apt-get install ./build-deb/pvd_<version>_<architecture>.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-deb}"

"$root/tools/setup.sh"
# dpkg-shlibdeps (dpkg-dev) and file work out which packages the program's libraries are in.
"$root/tools/ensure_packages.sh" dpkg-dev file

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPVD_WERROR=ON
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/pvd_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/pvd_*.deb
