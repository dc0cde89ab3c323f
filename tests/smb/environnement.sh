#!/usr/bin/env bash
# A private classroom network for the network-copy tests, entirely on this machine:
# run as root inside `unshare --net --mount` (see reseau.sh). It brings up loopback,
# gives station names to loopback addresses, starts a real Samba server on 127.0.0.1
# with a guest share, a password share, a nearly full share, a share that takes one
# connection at a time (as a small station may), and shares as schools leave them: a
# guest share with no account forced ("invite", the guest account's own folder), one
# that forbids hidden names ("caches") and one that does not keep the dates a client
# sets ("dates": files and folders given to the owner of the folder they are made in,
# whose dates the guest may not change), a read-only guest share ("lecture", that work
# is brought back from without writing anything), and runs the command
# given, with the client configured so that nothing leaves the namespace.
#
#   poste1 ... poste4       -> 127.0.0.1  the Samba server
#   muet, muet1 ... muet6   -> 127.0.0.3  accepts connections, never answers (the test's own)
#   ferme                   -> 127.0.0.4  nothing listens
#   autre                   -> 127.0.0.5  another SMB2 server, not Samba (impacket's): its
#                              guest share "c" is VITRANE_SMB_RACINE/autre
#   any other name          -> asked of the name server at 127.0.0.6 (port 53), which only
#                              a test runs (nothing answers otherwise: no such name at once)
#   classe1 ... classe10    -> 127.0.0.11 ... 127.0.0.20  the same server: ten machines to
#                              a copy, for the benchmarks
#
# Environment given to the command: VITRANE_SMB_RACINE (the server's folders),
# VITRANE_SMB_UTILISATEUR and VITRANE_SMB_MOTDEPASSE (the password share's account), and
# VITRANE_SMB_PROF and VITRANE_SMB_PROF_MOTDEPASSE (another, its password accented).
set -euo pipefail

racine="$(mktemp -d /tmp/vitrane-smb-XXXXXX)"
smbd_pid=""
autre_pid=""
finir() {
    # The stations of station.sh go with the network.
    for ns in $(ip netns list 2>/dev/null | awk '/^vitrane-/ {print $1}'); do
        for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null || true; done
        ip netns delete "$ns" 2>/dev/null || true
    done
    if [ -n "$autre_pid" ]; then
        kill "$autre_pid" 2>/dev/null || true
        wait "$autre_pid" 2>/dev/null || true
    fi
    if [ -n "$smbd_pid" ]; then
        kill "$smbd_pid" 2>/dev/null || true
        wait "$smbd_pid" 2>/dev/null || true
    fi
    umount -l "$racine/partages/plein" 2>/dev/null || true
    rm -rf "$racine"
}
trap finir EXIT
trap "exit 130" INT TERM

ip link set lo up

# The stations' named namespaces live in /run/netns: a folder of this run's own, so that
# two runs side by side neither collide nor clean each other's stations away, and a run
# killed by its time-out leaves nothing behind (the mount goes with the namespace).
mkdir -p /run/netns
mount -t tmpfs -o size=1m,mode=0755 vitrane-netns /run/netns

# Accounts, names and client settings changed for this namespace only, in a copy of the
# whole of /etc mounted over it: a mount over one file stays with that file, and a tool
# that replaces it by renaming (useradd, on the machine) would take the account away.
cp -a /etc "$racine/etc"
mount --bind "$racine/etc" /etc
for f in passwd shadow group gshadow hosts; do
    [ -e "/etc/$f" ] || touch "/etc/$f"
done
cat >>/etc/hosts <<HOSTS
127.0.0.1 poste1 poste2 poste3 poste4
127.0.0.3 muet muet1 muet2 muet3 muet4 muet5 muet6
127.0.0.4 ferme
127.0.0.5 autre
HOSTS
ip addr add 127.0.0.5/8 dev lo
# A name server of the tests' own, waited for as long as it takes (30 s, asked once):
# a test can hold its answer. (Written in place of a link, which points outside the copy.)
rm -f /etc/resolv.conf
cat >/etc/resolv.conf <<RESOLV
nameserver 127.0.0.6
options timeout:30 attempts:1
RESOLV
classe=""
for i in $(seq 1 10); do
    ip addr add "127.0.0.$((10 + i))/8" dev lo
    echo "127.0.0.$((10 + i)) classe$i" >>/etc/hosts
    classe="$classe 127.0.0.$((10 + i))"
done
mkdir -p /etc/samba
cat >/etc/samba/smb.conf <<CONF
[global]
    workgroup = ECOLE
    name resolve order = host
    disable netbios = yes
    client min protocol = SMB2_02
CONF

