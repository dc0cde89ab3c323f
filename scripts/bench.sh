#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests). Options are passed on:
#   scripts/bench.sh [--taille MiB] [--tours N] [--dossier DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/deps.sh" test
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVITRANE_TESTS=OFF >/dev/null
cmake --build "$here/build/bench" --target bench_copie
"$here/build/bench/bench/bench_copie" --dossier /var/tmp "$@"
