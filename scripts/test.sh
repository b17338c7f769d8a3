#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, through ctest and then each test program whole; builds the threaded tests again
# under ThreadSanitizer and runs them; then runs each fuzz target for a few seconds on its seed
# corpus.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"

jobs="$(nproc)"
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== build: address and undefined-behaviour sanitizers"
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON
cmake --build "$root/build/asan" -j "$jobs"
echo "== tests"
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" --timeout 600

# ctest runs every test in a process of its own; run each program whole too, once, so a test
# that leaves state behind for the next one fails here.
echo "== test programs, each whole in one process"
for program in "$root"/build/asan/tests/*/test_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name="$(basename "$program")"
  log="$(mktemp)"
  if ! (cd "$(dirname "$program")" && "./$name") >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "test program $name failed when run whole"
    exit 1
  fi
  grep -E "^\[  PASSED  \]" "$log" | sed "s/^/$name /" || true
  rm -f "$log"
done

echo "== build: thread sanitizer (threaded tests)"
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLON_TSAN=ON -DQUILLON_BENCH=OFF
cmake --build "$root/build/tsan" -j "$jobs"
if ctest --test-dir "$root/build/tsan" -N -L threads | grep -q "Total Tests: [1-9]"; then
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -L threads --timeout 600
fi

if ls "$root"/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  echo "== fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_FUZZ=ON -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF
  cmake --build "$root/build/fuzz" -j "$jobs"
  for src in "$root"/fuzz/*_fuzz.cpp; do
    name="$(basename "$src" .cpp)"
    corpus="$root/fuzz/corpus/$name"
    work="$(mktemp -d)"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "-- $name"
    log="$work.log"
    if ! "$root/build/fuzz/$name" -max_total_time=5 -rss_limit_mb=2048 "$work" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "fuzz target $name failed"
      exit 1
    fi
    grep -E "^Done [0-9]+ runs" "$log" || true
    rm -rf "$work" "$log"
  done
fi
echo "== all tests passed"
