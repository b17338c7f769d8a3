#!/usr/bin/env bash
# A manual check of the suite on a real X screen, not part of CI (.ci/run does not call it).
# Builds the program as scripts/run.sh does, then drives it under Xvfb with xdotool, from a fresh
# copy of its Data folder, and prints PASS or FAIL for each check:
#   open-zvp     File menu -> open ZVP -> the file chooser -> a typed name: the model is drawn
#   options      the options dialog opens from the menu and unticking the grid hides the grid
#   dialog-position  the options dialog opens where its template puts it, counted from the main
#                window's client origin: below the menu bar, beside the kind palette and the edit
#                options, which stay uncovered
#   settings     closing writes System/System<width>.dat holding the grid option and a moved view
#                window; the next start has no grid and shows that view window where it was left
#   no-audio     with SDL_AUDIODRIVER naming no driver the suite starts, draws and closes with 0
#   chooser-esc  Esc held in the open chooser closes it; its release asks no quit question and the
#                suite keeps running
#   refused-zvp  opening a damaged ZVP (cut short) through "読み込み ( ZVP )" shows a box
#                ("damaged.zvp を開くことができませんでした。"), which Return answers
#   open-x       File menu -> "読み込み ( X -> DirectX 9 )" -> the file chooser -> a typed name: the
#                model is drawn (fuzz/corpus/x_fuzz/scene_binary.x, as our X writer wrote it)
# Every screenshot is left in build/desktop_check/ for a person to look at. The clicks go to fixed
# places of a 1280 x 800 screen with the IPA Gothic UI font; the ZVP opened is the loader tests'
# rich model as our writer saved it (fuzz/corpus/zvp_fuzz/rich.zvp).
# Usage: scripts/desktop_check.sh        (exit status: the number of failed checks)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=x_suite.sh
source "$root/scripts/x_suite.sh"
shots="$root/build/desktop_check"

if [ "${1:-}" != "--under-xvfb" ]; then
  "$root/scripts/deps.sh" xvfb xauth xdotool imagemagick
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >/dev/null
  cmake --build "$root/build/release" --target quillon -j4
  rm -rf "$shots"
  mkdir -p "$shots/app"
  cp "$root/build/release/quillon" "$shots/app/"
  cp -r "$root/data/Data" "$shots/app/Data"
  cp "$root/fuzz/corpus/zvp_fuzz/rich.zvp" "$shots/app/Data/rich.zvp"
  cp "$root/fuzz/corpus/zvp_fuzz/rich.zvp" "$shots/app/Data/見本.zvp"  # a Japanese name in the chooser
  head -c 100 "$root/fuzz/corpus/zvp_fuzz/rich.zvp" >"$shots/app/Data/damaged.zvp"  # its header, then cut short
  cp "$root/fuzz/corpus/x_fuzz/scene_binary.x" "$shots/app/Data/scene.x"
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --under-xvfb
fi

# ---- under Xvfb: each step's failure is a check's result, not the end of the script
set +e
app="$shots/app"
read -r W H < <(xdotool getdisplaygeometry)
failed=0
pid=""

result() { # result <check> <0 pass | other fail> <what was seen>
  if [ "$2" -eq 0 ]; then echo "PASS $1: $3"; else echo "FAIL $1: $3"; failed=$((failed + 1)); fi
}
grab() { import -window root "$shots/$1.png"; }
# Pixels that differ between two screenshots inside WxH+X+Y, by more than 10 % or the given
# fuzz (the grid's lines are only 16 levels darker than the view behind them).
differ() {
  local n
  n=$(compare -metric AE -fuzz "${4:-10%}" -extract "$3" "$shots/$1.png" "$shots/$2.png" null: 2>&1 >/dev/null | cut -d' ' -f1)
  printf '%.0f' "$n" 2>/dev/null || echo 999999
}
# A little-endian int32 of the settings file at a byte offset.
i32() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }

start() { suite_start "$shots/$1.log" "${@:2}"; }  # start <log name> [environment...]
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.7}"; }
drag() { # drag x y dx dy
  xdotool mousemove "$1" "$2" mousedown 1 sleep 0.2 mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) sleep 0.2 \
    mousemove $(($1 + $3)) $(($2 + $4)) sleep 0.2 mouseup 1
  sleep 0.5
}

