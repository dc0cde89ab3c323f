#!/usr/bin/env bash
# The thread prototype under ThreadSanitizer, on the test network's link delayed as a
# classroom's (250 us each way): a large file by four writers and a folder by three
# helpers, ROUNDS times each, with and without the library's thread functions and the
# lock on contexts' setting up; prints each report's summary line and how many. Inside
# tests/smb/reseau.sh:
#   tests/smb/reseau.sh bench/prototype_tsan.sh BUILD/bin [ROUNDS (5)]
set -euo pipefail
bin="$1"
tours="${2:-5}"
c="$VITRANE_SMB_RACINE/c"
t="$(mktemp -d)"
: >"$t/nfdelay.out"
"$bin/nfdelay" 0 250 >"$t/nfdelay.out" &
nfdelay=$!
finir() {
    iptables-legacy -t raw -D PREROUTING -i lo -j NFQUEUE --queue-num 0 2>/dev/null || true
    kill "$nfdelay" 2>/dev/null || true
    wait "$nfdelay" 2>/dev/null || true
    rm -rf "$t"
}
trap finir EXIT
until grep -q ready "$t/nfdelay.out"; do
    kill -0 "$nfdelay"
    sleep 0.05
done
iptables-legacy -t raw -A PREROUTING -i lo -j NFQUEUE --queue-num 0

head -c $((64 << 20)) /dev/urandom >"$t/gros.bin"
for d in a b c d; do
    mkdir -p "$t/lecon/$d"
    for i in $(seq 1 100); do head -c 4096 /dev/urandom >"$t/lecon/$d/p$i.txt"; done
done
head -c $((10 << 20)) /dev/urandom >"$t/lecon/g1.bin"
head -c $((10 << 20)) /dev/urandom >"$t/lecon/g2.bin"

for variante in "" PROTOTYPE_SANS_VERROU=1 PROTOTYPE_SANS_VERROUS=1 \
    "PROTOTYPE_SANS_VERROU=1 PROTOTYPE_SANS_VERROUS=1"; do
    : >"$t/rapports"
    echecs=0 plantes=0 bloques=0
    for r in $(seq 1 "$tours"); do
        for job in gros dossier; do
            rm -rf "${c:?}"/*
            if [ $job = gros ]; then src="$t/gros.bin" url=smb://poste1/c/gros.bin; else src="$t/lecon" url=smb://poste1/c/lecon; fi
            rc=0
            # A run that hangs is ended, and counted.
            env $variante TSAN_OPTIONS="halt_on_error=0 exitcode=0" timeout 120 \
                "$bin/prototype_fils_tsan" $job "$src" "$url" 2>"$t/err" || rc=$?
            [ $rc -eq 124 ] && bloques=$((bloques + 1))
            [ $rc -gt 128 ] && plantes=$((plantes + 1))
            if [ $job = gros ]; then cmp -s "$src" "$c/gros.bin"; else diff -rq "$src" "$c/lecon" >/dev/null 2>&1; fi ||
                echecs=$((echecs + 1))
            grep '^SUMMARY: ThreadSanitizer' "$t/err" | sed "s/^/$job: /" >>"$t/rapports" || true
        done
    done
    echo "== ${variante:-as is}: $tours rounds of each, $(wc -l <"$t/rapports") reports," \
        "$echecs copies not there, $plantes crashed, $bloques hung"
    sort "$t/rapports" | uniq -c
done
