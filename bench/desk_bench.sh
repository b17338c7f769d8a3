#!/usr/bin/env bash
# The desktop figures of the suite, each against its limit, on an Xvfb screen of 1280 x 800:
#   startup   start to the first drawn frame (the preview's grey at the screen's bottom-right
#             corner, polled every millisecond by desk_probe) against min_imgui_frame, a minimal
#             SDL2 + GL + ImGui program showing one frame, started in turn with it (median of 5 each)
#             -> ratio = suite / minimal, goal <= 1.5
#   idle      the processors an idle suite keeps busy (empty preview, V-sync on): its user and
#             system time from /proc/<pid>/stat over 10 s -> ratio = processors / 0.3, goal <= 1
#   playback  idle passes per second of the preview, which renders and presents a frame every pass
#             (QUILLON_CLOSE_AFTER_PASSES=600 closes it: the time from its first frame to its end)
#             against the 60 Hz refresh of Xvfb -> ratio = presents per second / 60, goal <= 1
#   redraw    the 65,000-quad, 128-bone model (bench/big_zvp_model.h) opened in the preview through
#             the file chooser: a wheel step over the view until the screen shows it (median of 7)
#             against the same model's frame in render_model_bench (VB_TYPE 0, 1280 x 720, same
#             run) -> ratio = redraw / frame, goal <= 1.5
# Run by hand, never as a test: bench/desk_bench.sh [startup] [idle] [playback] [redraw] (all
# four when none is named). It builds the Release program and the helpers in build/release and
# runs a fresh copy of the Data folder in build/desk_bench/app; DESK_BENCH_PROGRAM=<file> measures
# another build of the program instead (a saved copy from before a change).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rel="$root/build/release"
work="$root/build/desk_bench"

if [ "${1:-}" != "--under-xvfb" ]; then
  "$root/scripts/deps.sh" xvfb xauth xdotool imagemagick
  cmake -S "$root" -B "$rel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=ON >/dev/null
  cmake --build "$rel" --target quillon desk_probe min_imgui_frame write_big_zvp render_model_bench -j4
  rm -rf "$work"
  mkdir -p "$work/app"
  cp "${DESK_BENCH_PROGRAM:-$rel/quillon}" "$work/app/quillon"
  cp -r "$root/data/Data" "$work/app/Data"
  "$rel/bench/write_big_zvp" "$work/app/Data/big.zvp"
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --under-xvfb "$@"
fi
shift
figures=("$@")
[ ${#figures[@]} -eq 0 ] && figures=(startup idle playback redraw)

app="$work/app"
probe="$rel/bench/desk_probe"
read -r W H < <(xdotool getdisplaygeometry)
cx=$((W - 30)) cy=$((H - 30))  # outside the grid: the preview's clear colour
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; true' EXIT

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
# start <extra environment...>: the suite up to its first drawn frame; sets pid and first_ms.
start() {
  local out
  out=$(cd "$app" && env SDL_AUDIODRIVER=dummy "$@" "$probe" first "$cx" "$cy" -- ./quillon)
  pid=${out##*pid=}
  first_ms=${out#first_frame_ms=}
  first_ms=${first_ms%% *}
  [ "$first_ms" != none ]
}
# close: the main window's close box, then the program's end (it is the probe's child, not ours).
close() {
  xdotool mousemove $((W - 17)) 15 click 1
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || { pid=""; return 0; }
    sleep 0.1
  done
  kill "$pid"
  pid=""
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

startup() {
  local suite=() minimal=() out mpid
  for _ in 1 2 3 4 5; do
    out=$("$probe" first "$cx" "$cy" -- "$rel/bench/min_imgui_frame")
    mpid=${out##*pid=}
    out=${out#first_frame_ms=}
    minimal+=("${out%% *}")
    kill "$mpid"
    wait "$mpid" 2>/dev/null || true
    sleep 0.5
    start || { echo "startup: the suite drew no frame"; return 1; }
    suite+=("$first_ms")
    close || true
    sleep 0.5
  done
  local s m
  s=$(printf '%s\n' "${suite[@]}" | median)
  m=$(printf '%s\n' "${minimal[@]}" | median)
  echo "startup: suite ${suite[*]} ms; minimal SDL2 + GL + ImGui ${minimal[*]} ms"
  echo "startup: median suite=${s}ms minimal=${m}ms ratio=$(ratio "$s" "$m") (goal <= 1.5)"
}

idle() {
  start || { echo "idle: the suite drew no frame"; return 1; }
  sleep 2
  local hz t0 t1 c0 c1
  hz=$(getconf CLK_TCK)
  c0=$(cpu_ticks "$pid"); t0=$(date +%s.%N)
  sleep 10
  c1=$(cpu_ticks "$pid"); t1=$(date +%s.%N)
  local busy
  busy=$(awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" -v hz="$hz" 'BEGIN {printf "%.3f", (b - a) / hz / (e - s)}')
  close || true
  echo "idle: processors=$busy over 10 s ratio=$(ratio "$busy" 0.3) (goal <= 1: at most 0.3 processor)"
}

playback() {
  local passes=600 t0 t1 rate
  t0=$(date +%s.%N)
  start QUILLON_CLOSE_AFTER_PASSES=$passes || { echo "playback: the suite drew no frame"; return 1; }
  t0=$(awk -v t="$t0" -v f="$first_ms" 'BEGIN {printf "%.3f", t + f / 1000}')
  while kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
  t1=$(date +%s.%N)
  pid=""
  rate=$(awk -v s="$t0" -v e="$t1" -v n="$passes" 'BEGIN {printf "%.1f", n / (e - s)}')
  echo "playback: presents per second=$rate against 60 Hz ratio=$(ratio "$rate" 60) (goal: 1, not above)"
}

redraw() {
  local frame
  frame=$("$rel/bench/render_model_bench" --benchmark_filter='BM_ModelFrame/vb_type:0$' \
            --benchmark_format=csv 2>/dev/null | awk -F, '/BM_ModelFrame/ {print $3}')
  start || { echo "redraw: the suite drew no frame"; return 1; }
  xdotool mousemove 39 37 click 1; sleep 0.5   # "ファイル"
  xdotool mousemove 100 79 click 1; sleep 1    # "読み込み ( ZVP ... )": the file chooser
  xdotool type --delay 40 big.zvp; sleep 0.2
  xdotool key Return
  # Loaded once the view stops changing.
  local shot="$work/redraw.png" last="" now
  for _ in $(seq 1 60); do
    sleep 1
    import -window root "$shot"
    now=$(md5sum <"$shot")
    [ "$now" = "$last" ] && break
    last=$now
  done
  xdotool mousemove $((W / 2)) $((H / 2))
  sleep 0.5
  local times=() b=5 out
  for _ in 1 2 3 4 5 6 7; do
    out=$("$probe" change $((W / 2 - 300)) $((H / 2 - 200)) 600 400 "$b")
    times+=("${out#change_ms=}")
    b=$((b == 5 ? 4 : 5))
    sleep 1.5
  done
  close || true
  local r
  r=$(printf '%s\n' "${times[@]}" | median)
  echo "redraw: wheel steps ${times[*]} ms; model frame (render_model_bench, VB_TYPE 0) ${frame} ms"
  echo "redraw: median=${r}ms frame=${frame}ms ratio=$(ratio "$r" "$frame") (goal <= 1.5)"
}

for f in "${figures[@]}"; do "$f"; done
