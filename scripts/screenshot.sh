#!/usr/bin/env bash
# Makes the screenshot of the suite (default docs/screenshot.png): builds the program as
# scripts/run.sh does, starts it under Xvfb beside a fresh copy of its Data folder (so every window
# stands where a first start puts it), waits for its first frames, holds a mouse button over the
# preview so that its axis gizmo shows, grabs the X screen and closes the suite by its close box.
# Usage: scripts/screenshot.sh [output.png]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# ---- under Xvfb (the script runs itself there): <app folder> <output>
if [ "${1:-}" = "--under-xvfb" ]; then
  app="$2" out="$3"
  read -r W H < <(xdotool getdisplaygeometry)
  grab="$app/frame.png"
  # One pixel of a grabbed frame as "r g b".
  pixel() { identify -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" "$1"; }
  near() { # near "r g b" R G B: every channel within 8
    local r g b; read -r r g b <<<"$1"
    [ $((${r}-$2)) -le 8 ] && [ $(($2-${r})) -le 8 ] && [ $((${g}-$3)) -le 8 ] && [ $(($3-${g})) -le 8 ] &&
      [ $((${b}-$4)) -le 8 ] && [ $(($4-${b})) -le 8 ]
  }
  SDL_AUDIODRIVER=dummy "$app/quillon" >"$app/quillon.log" 2>&1 &
  pid=$!
  # Up once the preview clears its view to grey (the bottom-right corner lies outside the grid).
  up=""
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || { echo "the suite ended before its first frame:"; cat "$app/quillon.log"; exit 1; }
    if import -window root "$grab" 2>/dev/null && near "$(pixel "$grab" $((W - 30)) $((H - 30)))" 128 128 128; then
      up=1
      break
    fi
    sleep 0.5
  done
  [ -n "$up" ] || { echo "the suite drew no preview within a minute"; kill "$pid"; exit 1; }
  sleep 1
  # The preview draws its axis gizmo while a mouse button is held over the view. The move comes
  # a few frames before the press: a right press in the pass of a move would orbit by that move.
  xdotool mousemove $((W * 3 / 4)) $((H * 3 / 4))
  sleep 0.3
  xdotool mousedown 3
  sleep 0.5
  import -window root "$out"
  xdotool mouseup 3
  # The main window's close box: the settings are written and the program ends with 0.
  xdotool mousemove $((W - 17)) 15 click 1
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the suite did not close within 20 s"
    kill "$pid"
    exit 1
  fi
  wait "$pid" || { echo "the suite ended with $?:"; cat "$app/quillon.log"; exit 1; }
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
