/*
 * Finds the machine behind a line, learns its hardware address, wakes it and checks whether it
 * answers. hote() picks the host: for a network line, the URL's host on the SMB port; for a local
 * line, the server of the deepest network mount holding the path. adressesip() resolves a name to
 * IPv4 addresses, and voisin() and apprendre() look those up in the kernel's neighbour table.
 * reveiller() broadcasts paquet() on the interface that table entry names, and repond() then tries
 * a timed TCP connection to the host's service port. Nothing is kept between calls; the system
 * tables are read again on each call that needs them.
 */
#include "allumage.h"

#include "copy/fd.h"

#include <QFile>
#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace allumage {
namespace {

constexpr quint16 portsmb = 445;
constexpr quint16 portnfs = 2049;

// A missing or unreadable file gives an empty array, which the parsers below treat as a table with
// no entries.
QByteArray lire(const char* chemin)
{
    QFile f(QString::fromLatin1(chemin));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A field of /proc/self/mountinfo: spaces and the like written as \040.
QString champ(const QByteArray& octets)
{
    // Decodes a backslash followed by three octal digits into one byte, so "/mnt/my\040share"
    // reads "/mnt/my share". A backslash without three valid octal digits after it is kept as it
    // is. The bytes are decoded as UTF-8 only at the end, so multi-byte names survive.
    QByteArray r;
    for (qsizetype i = 0; i < octets.size(); ++i) {
        if (octets[i] == '\\' && i + 3 < octets.size()) {
            bool ok = false;
            const int c = octets.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                r += char(c);
                i += 3;
                continue;
            }
        }
        r += octets[i];
    }
    return QString::fromUtf8(r);
}

} // namespace

std::optional<Hote> hotemontage(const QString& chemin, const QByteArray& table)
{
    // The deepest mount point holding the path decides.
    QString point;
    std::optional<Hote> h;
    for (const QByteArray& ligne : table.split('\n')) {
        const QList<QByteArray> c = ligne.split(' ');
        const qsizetype tiret = c.indexOf("-");
        // Field 4 is the mount point; after the "-" separator come the filesystem type, the source
        // and the superblock options. Lines without the separator followed by at least a type and
        // a source are skipped.
        if (c.size() < 5 || tiret < 0 || tiret + 3 > c.size())
            continue;
        const QString monte = champ(c[4]);
        const bool dessous =
            chemin == monte ||
            chemin.startsWith(monte.endsWith(QLatin1Char('/')) ? monte : monte + QLatin1Char('/'));
        // The slash appended to the mount point stops "/mnt/a" from matching "/mnt/ab". For
        // "/mnt/a/b", both "/" and "/mnt/a" match, and the longer one wins. An equal length
        // passes, so a later line for the same mount point overrides an earlier one.
        if (!dessous || monte.size() < point.size())
            continue;
        point = monte;
        const QByteArray type = c[tiret + 1];
        const QString source = champ(c[tiret + 2]);
        const QString options = tiret + 3 < c.size() ? champ(c[tiret + 3]) : QString();
        // A deeper mount that is neither SMB nor NFS clears the host found so far, so a path on
        // local storage gives none.
        h.reset();
        if (type == "cifs" || type == "smb3") {
            // "//server/share"; the address the kernel connected to is in addr=.
            QString nom = source.section(QLatin1Char('/'), 2, 2);
            for (const QString& o : options.split(QLatin1Char(',')))
                if (o.startsWith(QLatin1String("addr=")))
                    nom = o.mid(5);
            if (!nom.isEmpty())
                h = Hote{nom, portsmb};
        } else if (type == "nfs" || type == "nfs4") {
            QString nom = source.section(QLatin1Char(':'), 0, 0);
            for (const QString& o : options.split(QLatin1Char(',')))
                if (o.startsWith(QLatin1String("addr=")))
                    nom = o.mid(5);
            // Brackets around an address are removed: "[fe80::1]" becomes "fe80::1".
            if (nom.startsWith(QLatin1Char('[')))
                nom = nom.mid(1, nom.size() - 2);
            if (!nom.isEmpty())
                h = Hote{nom, portnfs};
        }
    }
    return h;
}

