#!/usr/bin/env bash
# Makes the screenshot of the suite (default docs/screenshot.png): builds the program as
# scripts/run.sh does, starts it under Xvfb beside a fresh copy of its Data folder (so every window
# stands where a first start puts it), waits for its first frames, holds a mouse button over the
# preview so that its axis gizmo shows, grabs the X screen and closes the suite by its close box.
# Usage: scripts/screenshot.sh [output.png]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=x_suite.sh
source "$root/scripts/x_suite.sh"

# ---- under Xvfb (the script runs itself there): <app folder> <output>
if [ "${1:-}" = "--under-xvfb" ]; then
  app="$2" out="$3"
  read -r W H < <(xdotool getdisplaygeometry)
  suite_start "$app/quillon.log" SDL_AUDIODRIVER=dummy ||
    { echo "the suite drew no preview within a minute:"; cat "$app/quillon.log"; exit 1; }
  # The preview draws its axis gizmo while a mouse button is held over the view. The move comes
  # a few frames before the press: a right press in the pass of a move would orbit by that move.
  xdotool mousemove $((W * 3 / 4)) $((H * 3 / 4))
  sleep 0.3
  xdotool mousedown 3
  sleep 0.5
  import -window root "$out"
  xdotool mouseup 3
  # The main window's close box: the settings are written and the program ends with 0.
  suite_close || { echo "the suite did not close with 0:"; cat "$app/quillon.log"; exit 1; }
  exit 0
fi

out="$(realpath -m "${1:-$root/docs/screenshot.png}")"
"$root/scripts/deps.sh" xvfb xauth xdotool imagemagick
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target quillon -j4
app="$root/build/screenshot/app"
rm -rf "$app"
mkdir -p "$app" "$(dirname "$out")"
cp "$root/build/release/quillon" "$app/"
cp -r "$root/data/Data" "$app/Data"
xvfb-run -a -s "-screen 0 1280x800x24" "$0" --under-xvfb "$app" "$out"
echo "wrote $out"
