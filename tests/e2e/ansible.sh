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
# etat OUTPUT ROOM CHANGED FAILED WHAT: the room's line of the play's recap shows CHANGED
# tasks changed ("+": one at least, "*": any) and FAILED failed; WHAT names the step.
etat() {
    local r changed failed
    r="$(sed -n "s/^$2 *: //p" <<<"$1" | tr -s ' ')"
    changed="$(grep -o 'changed=[0-9]*' <<<"$r" | cut -d= -f2)"
    failed="$(grep -o 'failed=[0-9]*' <<<"$r" | cut -d= -f2)"
    case "$3" in
        '*') true ;;
        '+') [ "${changed:-0}" -ge 1 ] ;;
        *) [ "${changed:-x}" = "$3" ] ;;
    esac && [ "${failed:-x}" = "$4" ] ||
        echec "$5: $2 should show changed=$3 failed=$4: '$r'"$'\n'"$1"
}
lecon="{\"vitrane_fichiers\": [\"$travail/lecon.txt\"]}"

sortie="$(jouer copier.yml "$lecon")"
etat "$sortie" salle-a + 0 copy
etat "$sortie" salle-b + 0 copy
etat "$sortie" salle-c '*' 1 copy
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
sortie="$(jouer copier.yml "$lecon")"
etat "$sortie" salle-a 0 0 "copy again"
etat "$sortie" salle-b 0 0 "copy again"
etat "$sortie" salle-c 0 1 "copy again"

sortie="$(jouer allumer.yml)"
etat "$sortie" salle-a 0 0 "switching on"
etat "$sortie" salle-b 0 0 "switching on"
etat "$sortie" salle-c '*' 1 "switching on"
grep -q 'ferme.*(adresse-inconnue)' <<<"$sortie" ||
    echec "switching on: salle-c's failure does not say the address is unknown"$'\n'"$sortie"
echo "PASS: copies and switching on in three rooms through ansible-playbook"
