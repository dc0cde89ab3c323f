#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. The paths file
# "Vitrane.vtq" is kept in the folder this is started from.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/scripts/deps.sh" run
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVITRANE_TESTS=OFF -DVITRANE_BENCH=OFF >/dev/null
cmake --build "$here/build/release" --target vitrane vitrane-reseau

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$here/build/release/bin/vitrane"
else
    echo "No display: starting under xvfb-run."
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$here/build/release/bin/vitrane"
fi
