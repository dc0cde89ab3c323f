/*
 * Keeps each station's last known hardware address, keyed by the station name in lower case, in a
 * tab-separated file inside a shared folder, with a fallback file in the user's data folder. The
 * constructor loads the fallback first and the folder's file second, keeping for each station the
 * entry seen most recently. retenir() records an address and rewrites the whole file. It switches
 * to the fallback for the rest of the object's life once the folder's file is foreign or cannot be
 * written. Public methods take verrou_, and problems are gathered as warnings for avertissements()
 * rather than reported by return.
 */
#include "carnet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray entete = QByteArrayLiteral("# Vitrane : adresses matérielles des postes");

QString secoursdefaut(const QString& dossier)
{
    // The file name takes the first 16 hex characters of a SHA-256 of the folder's absolute path,
    // so each folder gets its own fallback. It sits under the generic data location, or
    // ~/.local/share when Qt gives none.
    const QByteArray empreinte =
        QCryptographicHash::hash(QFileInfo(dossier).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/vitrane/adresses-") + QString::fromLatin1(empreinte);
}

} // namespace

Carnet::Carnet(const QString& dossier, const QString& secours)
    : dossier_(dossier), secours_(secours.isEmpty() ? secoursdefaut(dossier) : secours)
{
    std::lock_guard g(verrou_);
    // A station present in both files keeps the newer entry. On equal times the fallback's entry
    // stays, because replacement needs a strictly later time.
    charger(secours_, true);
    charger(QDir(dossier_).filePath(QString::fromLatin1(nomfichier)), false);
}

void Carnet::charger(const QString& fichier, bool secours)
{
    QFile f(fichier);
    if (!f.exists())
        return;
    // Never through a link, nor anything but a plain file: the room's folder is shared.
    const QFileInfo info(fichier);
    if (info.isSymLink() || !info.isFile() || !f.open(QIODevice::ReadOnly)) {
        avertissements_ << QStringLiteral("« %1 » ne peut pas être lu : les adresses des postes "
                                          "qu'il garde ne servent pas.")
                               .arg(fichier);
        // Only the folder's file is marked foreign. From then on retenir() never writes it, and
        // chemin() points at the fallback. A bad fallback only adds a warning.
        if (!secours)
            etranger_ = true;
        return;
    }
    // At most 1 MiB (1 << 20 bytes) is read. A line cut at that limit may then be counted
    // unreadable.
    const QList<QByteArray> lignes = f.read(1 << 20).split('\n');
    if (lignes.isEmpty() || !lignes.first().startsWith(entete)) {
        avertissements_ << QStringLiteral("« %1 » n'est pas un fichier d'adresses de ce "
                                          "programme : il est laissé tel quel.")
                               .arg(fichier);
        if (!secours)
            etranger_ = true;
        return;
    }
    int illisibles = 0;
    for (qsizetype i = 1; i < lignes.size(); ++i) {
        const QByteArray& l = lignes[i];
        if (l.trimmed().isEmpty() || l.startsWith('#'))
            continue;
        // station, address, interface, seen, and the IPv4 address it had (may be absent)
        const QList<QByteArray> c = l.split('\t');
        // A line needs four or five tab-separated fields, the fifth being the optional IPv4
        // address. A wrong field count, a malformed hardware address, a date that is not ISO, or
        // an empty station or interface counts as unreadable.
        const bool forme = c.size() == 4 || c.size() == 5;
        const std::optional<QByteArray> m =
            forme ? allumage::mac(QString::fromLatin1(c[1])) : std::nullopt;
        const QDateTime vu =
            forme ? QDateTime::fromString(QString::fromLatin1(c[3]), Qt::ISODate) : QDateTime();
        const QString station = forme ? QString::fromUtf8(c[0]) : QString();
        if (!m || !vu.isValid() || station.isEmpty() || c[2].isEmpty()) {
            ++illisibles;
            continue;
        }
        const allumage::Adresse a{*m, QString::fromUtf8(c[2]), vu,
                                  c.size() == 5 ? QString::fromLatin1(c[4]) : QString()};
        // Names that differ only by case merge into one entry, and the one seen latest is kept.
        const auto ancien = adresses_.constFind(station.toLower());
        if (ancien == adresses_.cend() || ancien->vu < vu)
            adresses_.insert(station.toLower(), a);
    }
    if (illisibles)
        avertissements_ << QStringLiteral("« %1 » : %2 ligne(s) illisible(s) passée(s) ; les "
                                          "autres adresses servent.")
                               .arg(fichier)
                               .arg(illisibles);
}

