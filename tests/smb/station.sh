#!/usr/bin/env bash
# Stations of their own inside the private classroom network of environnement.sh, so that
# the neighbour table is real: each in a network namespace of its own, on a bridge with
# this side at 10.42.0.1/24, with its own Samba server and its own share "c".
#
#   station.sh creer NOM ADRESSE MAC [NOMS...]  the station, switched off; NOMS reach it too
#   station.sh allumer NOM                      its server started now
#   station.sh eteindre NOM                     its server stopped; a listener waits for the
#                                               magic packet, then starts the server
#   station.sh sourde NOM                       its server stopped; its listener never starts it
#   station.sh smb1 NOM                         its server speaks only SMB1 (an old machine),
#                                               from its next start
#
# The station's folder: $VITRANE_SMB_RACINE/../stations/NOM; its packets: paquets.log there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
stations="$(dirname "$VITRANE_SMB_RACINE")/stations"
action="$1" nom="$2"
ns="vitrane-$nom"
dossier="$stations/$nom"

arreter() {
    for f in "$dossier"/*.pid; do
        [ -e "$f" ] || continue
        kill "$(cat "$f")" 2>/dev/null || true
        rm -f "$f"
    done
    # The server's own children go with it.
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill "$p" 2>/dev/null || true; done
    for _ in $(seq 100); do
        [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && return 0
        sleep 0.05
    done
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null || true; done
}

serveur() {
    echo "exec smbd --foreground --debug-stdout -s '$dossier/smbd.conf' >>'$dossier/smbd.out' 2>&1"
}

attendreserveur() {
    for _ in $(seq 200); do
        ip netns exec "$ns" smbclient -N -L "//$(cat "$dossier/adresse")" -s /dev/null \
            --option='client min protocol = NT1' >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the station's Samba server did not start:" >&2
    cat "$dossier/smbd.out" >&2
    return 1
}

case "$action" in
creer)
    adresse="$3" mac="$4"
    shift 4
    if ! ip link show salle0 >/dev/null 2>&1; then
        ip link add salle0 type bridge
        ip addr add 10.42.0.1/24 brd 10.42.0.255 dev salle0
        ip link set salle0 up
    fi
    ip netns add "$ns"
    ip link add "v-$nom" type veth peer name eth0 netns "$ns"
    ip link set "v-$nom" master salle0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 address "$mac"
    ip -n "$ns" addr add "$adresse/24" brd 10.42.0.255 dev eth0
    ip -n "$ns" link set eth0 up
    echo "$adresse $nom $*" >>/etc/hosts
    mkdir -p "$dossier"/{c,private,lock,pid,state,cache,ncalrpc,logs}
    chmod 0777 "$dossier/c"
    echo "$adresse" >"$dossier/adresse"
    echo "$mac" >"$dossier/mac"
    cat >"$dossier/smbd.conf" <<CONF
[global]
    workgroup = ECOLE
    netbios name = ${nom^^}
    server role = standalone server
    interfaces = $adresse
    bind interfaces only = yes
    smb ports = 445
    disable netbios = yes
    rpc start on demand helpers = no
    private dir = $dossier/private
    lock directory = $dossier/lock
    pid directory = $dossier/pid
    state directory = $dossier/state
    cache directory = $dossier/cache
    ncalrpc dir = $dossier/ncalrpc
    log file = $dossier/logs/log.%m
    map to guest = Bad User
    load printers = no
    printcap name = /dev/null
    disable spoolss = yes
    server min protocol = SMB2
[c]
    path = $dossier/c
    read only = no
    guest ok = yes
    force user = root
CONF
    : >"$dossier/paquets.log"
    ;;
allumer)
    arreter
    ip netns exec "$ns" bash -c "$(serveur)" </dev/null >/dev/null 2>&1 &
    echo $! >"$dossier/serveur.pid"
    attendreserveur
    ;;
smb1)
    sed -i 's/^    server min protocol = .*/    server min protocol = NT1\n    server max protocol = NT1/' \
        "$dossier/smbd.conf"
    ;;
eteindre | sourde)
    arreter
    reveil="$(serveur)"
    [ "$action" = sourde ] && reveil=""
    ip netns exec "$ns" python3 "$here/ecoute.py" "$(cat "$dossier/mac")" "$dossier/paquets.log" \
        "$reveil" </dev/null >>"$dossier/ecoute.out" 2>&1 &
    echo $! >"$dossier/ecoute.pid"
    # Listening before the caller goes on.
    for _ in $(seq 200); do
        [ -s "$dossier/ecoute.pret" ] && { rm -f "$dossier/ecoute.pret"; exit 0; }
        sleep 0.05
    done
    echo "the station's listener did not start" >&2
    exit 1
    ;;
*)
    echo "usage: station.sh creer|allumer|eteindre|sourde|smb1 NOM ..." >&2
    exit 2
    ;;
esac
