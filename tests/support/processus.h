#pragma once

#include <QList>
#include <QSet>
#include <sys/types.h>

// The processes whose parent is `pid`.
QList<pid_t> enfants(pid_t pid);
// Whether a process still runs: not one that is ending, nor a zombie, which has ended and
// whose parent has yet to hear of it.
bool vivant(pid_t pid);
// This process's children that run the network copier.
QList<pid_t> copieurs();
// The Samba server's processes that serve clients, one a connection.
QList<pid_t> serveurs();
// The sockets a process holds, by inode: two processes that hold one share it.
QSet<quint64> sockets(pid_t pid);
// Of those, the TCP connections to an SMB port (445).
QSet<quint64> connexionssmb(pid_t pid);