std::optional<allumage::Adresse> Carnet::adresse(const QString& station) const
{
    std::lock_guard g(verrou_);
    // The lookup ignores case, like the keys stored by charger() and retenir().
    const auto a = adresses_.constFind(station.toLower());
    if (a == adresses_.cend())
        return std::nullopt;
    return *a;
}

void Carnet::retenir(const QString& station, const allumage::Adresse& a)
{
    std::lock_guard g(verrou_);
    const QString cle = station.toLower();
    const auto ancien = adresses_.constFind(cle);
    // Seen again the same day at the same address: nothing worth a write.
    if (ancien != adresses_.cend() && ancien->mac == a.mac && ancien->interface == a.interface &&
        ancien->ip == a.ip && ancien->vu.date() == a.vu.date())
        return;
    // The table in memory is updated even when neither file can be written.
    adresses_.insert(cle, a);
    const QString piece = QDir(dossier_).filePath(QString::fromLatin1(nomfichier));
    // The folder's file is written only while it is neither foreign nor already abandoned for the
    // fallback.
    if (!etranger_ && !ensecours_ && ecrire(piece))
        return;
    // The switch to the fallback is warned about once. Nothing is added for a foreign file,
    // because charger() has already warned.
    if (!ensecours_) {
        ensecours_ = true;
        if (!etranger_)
            avertissements_ << QStringLiteral("Les adresses des postes ne peuvent pas être "
                                              "écrites dans « %1 » : elles le sont dans « %2 ».")
                                   .arg(dossier_, secours_);
    }
    QDir().mkpath(QFileInfo(secours_).path());
    if (!ecrire(secours_))
        avertissements_ << QStringLiteral("Les adresses des postes ne peuvent pas être écrites "
                                          "dans « %1 ».")
                               .arg(secours_);
}

// Rewrites the whole table, with stations in sorted order, under the header that charger()
// requires. retenir() calls it with verrou_ held.
bool Carnet::ecrire(const QString& fichier)
{
    QByteArray texte = entete + "\n# poste\tadresse\tinterface\tvu\tip\n";
    QStringList stations = adresses_.keys();
    stations.sort();
    for (const QString& s : stations) {
        const allumage::Adresse& a = adresses_[s];
        texte += s.toUtf8() + '\t' + allumage::texte(a.mac).toLatin1() + '\t' +
                 a.interface.toUtf8() + '\t' + a.vu.toString(Qt::ISODate).toLatin1() + '\t' +
                 a.ip.toLatin1() + '\n';
    }
    // A new file renamed over the old one: a reader never sees half of it, and a link
    // planted under the name is replaced, not written through.
    const QString temporaire = fichier + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray nom = QFile::encodeName(temporaire);
    const int fd =
        ::open(nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    bool ok =
        ::write(fd, texte.constData(), size_t(texte.size())) == texte.size() && ::fsync(fd) == 0;
    // close() is attempted even after a failed write. A failed write, fsync() or close() removes
    // the temporary file and leaves the old file untouched.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(nom.constData(), QFile::encodeName(fichier).constData()) == 0)
        return true;
    ::unlink(nom.constData());
    return false;
}

QStringList Carnet::avertissements() const
{
    std::lock_guard g(verrou_);
    return avertissements_;
}

QString Carnet::chemin() const
{
    std::lock_guard g(verrou_);
    // Gives the file retenir() writes to: the fallback once the switch is made, or when the
    // folder's file is foreign.
    return ensecours_ || etranger_ ? secours_
                                   : QDir(dossier_).filePath(QString::fromLatin1(nomfichier));
}
