#include "processus.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

QList<pid_t> enfants(pid_t pid)
{
    QList<pid_t> l;
    for (const QString& t : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(t));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& n : f.readAll().split(' '))
                if (!n.trimmed().isEmpty())
                    l << n.trimmed().toInt();
    }
    return l;
}

bool vivant(pid_t pid)
{
    // state and flags, after the name in brackets: a zombie has ended, and a process
    // marked exiting (PF_EXITING) is ending.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> champs = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return champs.size() > 6 && champs[0] != "Z" && champs[0] != "X" &&
           (champs[6].toULongLong() & 0x4) == 0;
}

QList<pid_t> copieurs()
{
    QList<pid_t> l;
    // One that said its last word may still be unloading its libraries, its end awaited
    // apart: it is no longer a copier.
    for (pid_t p : enfants(::getpid()))
        if (vivant(p) &&
            QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(p)).endsWith("vitrane-reseau"))
            l << p;
    return l;
}

QList<pid_t> serveurs()
{
    // The test network's own server, known by its configuration beside the shares
    // (VITRANE_SMB_RACINE); its children named as itself serve the clients, its helpers
    // have names of their own ("smbd-notifyd").
    const QByteArray racine = qgetenv("VITRANE_SMB_RACINE");
    auto lire = [](pid_t p, const char* quoi) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(p).arg(QLatin1String(quoi)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QList<pid_t> l;
    if (!racine.endsWith("/partages"))
        return l;
    const QByteArray configuration = racine.chopped(9) + "/smbd.conf";
    for (const QString& n : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool nombre = false;
        const pid_t p = n.toInt(&nombre);
        if (!nombre || lire(p, "comm").trimmed() != "smbd" ||
            !lire(p, "cmdline").split('\0').contains(configuration))
            continue;
        for (pid_t e : enfants(p))
            if (lire(e, "comm").trimmed() == "smbd")
                l << e;
    }
    return l;
}

QSet<quint64> sockets(pid_t pid)
{
    QSet<quint64> l;
    const QString dossier = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& n :
         QDir(dossier).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // "socket:[INODE]"
        const QString cible = QFile::symLinkTarget(dossier + "/" + n);
        const qsizetype debut = cible.indexOf(QLatin1String("socket:["));
        if (debut >= 0)
            l << cible.mid(debut + 8).chopped(1).toULongLong();
    }
    return l;
}

QSet<quint64> connexionssmb(pid_t pid)
{
    const QSet<quint64> siens = sockets(pid);
    QSet<quint64> l;
    for (const char* table : {"tcp", "tcp6"}) {
        QFile f(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        for (const QByteArray& ligne : f.readAll().split('\n')) {
            const QList<QByteArray> champs = ligne.simplified().split(' ');
            if (champs.size() < 10 || !champs[2].endsWith(":01BD"))
                continue;
            const quint64 inode = champs[9].toULongLong();
            if (siens.contains(inode))
                l << inode;
        }
    }
    return l;
}