std::optional<Hote> hote(const Destination& d)
{
    // A network line whose URL has no host, or a line of any other kind, gives no host.
    if (d.voie == Destination::Reseau) {
        const QString nom = QUrl(d.chemin).host();
        if (nom.isEmpty())
            return std::nullopt;
        return Hote{nom, portsmb};
    }
    if (d.voie == Destination::Locale)
        return hotemontage(d.chemin, lire("/proc/self/mountinfo"));
    return std::nullopt;
}

QStringList adressesip(const QString& nom)
{
    QStringList r;
    addrinfo* liste = nullptr;
    // Only IPv4 addresses are asked for, with one socket type, so each address comes back once.
    // The contains() check drops any repeats while keeping the resolver's order. A failed lookup
    // gives an empty list.
    const addrinfo indices{0, AF_INET, SOCK_STREAM, 0, 0, nullptr, nullptr, nullptr};
    if (::getaddrinfo(nom.toUtf8().constData(), nullptr, &indices, &liste) != 0)
        return r;
    for (const addrinfo* a = liste; a; a = a->ai_next) {
        char t[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, t, sizeof t) && !r.contains(QLatin1String(t)))
            r << QString::fromLatin1(t);
    }
    ::freeaddrinfo(liste);
    return r;
}

std::optional<Adresse> voisin(const QString& ip, const QByteArray& table)
{
    // IP address, HW type, Flags, HW address, Mask, Device
    const QList<QByteArray> lignes = table.split('\n');
    for (qsizetype i = 1; i < lignes.size(); ++i) {
        const QList<QByteArray> c = lignes[i].simplified().split(' ');
        if (c.size() < 6 || QString::fromLatin1(c[0]) != ip)
            continue;
        bool ok = false;
        const int drapeaux = c[2].toInt(&ok, 16);
        const std::optional<QByteArray> m = mac(QString::fromLatin1(c[3]));
        // ATF_COM: the entry is complete; an all-zero address is none.
        if (!ok || !(drapeaux & 0x2) || !m || *m == QByteArray(6, '\0'))
            continue;
        // The first complete entry for the address wins, stamped with the time it was read.
        return Adresse{*m, QString::fromLatin1(c[5]), QDateTime::currentDateTimeUtc(), ip};
    }
    return std::nullopt;
}

std::optional<Adresse> apprendre(const QString& nom)
{
    const QByteArray table = lire("/proc/net/arp");
    // The table is read once; the first resolved address that has a complete entry is returned.
    for (const QString& ip : adressesip(nom))
        if (std::optional<Adresse> a = voisin(ip, table))
            return a;
    return std::nullopt;
}

std::optional<Adresse> apprendre(const QString&, const QString& ip)
{
    // The name is not used; only the address the machine was reached at is looked up.
    return voisin(ip, lire("/proc/net/arp"));
}

QString texte(const QByteArray& m)
{
    QStringList octets;
    for (char c : m)
        octets << QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0'));
    return octets.join(QLatin1Char(':'));
}

std::optional<QByteArray> mac(const QString& t)
{
    const QStringList octets = t.trimmed().split(QLatin1Char(':'));
    if (octets.size() != 6)
        return std::nullopt;
    QByteArray r;
    for (const QString& o : octets) {
        bool ok = false;
        const uint v = o.toUInt(&ok, 16);
        // Each field must be exactly two hexadecimal digits, so "a:bb:cc:dd:ee:ff" is rejected.
        // Upper case is accepted.
        if (!ok || o.size() != 2)
            return std::nullopt;
        r += char(v);
    }
    return r;
}

QByteArray paquet(const QByteArray& m)
{
    // Six bytes of 0xFF followed by sixteen copies of the address make 102 bytes. The address
    // length is not checked here; reveiller() checks it.
    QByteArray p(6, char(0xff));
    for (int i = 0; i < 16; ++i)
        p += m;
    return p;
}

std::optional<quint32> diffusion(quint32 adresse, quint32 masque, std::optional<quint32> donnee)
{
    // A broadcast address the interface gives is used unless it is zero or equal to the
    // interface's own address.
    if (donnee && *donnee != adresse && *donnee != 0)
        return donnee;
    // A /31 or /32 has no address for all of its network.
    if (~masque <= 1u)
        return std::nullopt;
    return (adresse & masque) | ~masque;
}