# ---- dialog-position (a case of its own: it opens the options dialog again and closes it)
# The main window is maximised: its client area starts at (4, 48) below its caption and menu bar.
# OPTION_DLG's template puts its outer corner 270 x units (9 points: 1.5 pixels each) to the right
# of that origin, so at (409, 48); its caption (24 pixels, inside a 1-pixel frame) is the active
# caption's blue.
rgb_near() { # rgb_near "<r g b>" r g b: within 24 on each channel
  local r g b
  read -r r g b <<<"$1"
  [ $((r > $2 ? r - $2 : $2 - r)) -le 24 ] && [ $((g > $3 ? g - $3 : $3 - g)) -le 24 ] &&
    [ $((b > $4 ? b - $4 : $4 - b)) -le 24 ]
}
check_dialog_position() {
  local x=409 y=48
  grab 06a-before-options
  click 199 37
  grab 06b-options-place
  local caption menubar left
  caption=$(pixel "$shots/06b-options-place.png" $((x + 150)) $((y + 13)))
  menubar=$(differ 06a-before-options 06b-options-place "600x16+$x+30")  # the menu bar above it
  left=$(differ 06a-before-options 06b-options-place "390x280+0+49")     # the palette, the edit options
  rgb_near "$caption" 0 84 166 && [ "$menubar" -lt 50 ] && [ "$left" -lt 200 ]
  result dialog-position $? "caption at ($((x + 150)), $((y + 13))) is \"$caption\" (the active caption is 0 84 166); $menubar pixels of the menu bar and $left of the palette and the edit options changed"
  click 651 328 0.5  # its close button
}

view="300x200+480+430"   # the preview's view around the model
grid="300x120+760+640"   # grid lines only, away from the model and the dialogs

# ---- first start: open a ZVP, the options, a moved view window
if ! start run1 SDL_AUDIODRIVER=dummy; then
  result start 1 "the suite did not draw its preview within a minute"
  cat "$shots/run1.log"
  exit 1
fi
grab 01-start
click 39 37; grab 02-file-menu
click 100 79; grab 03-chooser
dimmed=yes  # the modal dims the screen behind it
grey128 "$(pixel "$shots/03-chooser.png" $((W - 30)) $((H - 30)))" && dimmed=no
xdotool type --delay 40 rich.zvp
sleep 0.2
xdotool key Return
changed=0
for _ in $(seq 1 20); do
  sleep 0.5
  grab 04-model
  changed=$(differ 01-start 04-model "$view")
  [ "$changed" -gt 500 ] && break
done
[ "$dimmed" = yes ] && [ "$changed" -gt 500 ]
result open-zvp $? "chooser up: $dimmed; $changed pixels of the view changed after the open"

click 199 37; grab 05-options
opened=$(differ 04-model 05-options "280x270+415+60")
click 427 127; grab 06-no-grid   # the grid's check box
gone=$(differ 05-options 06-no-grid "$grid" 2%)
[ "$opened" -gt 5000 ] && [ "$gone" -gt 300 ]
result options $? "$opened pixels changed where the dialog opens; $gone grid pixels went with the grid option"
click 651 328 0.5   # its close button
check_dialog_position

# The 3D model kind opens views 1..3 as windows; the side view (256 x 256 at 600, 256) is dragged.
click 43 178 1; grab 07-views
drag 680 268 300 150
click 1100 150 0.5   # the main window takes the activation back, as after a start
grab 08-moved
closed=0
suite_close || closed=$?
file="$app/Data/System/System${W}.dat"
size=$(stat -c %s "$file" 2>/dev/null || echo 0)
gridStored=$(i32 "$file" 76 2>/dev/null || echo "?")
# The views of each sub-mode follow the fixed items: a count, then per view "in use" and, when in
# use, x, y, width, height, projection and eleven more words. Sub-mode 14's view 3 is the side view.
at=88 sideX="?" sideY="?"
if [ "$size" -gt 0 ]; then
  for s in $(seq 0 24); do
    n=$(i32 "$file" $at); at=$((at + 4))
    for v in $(seq 0 $((n - 1))); do
      used=$(i32 "$file" $at); at=$((at + 4))
      [ "$used" = 1 ] || continue
      if [ "$s" = 14 ] && [ "$v" = 3 ]; then sideX=$(i32 "$file" $at); sideY=$(i32 "$file" $((at + 4))); fi
      at=$((at + 64))
    done
  done
fi

