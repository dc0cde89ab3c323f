#!/usr/bin/python3
# An SMB2 server that is not Samba, as Debian ships it (impacket's), for the copies that
# must hold on other servers too: it ignores a write that starts past the file's current
# end, and answers the free-space query in its own way.
#
#   autreserveur.py ADRESSE DOSSIER    serves DOSSIER as the share "c" on ADRESSE:445, to guests
import sys

from impacket import smbserver

adresse, dossier = sys.argv[1], sys.argv[2]
serveur = smbserver.SimpleSMBServer(listenAddress=adresse, listenPort=445)
serveur.addShare("C", dossier, "")
serveur.setSMB2Support(True)
serveur.setLogFile("")
serveur.start()
