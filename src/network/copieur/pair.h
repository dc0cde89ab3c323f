#pragma once

#include <QString>

// The IPv4 address this process is connected to on a TCP port, asked of its own open
// sockets: the station as it was actually reached, whatever way its name was resolved
// (Samba's client library has its own). Empty if none.
QString adressepair(quint16 port);
