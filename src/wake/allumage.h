#pragma once

#include "copy/cause.h"
#include "copy/destination.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// Switching stations on from here: which machine a line reaches, its hardware address
// as the system's neighbour table knows it, the magic packet that wakes it, and whether
// it answers.
namespace allumage {

// The machine behind a line: a network station, or the server of the network mount a
// local line lies on; the port that answers once it has started.
struct Hote {
    QString nom;      // a name or an address, as the line gives it
    quint16 port = 0; // SMB's, or the mount's own
    bool operator==(const Hote&) const = default;
};
std::optional<Hote> hote(const Destination& d);
// The same, for a local path, from a mount table in the format of /proc/self/mountinfo.
std::optional<Hote> hotemontage(const QString& chemin, const QByteArray& table);

// What the neighbour table says of a machine reached through one interface.
struct Adresse {
    QByteArray mac; // six bytes
    QString interface;
    QDateTime vu; // when it was last learned (UTC)
    QString ip;   // the IPv4 address it had then
};

// The IPv4 addresses a name resolves to.
QStringList adressesip(const QString& nom);
// The neighbour table's entry for an IPv4 address, from a table in the format of
// /proc/net/arp: complete entries only.
std::optional<Adresse> voisin(const QString& ip, const QByteArray& table);
// The same, from this system's table, for the first address of `nom` it holds.
std::optional<Adresse> apprendre(const QString& nom);
// The same for `ip`, the address the machine was reached at.
std::optional<Adresse> apprendre(const QString& nom, const QString& ip);

// "aa:bb:cc:dd:ee:ff", and back (nothing if it is not six hexadecimal pairs).
QString texte(const QByteArray& mac);
std::optional<QByteArray> mac(const QString& texte);

// Six bytes 0xFF then the address sixteen times.
QByteArray paquet(const QByteArray& mac);
// Where a magic packet goes on an interface of address `adresse` and mask `masque` (host
// byte order): the broadcast address it gives, unless it gives none, or gives its own
// address in its place (as glibc does when none is set): then the directed broadcast of
// its network. None on a network without one (/31, /32).
std::optional<quint32> diffusion(quint32 adresse, quint32 masque, std::optional<quint32> donnee);
// Broadcasts the magic packet on the interface, to its broadcast address, ports 9 and 7.
Erreur reveiller(const Adresse& a);

// Whether the machine accepts a connection on its port within `delai` milliseconds.
// At `connue` when its name does not resolve here (a name only Samba's own resolver knows).
bool repond(const Hote& h, int delai, const QString& connue = {});

} // namespace allumage
