# Sourced by the scripts that run the suite on an X screen (screenshot.sh, desktop_check.sh).
# They set W and H (the screen's size) and app (the folder holding the program beside its Data);
# pid is the running suite.

# One pixel of a grabbed frame as "r g b".
pixel() { identify -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" "$1"; }
# True when "r g b" is the preview's grey (128) within 8.
grey128() { local r g b; read -r r g b <<<"$1"; [ "$r" -ge 120 ] && [ "$r" -le 136 ] && [ "$g" -ge 120 ] && [ "$g" -le 136 ] && [ "$b" -ge 120 ] && [ "$b" -le 136 ]; }

suite_start() { # suite_start <log file> [environment...]: runs the suite, waits for the preview's grey
  env "${@:2}" "$app/quillon" >"$1" 2>&1 &
  pid=$!
  local probe="$app/.probe.png"
  # Up once the preview clears its view (the bottom-right corner lies outside the grid).
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || { pid=""; return 1; }
    if import -window root "$probe" 2>/dev/null && grey128 "$(pixel "$probe" $((W - 30)) $((H - 30)))"; then
      rm -f "$probe"
      sleep 1
      return 0
    fi
    sleep 0.5
  done
  kill "$pid"
  wait "$pid" || true
  pid=""
  return 1
}

suite_close() { # the main window's close box; 0 when the program ended with 0 within 20 s
  xdotool mousemove $((W - 17)) 15 click 1
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    pid=""
    return 1
  fi
  local code=0
  wait "$pid" || code=$?
  pid=""
  return "$code"
}
