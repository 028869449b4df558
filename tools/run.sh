#!/usr/bin/env bash
# Sets up, builds and starts PVD. It starts in the repository's folder, where the readme
# pvd.txt that Help opens is found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
cd "$root"
exec "$root/build/pvd"
