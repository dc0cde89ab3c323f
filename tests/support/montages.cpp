/*
 * Mounts test filesystems inside a private mount namespace entered once per process; every call
 * but demonter first makes sure that namespace exists.
 */
#include "montages.h"

#include <QFile>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace montages {

bool disponibles()
{
    // Computed once: a refusal is remembered, and the namespace is never entered twice.
    static const bool ok = [] {
        if (::geteuid() != 0)
            return false;
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        // Marks every mount private, recursively, so mounts made here do not propagate outside the
        // namespace.
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return ok;
}

bool tmpfs(const QString& dossier, qint64 octets)
{
    const QByteArray options = "size=" + QByteArray::number(octets);
    return disponibles() && ::mount("tmpfs", QFile::encodeName(dossier).constData(), "tmpfs", 0,
                                    options.constData()) == 0;
}

bool lectureseule(const QString& dossier, bool ro)
{
    const unsigned long drapeaux = MS_REMOUNT | (ro ? MS_RDONLY : 0);
    return disponibles() && ::mount("tmpfs", QFile::encodeName(dossier).constData(), "tmpfs",
                                    drapeaux, nullptr) == 0;
}

bool demonter(const QString& dossier)
{
    // MNT_DETACH detaches it even while files in it are still open.
    return ::umount2(QFile::encodeName(dossier).constData(), MNT_DETACH) == 0;
}

bool lier(const QString& source, const QString& dossier)
{
    return disponibles() &&
           ::mount(QFile::encodeName(source).constData(), QFile::encodeName(dossier).constData(),
                   nullptr, MS_BIND, nullptr) == 0;
}

} // namespace montages