utilisateur=eleve
motdepasse='Cahier-de-texte-42'
# A second account whose password has accents, as French ones often do.
prof=prof
motdepasseprof='Leçon-été-à-l-école'
# Appended by hand, in this namespace's own copy.
for compte in "$utilisateur:4242" "$prof:4243"; do
    nom=${compte%%:*} id=${compte##*:}
    if ! getent passwd "$nom" >/dev/null; then
        echo "$nom:x:$id:$id:Classe:/nonexistent:/usr/sbin/nologin" >>/etc/passwd
        echo "$nom:x:$id:" >>/etc/group
        echo "$nom:!:19000::::::" >>/etc/shadow
    fi
done

mkdir -p "$racine"/{private,lock,pid,state,cache,ncalrpc,logs} \
         "$racine"/partages/{c,prive,plein,unique,autre,invite,caches,dates,lecture}
mount -t tmpfs -o size=1m tmpfs "$racine/partages/plein"
chmod 0777 "$racine"/partages/*
# A guest share as a school leaves it: no account forced, the guest account's own folder,
# which that account must be able to reach.
chmod 0711 "$racine" "$racine/partages"
chown nobody: "$racine/partages/invite"
chmod 0755 "$racine/partages/invite"

cat >"$racine/smbd.conf" <<CONF
[global]
    workgroup = ECOLE
    netbios name = SERVEUR
    server role = standalone server
    interfaces = lo 127.0.0.1$classe
    bind interfaces only = yes
    smb ports = 445
    disable netbios = yes
    rpc start on demand helpers = no
    private dir = $racine/private
    lock directory = $racine/lock
    pid directory = $racine/pid
    state directory = $racine/state
    cache directory = $racine/cache
    ncalrpc dir = $racine/ncalrpc
    log file = $racine/logs/log.%m
    passdb backend = tdbsam:$racine/private/passdb.tdb
    map to guest = Bad User
    load printers = no
    printcap name = /dev/null
    disable spoolss = yes
    server min protocol = SMB2
[c]
    path = $racine/partages/c
    read only = no
    guest ok = yes
    force user = root
[prive]
    path = $racine/partages/prive
    read only = no
    guest ok = no
    valid users = $utilisateur $prof
    force user = root
[plein]
    path = $racine/partages/plein
    read only = no
    guest ok = yes
    force user = root
[unique]
    path = $racine/partages/unique
    read only = no
    guest ok = yes
    force user = root
    max connections = 1
[invite]
    path = $racine/partages/invite
    read only = no
    guest ok = yes
[caches]
    path = $racine/partages/caches
    read only = no
    guest ok = yes
    force user = root
    veto files = /.*/
[lecture]
    path = $racine/partages/lecture
    read only = yes
    guest ok = yes
[dates]
    path = $racine/partages/dates
    read only = no
    guest ok = yes
    inherit owner = yes
    inherit permissions = yes
    dos filetimes = no
CONF
printf '%s\n%s\n' "$motdepasse" "$motdepasse" | smbpasswd -c "$racine/smbd.conf" -s -a "$utilisateur" >/dev/null
printf '%s\n%s\n' "$motdepasseprof" "$motdepasseprof" | smbpasswd -c "$racine/smbd.conf" -s -a "$prof" >/dev/null

# attendre PID ADDRESS NAME LOG: until the server PID answers a listing at ADDRESS. Neither
# server says when it listens: it is asked, for 20 s at most, and given up if it ends.
attendre() {
    local deadline=$((SECONDS + 20))
    until smbclient -N -L "//$2" -s "$racine/client.conf" >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$1" 2>/dev/null; then
            echo "the $3 did not start:" >&2
            cat "$4" >&2
            exit 1
        fi
        sleep 0.1
    done
}

# Started before Samba, whose "lo" would take every loopback address, this one too; by
# Debian's own Python, which has impacket, whatever python3 comes first in PATH.
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/autreserveur.py" 127.0.0.5 "$racine/partages/autre" \
    >"$racine/logs/autre.out" 2>&1 &
autre_pid=$!
attendre "$autre_pid" 127.0.0.5 "other SMB server" "$racine/logs/autre.out"

smbd --foreground --debug-stdout -s "$racine/smbd.conf" >"$racine/logs/smbd.out" 2>&1 &
smbd_pid=$!
attendre "$smbd_pid" 127.0.0.1 "Samba server" "$racine/logs/smbd.out"

export VITRANE_SMB_RACINE="$racine/partages"
export VITRANE_SMB_UTILISATEUR="$utilisateur"
export VITRANE_SMB_PROF="$prof" VITRANE_SMB_PROF_MOTDEPASSE="$motdepasseprof"
export VITRANE_SMB_MOTDEPASSE="$motdepasse"
set +e
"$@"
status=$?
set -e
exit $status
