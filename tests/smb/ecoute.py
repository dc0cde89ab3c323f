# A switched-off station's network card: it takes every datagram on UDP port 9, writes
# each one down with the address it was sent to, and when one is the magic packet for its
# own address, starts the station (the command given, if any) once.
import os
import socket
import subprocess
import sys

mac = bytes.fromhex(sys.argv[1].replace(":", ""))
journal = sys.argv[2]
commande = sys.argv[3] if len(sys.argv) > 3 else ""
attendu = b"\xff" * 6 + mac * 16

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
# The datagram's destination address comes with it.
s.setsockopt(socket.IPPROTO_IP, getattr(socket, "IP_PKTINFO", 8), 1)
s.bind(("", 9))
with open(os.path.join(os.path.dirname(journal), "ecoute.pret"), "w") as f:
    f.write("1")
demarre = False
while True:
    donnees, annexes, _, _ = s.recvmsg(2048, socket.CMSG_SPACE(12))
    vers = "?"
    for niveau, genre, valeur in annexes:
        # struct in_pktinfo: the interface, the local address, the header's destination.
        if niveau == socket.IPPROTO_IP and len(valeur) >= 12:
            vers = socket.inet_ntoa(valeur[8:12])
    bon = donnees == attendu
    with open(journal, "a") as f:
        f.write(("bon " if bon else "autre ") + donnees.hex() + " " + vers + "\n")
    if bon and commande and not demarre:
        demarre = True
        subprocess.Popen(["bash", "-c", commande])
