#!/usr/bin/env bash
# Makes a screenshot of the desktop host under Xvfb: the host test program's hidden option draws
# its scene, reads the GL framebuffer back and writes the PNG (default docs/screenshot.png).
# Usage: scripts/screenshot.sh [output.png]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/screenshot.png}")"
"$root/scripts/deps.sh"
if ! command -v xvfb-run >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends xvfb xauth
fi
build="$root/build/screenshot"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BENCH=OFF >/dev/null
cmake --build "$build" --target test_host -j4
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/host/test_host" --quillon-screenshot="$out"
