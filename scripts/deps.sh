#!/usr/bin/env bash
# Installs the Debian packages the suite builds, runs and is tested with, only those that are
# missing: as root directly, otherwise through sudo. Further package names given as arguments are
# installed the same way (the X screen scripts'). Running it again with nothing missing does nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0
  libimgui-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  # the Latin-only face the glyph tests ask for ("DejaVu Sans")
  fonts-dejavu-core
  libpng-dev zlib1g-dev libjpeg-dev
  # media playback and AVI files; FluidSynth for MIDI, with the small soundfont the tests name
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libfluidsynth-dev
  timgm6mb-soundfont
  clang
  xdg-utils
  # the import benchmark's anchor and independent reader (never linked into the suite)
  assimp-utils
)
packages+=("$@")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
updated=0
install_missing() { # install_missing <package>...: the ones not installed yet
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ "$updated" -eq 0 ]; then
    $sudo apt-get update -qq
    updated=1
  fi
  # Given on the command line, since sudo does not pass the environment on.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The sanitizer and libFuzzer runtime belong to one clang version: libclang-rt-N-dev for the
# clang installed, whatever N is. The resource folder ends in its version ("14.0.6" or "18").
resource="$(clang -print-resource-dir)"
major="$(basename "$resource")"
major="${major%%.*}"
case "$major" in
  '' | *[!0-9]*) echo "deps.sh: cannot tell the version of clang from '$resource'" >&2; exit 1 ;;
esac
# A clang whose runtime is already beside it (one not installed from Debian) needs no package.
if ! find "$resource/lib" -name 'libclang_rt.fuzzer*.a' 2>/dev/null | grep -q .; then
  install_missing "libclang-rt-$major-dev"
fi
