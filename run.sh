#!/usr/bin/env bash
# Builds a release of the phrase window and starts it.
# Installs the Debian packages the build needs when they are missing, makes the
# sample phrase database "\test\PHRASE.SDB" (/test/PHRASE.SDB) when there is
# none, then runs build-release/app/vyn_window. Needs a display: without one,
# run it as `xvfb-run -a ./run.sh`.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Run the window under a virtual X server instead:  xvfb-run -a ./run.sh" >&2
  echo "(xvfb-run comes with the Debian package xvfb: apt-get install xvfb xauth)" >&2
  exit 1
fi

source scripts/packages.sh
vyn_install_packages

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVYN_SANITIZE=OFF -DVYN_TESTS=OFF
cmake --build "$build" --target vyn_window make_phrase_db -j "$(nproc)"

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
database=/test/PHRASE.SDB
if [ ! -e "$database" ]; then
  if [ ! -d /test ]; then
    $sudo mkdir -p /test
    # The window also writes /test/newPhrase.sdb and /test/phrase.bin.
    $sudo chown "$(id -u):$(id -g)" /test
  fi
  "$build/tools/make_phrase_db" "$database"
fi

exec "$build/app/vyn_window"