# ---- second start (no audio device here): the stored grid option and the side view come back
restarted=0
start run2 || restarted=1
if [ "$restarted" -eq 0 ]; then
  grab 09-restart
  kept=$(differ 06-no-grid 09-restart "$grid" 2%)
  had=$(differ 01-start 09-restart "$grid" 2%)
  click 43 178 1; grab 10-views-restored
  here=$(differ 08-moved 10-views-restored "256x256+900+406")
  left=$(differ 07-views 10-views-restored "256x256+600+256")
  suite_close || restarted=$?
else
  kept=999999 had=0 here=999999 left=0
fi
[ "$closed" -eq 0 ] && [ "$size" -eq 10765 ] && [ "$gridStored" = 0 ] && [ "$sideX" = 900 ] && [ "$sideY" = 406 ] &&
  [ "$restarted" -eq 0 ] && [ "$kept" -lt 100 ] && [ "$had" -gt 300 ] && [ "$here" -lt 2000 ] && [ "$left" -gt 5000 ]
result settings $? "close $closed; $(basename "$file") $size bytes, grid $gridStored, side view at ($sideX, $sideY); restart $restarted: $kept grid pixels differ from the grid-less frame and $had from the first start, $here pixels differ at the moved view, $left at its old place"

# ---- third start: an audio driver that does not exist
quiet=0
if start run3 SDL_AUDIODRIVER=no-such-driver; then
  grab 11-no-audio
  suite_close || quiet=$?
else
  quiet=1
fi
result no-audio "$quiet" "started, drew the preview and closed with status $quiet under SDL_AUDIODRIVER=no-such-driver"
# ---- fourth start: what the file commands' modals do with keys and refused files
modal_up() { ! grey128 "$(pixel "$shots/$1.png" $((W - 30)) $((H - 30)))"; }  # a modal dims the screen
open_zvp_chooser() { click 39 37 0.5; click 100 79; }  # "ファイル" -> "読み込み ( ZVP -> 2004 ～ 2008 )"

check_chooser_escape() {
  open_zvp_chooser; grab 12-esc-chooser
  local up=no asked=no running=no
  modal_up 12-esc-chooser && up=yes
  # The chooser goes on the press; the release comes later, after it has gone.
  xdotool keydown Escape; sleep 0.3; xdotool keyup Escape; sleep 1.5
  grab 13-esc-after
  modal_up 13-esc-after && asked=yes
  kill -0 "$pid" 2>/dev/null && running=yes
  [ "$asked" = yes ] && xdotool key n && sleep 0.5  # "いいえ" to the quit question, if it came
  [ "$up" = yes ] && [ "$asked" = no ] && [ "$running" = yes ]
  result chooser-esc $? "chooser up: $up; a modal after Esc's release: $asked; still running: $running"
}

check_refused_file() {
  open_zvp_chooser
  xdotool type --delay 40 damaged.zvp
  sleep 0.2
  xdotool key Return
  local box=no gone=no
  for _ in $(seq 1 10); do
    sleep 0.5
    grab 14-refused
    modal_up 14-refused && { box=yes; break; }
  done
  if [ "$box" = yes ]; then
    xdotool key Return; sleep 1
    grab 15-refused-answered
    modal_up 15-refused-answered || gone=yes
  fi
  [ "$box" = yes ] && [ "$gone" = yes ] && kill -0 "$pid" 2>/dev/null
  result refused-zvp $? "a box after opening damaged.zvp: $box; gone after Return: $gone (14-refused.png shows its text)"
}

check_open_x() {
  grab 16-before-x
  click 39 37 0.5; grab 17-x-menu
  click 100 186; grab 18-x-chooser  # "読み込み ( X -> DirectX 9 )"
  local up=no changed=0
  modal_up 18-x-chooser && up=yes
  xdotool type --delay 40 scene.x
  sleep 0.2
  xdotool key Return
  for _ in $(seq 1 20); do
    sleep 0.5
    grab 19-x-model
    changed=$(differ 16-before-x 19-x-model "700x450+420+300")  # the scene is small and sits right of the centre
    [ "$changed" -gt 100 ] && break
  done
  [ "$up" = yes ] && [ "$changed" -gt 100 ] && ! modal_up 19-x-model
  result open-x $? "chooser up: $up; $changed pixels of the view changed after opening scene.x"
}

if start run4 SDL_AUDIODRIVER=dummy; then
  check_chooser_escape
  check_refused_file
  check_open_x
  suite_close || true
else
  result chooser-esc 1 "the suite did not start"
  result refused-zvp 1 "the suite did not start"
  result open-x 1 "the suite did not start"
fi

echo "screenshots in $shots"
exit "$failed"
