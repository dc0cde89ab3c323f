#include "destination.h"

#include "invisibles.h"

#include <QFile>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

Destination refus(const QString& ligne, const QString& nom, Cause cause, const QString& detail = {})
{
    Destination d;
    d.chemin = ligne + nom;
    d.refus = Erreur::de(cause, detail);
    return d;
}

// Characters that Windows refuses in a name: a share would refuse the file. A backslash
// left in a name (a file's own, on this system) would be read there as a separator.
QChar interdit(const QString& s)
{
    for (QChar c : s)
        if (QStringLiteral("\"*:<>?|\\").contains(c))
            return c;
    return {};
}

} // namespace

Destination destination(const QString& ligne, const QString& nom)
{
    for (QChar c : ligne + nom)
        if (invisibles::controle(c))
            return refus(ligne, nom, Cause::CaractereControle, invisibles::nom(c));

    const bool unc = ligne.startsWith(QLatin1String("\\\\"));
    // "//station/share/", as mount and smbclient write a share: no local path starts so
    // but by mistake (the system would read "//mnt/" as "/mnt/").
    const bool montage =
        ligne.startsWith(QLatin1String("//")) && !ligne.startsWith(QLatin1String("///"));
    if (unc || montage || ligne.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive)) {
        QString reste = ligne.mid(unc || montage ? 2 : 6);
        if (unc)
            reste.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A station, a share, then the folder the file goes in.
        const QString station = reste.section(QLatin1Char('/'), 0, 0);
        const QString partage = reste.section(QLatin1Char('/'), 1, 1);
        if (station.isEmpty() || partage.isEmpty() || reste.count(QLatin1Char('/')) < 2)
            return refus(ligne, nom, Cause::CheminReseauIncomplet);
        const QString dedans = reste.section(QLatin1Char('/'), 2) + nom;
        if (const QChar c = interdit(partage + dedans); !c.isNull())
            return refus(ligne, nom, Cause::NomRefuse,
                         QStringLiteral("caractère « %1 » interdit").arg(c));
        Destination d;
        d.voie = Destination::Reseau;
        d.chemin = QStringLiteral("smb://") + reste + nom;
        d.station = Station::nom(station);
        d.separateur = unc ? QStringLiteral("\\") : QStringLiteral("/");
        if (!reste.endsWith(QLatin1Char('/')))
            d.ecrit = d.chemin.section(QLatin1Char('/'), -1);
        return d;
    }
    if (ligne.size() >= 2 && ligne[1] == QLatin1Char(':') && ligne[0].isLetter() &&
        ligne[0].unicode() < 0x80)
        return refus(ligne, nom, Cause::LecteurWindows, ligne.left(1));
    if (ligne.contains(QLatin1Char('\\')))
        return refus(ligne, nom, Cause::CheminWindows);
    if (!ligne.startsWith(QLatin1Char('/')))
        return refus(ligne, nom, Cause::CheminIncomplet);
    Destination d;
    d.voie = Destination::Locale;
    d.chemin = ligne + nom;
    const qsizetype barre = d.chemin.lastIndexOf(QLatin1Char('/'));
    d.station = Station::dossier(barre == 0 ? QStringLiteral("/") : d.chemin.left(barre));
    d.separateur = QStringLiteral("/");
    if (!ligne.endsWith(QLatin1Char('/')))
        d.ecrit = d.chemin.section(QLatin1Char('/'), -1);
    return d;
}

Station dossierlocal(const Destination& d)
{
    struct stat st {};
    if (d.voie != Destination::Locale || d.station.genre() != Station::Genre::Dossier ||
        ::stat(QFile::encodeName(d.station.cle()).constData(), &st) != 0)
        return d.station;
    return Station::inode(st.st_dev, st.st_ino);
}

bool plielacasse(int dossier)
{
    struct statfs fs {};
    if (::fstatfs(dossier, &fs) != 0)
        return false;
    // The filesystems that fold case whatever the folder: FAT, exFAT, NTFS (both
    // drivers), HFS+, a mounted SMB share, a VirtualBox shared folder.
    for (const unsigned long type : {0x4d44ul, 0x2011bab0ul, 0x5346544eul, 0x7366746eul, 0x482bul,
                                     0xff534d42ul, 0xfe534d42ul, 0x517bul, 0x786f4256ul})
        if (static_cast<unsigned long>(fs.f_type) == type)
            return true;
    int drapeaux = 0;
    return ::ioctl(dossier, FS_IOC_GETFLAGS, &drapeaux) == 0 && (drapeaux & FS_CASEFOLD_FL) != 0;
}

bool pliecasse(const Destination& d)
{
    if (d.voie == Destination::Reseau)
        return true;
    if (d.voie != Destination::Locale || d.station.genre() != Station::Genre::Dossier)
        return false;
    const int fd = ::open(QFile::encodeName(d.station.cle()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool plie = plielacasse(fd);
    ::close(fd);
    return plie;
}
