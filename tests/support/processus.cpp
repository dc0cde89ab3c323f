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
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains(") Z ");
}

QList<pid_t> copieurs()
{
    QList<pid_t> l;
    for (pid_t p : enfants(::getpid()))
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(p)).endsWith("vitrane-reseau"))
            l << p;
    return l;
}

QList<pid_t> serveurs()
{
    // A child of the Samba server named as the server: its own helpers have names of
    // their own ("smbd-notifyd").
    auto nom = [](pid_t p) {
        QFile f(QStringLiteral("/proc/%1/comm").arg(p));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    };
    QList<pid_t> l;
    for (const QString& n : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool nombre = false;
        const pid_t p = n.toInt(&nombre);
        if (!nombre || nom(p) != "smbd")
            continue;
        for (pid_t e : enfants(p))
            if (nom(e) == "smbd")
                l << e;
    }
    return l;
}
