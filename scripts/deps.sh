#!/usr/bin/env bash
# Installs, with apt-get, whatever this machine lacks to build and run the program
# ("run") or also to test, package and photograph it ("test"), or also to run the
# benchmarks ("bench"). Packages already present are left alone.
set -euo pipefail

usage="usage: scripts/deps.sh run|test|bench"
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }

build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libsmbclient-dev libxcb1-dev)
runtime=(qt6-translations-l10n fonts-liberation xvfb xauth)
testing=(clang-format python3-impacket openbox tint2 xdotool xclip x11-utils imagemagick samba smbclient dpkg-dev file iproute2 util-linux
         desktop-file-utils appstream man-db
         procps python3 time gdb tesseract-ocr locales ansible-core strace)
# bench/nfdelay delays the test network's packets; strace (also a test's) counts the
# client's requests; rsync is what a second copy of a folder is measured against.
benchmarks=(libnetfilter-queue-dev libmnl-dev iptables strace rsync)

case "$1" in
    run) wanted=("${build[@]}" "${runtime[@]}") ;;
    test) wanted=("${build[@]}" "${runtime[@]}" "${testing[@]}") ;;
    bench) wanted=("${build[@]}" "${runtime[@]}" "${testing[@]}" "${benchmarks[@]}") ;;
    *) echo "$usage" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
