#!/usr/bin/env bash
# A keeper runs Vitrane in three rooms from one place with the guide's playbooks
# (docs/ansible), through the real ansible-playbook: a local connection, one folder and
# Vitrane.vtq per room, stations on the test network (run by tests/smb/reseau.sh). A room
# that copied is "changed"; a room with a station that refuses connections fails, and says
# which station and why; the same copy again finds every station "déjà à jour": "ok".
# Switching on, a room whose stations answer is "ok", one whose station's address was
# never learned fails with that reason.
#   tests/e2e/ansible.sh PROGRAM
set -euo pipefail
programme="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
echec() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${VITRANE_SMB_RACINE:-}" ] || { echo "SKIP: run through tests/smb/reseau.sh"; exit 77; }
command -v ansible-playbook >/dev/null || echec "ansible-playbook is not installed (scripts/deps.sh test)"

travail="$(mktemp -d /tmp/vitrane-ansible-XXXXXX)"
trap 'rm -rf "$travail"' EXIT
export HOME="$travail/maison" ANSIBLE_LOCAL_TEMP="$travail/ansible" ANSIBLE_NOCOLOR=1 \
       ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
mkdir -p "$HOME"

# vtq FOLDER LINE...: the room's parameter file, ten fields of 50 bytes.
vtq() {
    local dossier="$1"; shift
    mkdir -p "$dossier"
    python3 - "$dossier/Vitrane.vtq" "$@" <<'PY'
import sys
lignes = sys.argv[2:] + [""] * (10 - len(sys.argv[2:]))
open(sys.argv[1], "wb").write(b"".join(l.encode("latin-1").ljust(50, b" ") for l in lignes))
PY
}
partages="$VITRANE_SMB_RACINE"
mkdir -p "$partages/c/salle-a" "$partages/c/salle-b" "$partages/c/salle-c"
vtq "$travail/salle-a" '\\poste1\c\salle-a\'
vtq "$travail/salle-b" '\\poste2\c\salle-b\' "$travail/local-b/"
mkdir -p "$travail/local-b"
vtq "$travail/salle-c" '\\poste3\c\salle-c\' '\\ferme\c\'
printf 'Leçon du jour\r\n' >"$travail/lecon.txt"

cat >"$travail/salles.ini" <<INI
[salles]
salle-a salle_dossier=$travail/salle-a
salle-b salle_dossier=$travail/salle-b
salle-c salle_dossier=$travail/salle-c
[salles:vars]
ansible_connection=local
vitrane_programme=$programme
INI

# jouer PLAYBOOK [EXTRA-VARS]: the run's output, whatever its status (a failed host makes
# ansible-playbook end with 2).
jouer() {
    local sortie="$travail/sortie"
    ansible-playbook -i "$travail/salles.ini" "$here/docs/ansible/$1" ${2:+-e "$2"} >"$sortie" 2>&1 || true
    cat "$sortie"
}
# recap OUTPUT ROOM: the room's line of the play's recap, "ok=N changed=N ... failed=N".
recap() { sed -n "s/^$2 *: //p" <<<"$1" | tr -s ' '; }
compte() { grep -o "$2=[0-9]*" <<<"$1" | cut -d= -f2; }

sortie="$(jouer copier.yml "{\"vitrane_fichiers\": [\"$travail/lecon.txt\"]}")"
for salle in salle-a salle-b; do
    r="$(recap "$sortie" "$salle")"
    [ "$(compte "$r" changed)" -ge 1 ] && [ "$(compte "$r" failed)" -eq 0 ] ||
        echec "copy: $salle should be changed, not failed: '$r'"$'\n'"$sortie"
done
r="$(recap "$sortie" salle-c)"
[ "$(compte "$r" failed)" -eq 1 ] || echec "copy: salle-c should have failed: '$r'"$'\n'"$sortie"
grep -q 'poste 2 : \\\\\\\\ferme\\\\c\\\\lecon.txt : station injoignable (connexion-refusee)' <<<"$sortie" ||
    echec "copy: salle-c's failure does not name its station and reason"$'\n'"$sortie"
grep -q 'poste 1 : \\\\\\\\poste3' <<<"$sortie" && ! grep -q 'poste 1 : \\\\\\\\poste3.*(' <<<"$sortie" ||
    echec "copy: salle-c's station that copied is not said copied"$'\n'"$sortie"
# What the rooms say they copied, landed.
for f in "$partages/c/salle-a/lecon.txt" "$partages/c/salle-b/lecon.txt" \
         "$travail/local-b/lecon.txt" "$partages/c/salle-c/lecon.txt"; do
    cmp -s "$f" "$travail/lecon.txt" || echec "copy: $f is not the lesson"
done

# The same copy again: nothing to send anywhere.
sortie="$(jouer copier.yml "{\"vitrane_fichiers\": [\"$travail/lecon.txt\"]}")"
for salle in salle-a salle-b; do
    r="$(recap "$sortie" "$salle")"
    [ "$(compte "$r" changed)" -eq 0 ] && [ "$(compte "$r" failed)" -eq 0 ] ||
        echec "copy again: $salle holds the lesson already, it should be ok: '$r'"$'\n'"$sortie"
done
r="$(recap "$sortie" salle-c)"
[ "$(compte "$r" changed)" -eq 0 ] && [ "$(compte "$r" failed)" -eq 1 ] ||
    echec "copy again: salle-c should still fail, and change nothing: '$r'"$'\n'"$sortie"

sortie="$(jouer allumer.yml)"
for salle in salle-a salle-b; do
    r="$(recap "$sortie" "$salle")"
    [ "$(compte "$r" changed)" -eq 0 ] && [ "$(compte "$r" failed)" -eq 0 ] ||
        echec "switching on: $salle's stations answer, it should be ok: '$r'"$'\n'"$sortie"
done
r="$(recap "$sortie" salle-c)"
[ "$(compte "$r" failed)" -eq 1 ] || echec "switching on: salle-c should have failed: '$r'"$'\n'"$sortie"
grep -q 'ferme.*(adresse-inconnue)' <<<"$sortie" ||
    echec "switching on: salle-c's failure does not say the address is unknown"$'\n'"$sortie"
echo "PASS: copies and switching on in three rooms through ansible-playbook"
