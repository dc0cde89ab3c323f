#pragma once

#include <QByteArray>
#include <QString>

// The IPv4 address this process is connected to on a TCP port, from the system's table of
// its connections: the station as it was actually reached, whatever way its name was
// resolved (Samba's client library has its own). Empty if none.
QString adressepair(quint16 port);
// The same, from tables in the format of /proc/self/net/tcp, among these socket inodes.
QString adressepair(quint16 port, const QByteArray& table, const QList<QByteArray>& inodes);
