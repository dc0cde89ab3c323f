#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests):
#   scripts/bench.sh [copie|dossier|reseau|fils|tout] [options passed on]
#   copie:  --taille MiB (1024) --tours N (5) --dossier DIR (/var/tmp)
#   dossier: --petits N (1000) --gros N (10) --tours N (5) --dossier DIR (/var/tmp)
#   reseau: --taille MiB (1024) --tours N (3); on a rate-limited, delayed link: --gros
#           MiB (256) and a 4 KiB file at --debit (1gbit) delayed --retard us (250) each
#           way, --dix MiB (64) to ten stations at --debitdix (100mbit) delayed
#           --retarddix us (500); a folder (--petits 1000 files of 4 KiB, --grosdossier 10
#           of 10 MiB) against smbclient mput; the memory of ten copies; the copier
#           against its children as threads (bench/prototype_fils); --parties 1234567
#           picks the parts; needs root, for its private network
#   fils:   the thread prototype under ThreadSanitizer, ROUNDS (5) of each job and
#           variant (not part of tout); root too
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quoi="${1:-tout}"
[ $# -gt 0 ] && shift
"$here/scripts/deps.sh" bench
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVITRANE_TESTS=OFF >/dev/null
cibles=(bench_copie bench_dossier bench_reseau nfdelay prototype_fils)
[ "$quoi" = fils ] && cibles=(nfdelay prototype_fils_tsan)
cmake --build "$here/build/bench" --target "${cibles[@]}"
if [ "$quoi" = copie ] || [ "$quoi" = tout ]; then
    "$here/build/bench/bin/bench_copie" --dossier /var/tmp "$@"
fi
if [ "$quoi" = dossier ] || [ "$quoi" = tout ]; then
    "$here/build/bench/bin/bench_dossier" --dossier /var/tmp "$@"
fi
if [ "$quoi" = reseau ] || [ "$quoi" = tout ]; then
    "$here/tests/smb/reseau.sh" "$here/build/bench/bin/bench_reseau" "$@"
fi
if [ "$quoi" = fils ]; then
    "$here/tests/smb/reseau.sh" "$here/bench/prototype_tsan.sh" "$here/build/bench/bin" "$@"
fi
