#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: in an ordinary build, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and (the tests without windows, where
# the copies run on many threads) under ThreadSanitizer. Warnings are errors.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jobs="$(nproc)"

"$here/scripts/deps.sh" test

# The code as .clang-format writes it.
echo "== Formatting"
(cd "$here" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

# build DIR [CMAKE OPTIONS...] [-- TARGETS...]
build() {
    local dir="$1"; shift
    local options=() cibles=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift && cibles=(--target "$@")
    cmake -S "$here" -B "$dir" -G Ninja -DVITRANE_WERROR=ON "${options[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs" "${cibles[@]}"
}

build "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
build "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DVITRANE_SANITIZE=ON -DVITRANE_BENCH=OFF
# Only what the tests without windows need.
build "$here/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVITRANE_TSAN=ON -DVITRANE_BENCH=OFF \
    -- tst_copie aide_copie tst_reseau vitrane-reseau

status=0
echo "== Tests (ordinary build)"
ctest --test-dir "$here/build/test" --output-on-failure -j "$jobs" || status=1
echo "== Tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ctest --test-dir "$here/build/asan" --output-on-failure -j "$jobs" || status=1
echo "== Tests (ThreadSanitizer)"
ctest --test-dir "$here/build/tsan" --output-on-failure -j "$jobs" || status=1
exit $status
