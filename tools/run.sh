#!/usr/bin/env bash
# Sets up, builds and starts PVD. Only the program is built (and what it needs, such as
# pvd-winexec.exe); the tests and benchmarks are built by tools/test.sh. It starts in the
# repository's folder, where the readme pvd.txt that Help opens is found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" "$root/build" pvd
cd "$root"
exec "$root/build/pvd"