Erreur reveiller(const Adresse& a)
{
    if (a.mac.size() != 6)
        return Erreur::de(Cause::Systeme, QStringLiteral("adresse matérielle incorrecte"));
    // The broadcast address of the interface's network: the packet stays on the station's
    // network.
    ifaddrs* liste = nullptr;
    if (::getifaddrs(&liste) != 0)
        return Erreur::systeme(errno);
    // vue tells a missing interface (InterfaceAbsente) apart from one that exists but has no IPv4
    // broadcast address.
    bool vue = false; // the interface is there
    std::optional<sockaddr_in> vers;
    // The loop stops at the first IPv4 address of the named interface that yields a broadcast
    // address; other families on that interface are skipped.
    for (const ifaddrs* i = liste; i && !vers; i = i->ifa_next) {
        if (a.interface != QString::fromUtf8(i->ifa_name))
            continue;
        vue = true;
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const auto ipv4 = [](const sockaddr* s) {
            return ntohl(reinterpret_cast<const sockaddr_in*>(s)->sin_addr.s_addr);
        };
        std::optional<quint32> donnee;
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr &&
            i->ifa_broadaddr->sa_family == AF_INET)
            donnee = ipv4(i->ifa_broadaddr);
        // Without a netmask the interface is taken as a /32, which gives a target only if the
        // interface gives its own broadcast address.
        const quint32 masque = i->ifa_netmask ? ipv4(i->ifa_netmask) : 0xffffffffu;
        if (const std::optional<quint32> d = diffusion(ipv4(i->ifa_addr), masque, donnee)) {
            sockaddr_in s{};
            s.sin_family = AF_INET;
            s.sin_addr.s_addr = htonl(*d);
            vers = s;
        }
    }
    ::freeifaddrs(liste);
    if (!vue)
        return Erreur::de(Cause::InterfaceAbsente, a.interface);
    if (!vers)
        return Erreur::de(Cause::Systeme,
                          QStringLiteral("l'interface réseau « %1 » n'a pas d'adresse IPv4 de "
                                         "diffusion")
                              .arg(a.interface));
    Fd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.get() < 0)
        return Erreur::systeme(errno);
    const int oui = 1;
    // Without SO_BROADCAST, the kernel refuses sendto() to a broadcast address.
    if (::setsockopt(s.get(), SOL_SOCKET, SO_BROADCAST, &oui, sizeof oui) != 0)
        return Erreur::systeme(errno);
    const QByteArray p = paquet(a.mac);
    // The same packet goes to both ports. An error or a short send on either one stops the
    // function and reports errno.
    for (quint16 port : {quint16(9), quint16(7)}) {
        sockaddr_in ici = *vers;
        ici.sin_port = htons(port);
        if (::sendto(s.get(), p.constData(), size_t(p.size()), 0,
                     reinterpret_cast<const sockaddr*>(&ici), sizeof ici) != p.size())
            return Erreur::systeme(errno);
    }
    return {};
}

bool repond(const Hote& h, int delai, const QString& connue)
{
    QStringList ips = adressesip(h.nom);
    // `connue` is tried only when the name resolves to nothing here.
    if (ips.isEmpty() && !connue.isEmpty())
        ips << connue;
    for (const QString& ip : ips) {
        sockaddr_in vers{};
        vers.sin_family = AF_INET;
        vers.sin_port = htons(h.port);
        if (::inet_pton(AF_INET, ip.toLatin1().constData(), &vers.sin_addr) != 1)
            continue;
        // Each address gets its own `delai`, so the whole call can wait up to `delai` times the
        // number of addresses. Failing to create a socket ends the call with false.
        Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (s.get() < 0)
            return false;
        if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&vers), sizeof vers) == 0)
            return true;
        // A non-blocking connect that is still pending reports EINPROGRESS. Any other error, such
        // as a refused connection, moves on to the next address.
        if (errno != EINPROGRESS)
            continue;
        pollfd p{s.get(), POLLOUT, 0};
        if (::poll(&p, 1, delai) != 1)
            continue;
        int erreur = 0;
        socklen_t taille = sizeof erreur;
        // The socket becoming writable alone does not mean it connected; SO_ERROR must be zero. A
        // connection refused after the wait moves on to the next address.
        if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &erreur, &taille) == 0 && erreur == 0)
            return true;
    }
    return false;
}

} // namespace allumage
