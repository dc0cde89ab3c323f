#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests):
#   scripts/bench.sh [copie|dossier|reseau|ramassage|fils|tout] [options passed on]
#   copie:  --taille MiB (1024) --tours N (5) --dossier DIR (/var/tmp)
#   dossier: --petits N (1000) --gros N (10) --tours N (5) --dossier DIR (/var/tmp)
#   reseau: --taille MiB (1024) --tours N (3); on a rate-limited, delayed link: --gros
#           MiB (256) and a 4 KiB file at --debit (1gbit) delayed --retard us (250) each
#           way, --dix MiB (64) to ten stations at --debitdix (100mbit) delayed
#           --retarddix us (500); a folder (--petits 1000 files of 4 KiB, --grosdossier 10
#           of 10 MiB) against smbclient mput; the memory of ten copies; the copier
#           against its children as threads (bench/prototype_fils); --parties 1234567
#           picks the parts; needs root, for its private network
#   ajour:  a second copy, of what the stations already hold: locally the folder of
#           "dossier" (--petits N, --grosdossier N of 10 MiB) already in ten folders,
#           `vitrane --copier` against `rsync -a` ten times; on the network (root), parts
#           8 and 9 of bench_reseau: --gros MiB (256) to ten stations and the same folder
#           to ten, the second copy against the first and against ten `smbclient`
#           listings; --tours N (3) for both
#   ramassage: on the shaped link of reseau (--debit, --retard), --dix MiB (64) from each
#           of ten stations against ten `smbclient -c get`, a lesson's folder (--petits,
#           --grosdossier) from one against `mget`, and their memory; root too
#   fils:   the thread prototype under ThreadSanitizer, ROUNDS (5) of each job and
#           variant (not part of tout); root too
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quoi="${1:-tout}"
[ $# -gt 0 ] && shift
"$here/scripts/deps.sh" bench
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVITRANE_TESTS=OFF >/dev/null
cibles=(bench_copie bench_dossier bench_reseau bench_ramassage nfdelay prototype_fils)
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
if [ "$quoi" = ramassage ] || [ "$quoi" = tout ]; then
    "$here/tests/smb/reseau.sh" "$here/build/bench/bin/bench_ramassage" "$@"
fi
if [ "$quoi" = ajour ]; then
    # The folder's options, in bench_dossier's words (its --gros counts files).
    ici=(--tours 3)
    for ((i = 1; i < $#; i++)); do
        j=$((i + 1))
        case "${!i}" in
            --tours | --petits) ici+=("${!i}" "${!j}") ;;
            --grosdossier) ici+=(--gros "${!j}") ;;
        esac
    done
    "$here/build/bench/bin/bench_dossier" --dossier /var/tmp --ajour 1 "${ici[@]}"
    "$here/tests/smb/reseau.sh" "$here/build/bench/bin/bench_reseau" --parties 89 "$@"
fi
if [ "$quoi" = fils ]; then
    "$here/tests/smb/reseau.sh" "$here/bench/prototype_tsan.sh" "$here/build/bench/bin" "$@"
fi
