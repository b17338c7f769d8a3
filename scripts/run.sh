#!/usr/bin/env bash
# Installs what is missing, builds the suite (Release) and starts it; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The full General MIDI soundfont for music; the tests use the small one deps.sh brings.
"$root/scripts/deps.sh" fluid-soundfont-gm
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF
cmake --build "$root/build/release" --target quillon
exec "$root/build/release/quillon" "$@"
