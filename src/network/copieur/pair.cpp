#include "pair.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <unistd.h>

QString adressepair(quint16 port, const QByteArray& table, const QList<QByteArray>& inodes)
{
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    const QList<QByteArray> lignes = table.split('\n');
    for (qsizetype i = 1; i < lignes.size(); ++i) {
        const QList<QByteArray> c = lignes[i].simplified().split(' ');
        if (c.size() < 10 || c[3] != "01" || !inodes.contains(c[9]))
            continue; // not established, or not ours
        const QList<QByteArray> distant = c[2].split(':');
        bool ok = false, okport = false;
        const quint32 ip = distant.value(0).toUInt(&ok, 16);
        const uint p = distant.value(1).toUInt(&okport, 16);
        if (!ok || !okport || distant.value(0).size() != 8 || p != port)
            continue;
        // Written as the host's own integer of the address in network order.
        return QStringLiteral("%1.%2.%3.%4")
            .arg(ip & 0xff)
            .arg((ip >> 8) & 0xff)
            .arg((ip >> 16) & 0xff)
            .arg(ip >> 24);
    }
    return {};
}

QString adressepair(quint16 port)
{
    QList<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char lien[64];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), lien, sizeof lien - 1);
        const QByteArray cible(lien, n > 0 ? n : 0);
        if (cible.startsWith("socket:[") && cible.endsWith(']'))
            inodes << cible.mid(8).chopped(1);
    }
    QFile f(QStringLiteral("/proc/self/net/tcp"));
    if (inodes.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return adressepair(port, f.readAll(), inodes);
}
