/*
 * Holds one POSIX descriptor for reads and writes at chosen offsets. ouvrir opens or creates a
 * file, follows only links the user owns, and refuses anything but a regular file. The ecrire
 * overloads and lire loop over partial transfers and EINTR. ecrit_ records whether anything was
 * written since opening, so that fermer syncs only then. A second ouvrir before fermer fails.
 */
#include "fichieraleatoire.h"

#include "copy/copiefichier.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FichierAleatoire::~FichierAleatoire()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Erreur FichierAleatoire::ouvrir(const QString& chemin, bool lectureseule)
{
    if (fd_ >= 0)
        return Erreur::de(Cause::FichierDejaOuvert);
    const QByteArray nom = QFile::encodeName(chemin);
    // Without blocking: a pipe of that name would otherwise hold the program for ever.
    const int drapeaux = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int acces = lectureseule ? O_RDONLY : O_RDWR | O_CREAT;
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link, which
    // leads into the walk below.
    int fd = ::open(nom.constData(), acces | drapeaux | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == ELOOP) {
        // A link in a folder others may write to can be planted there by anyone: it is
        // followed only when it is the user's own, every link of a chain, and never to
        // create what it names.
        QByteArray courant = nom;
        // The chain is walked one lstat per link: an absolute target replaces the path, and a
        // relative one is joined to the link's own folder, so "/d/a" pointing to "b" gives "/d/b".
        for (int sauts = 0;; ++sauts) {
            struct stat lien {};
            if (::lstat(courant.constData(), &lien) != 0)
                return errno == ENOENT ? Erreur::de(Cause::LienPendant) : Erreur::systeme(errno);
            if (!S_ISLNK(lien.st_mode))
                break;
            if (lien.st_uid != ::geteuid())
                return Erreur::de(Cause::LienEtranger);
            // Gives up after 40 links with ELOOP.
            if (sauts >= 40)
                return Erreur::systeme(ELOOP);
            char cible[4096];
            // At most 4095 bytes are read; n gives the length, so no terminator is needed.
            const ssize_t n = ::readlink(courant.constData(), cible, sizeof cible - 1);
            if (n < 0)
                return Erreur::systeme(errno);
            const QByteArray vers(cible, n);
            const qsizetype barre = courant.lastIndexOf('/');
            courant = vers.startsWith('/') || barre < 0 ? vers : courant.left(barre + 1) + vers;
        }
        // The resolved path is opened without O_CREAT and still with O_NOFOLLOW, so a link put
        // there after the walk makes this open fail.
        fd = ::open(courant.constData(), (acces & ~O_CREAT) | drapeaux | O_NOFOLLOW);
    }
    if (fd < 0)
        return Erreur::systeme(errno);
    struct stat st {};
    Erreur e;
    if (::fstat(fd, &st) != 0)
        e = Erreur::systeme(errno);
    else if (S_ISDIR(st.st_mode))
        e = Erreur::systeme(EISDIR);
    else if (!S_ISREG(st.st_mode))
        e = copie::pasordinaire(st.st_mode);
    if (e) {
        ::close(fd);
        return e;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    ecrit_ = false;
    return {};
}

Erreur FichierAleatoire::longueur(qint64& taille) const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return Erreur::systeme(errno);
    taille = st.st_size;
    return {};
}

static Erreur ecrituretotale(int fd, const QByteArray& octets, qint64 position)
{
    qint64 fait = 0;
    while (fait < octets.size()) {
        // A negative position writes at the current offset; otherwise pwrite writes at position +
        // fait and leaves the offset where it was.
        const ssize_t n =
            position < 0
                ? ::write(fd, octets.constData() + fait, octets.size() - fait)
                : ::pwrite(fd, octets.constData() + fait, octets.size() - fait, position + fait);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Erreur::systeme(errno);
        }
        fait += n;
    }
    return {};
}

Erreur FichierAleatoire::ecrire(const QByteArray& octets)
{
    ecrit_ = true;
    return ecrituretotale(fd_, octets, -1);
}

Erreur FichierAleatoire::ecrire(qint64 position, const QByteArray& octets)
{
    ecrit_ = true;
    return ecrituretotale(fd_, octets, position);
}

Erreur FichierAleatoire::lire(qint64 position, qint64 taille, QByteArray& octets)
{
    octets.resize(taille);
    qint64 lu = 0;
    while (lu < taille) {
        const ssize_t n = ::pread(fd_, octets.data() + lu, taille - lu, position + lu);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            octets.clear();
            return Erreur::systeme(errno);
        }
        // End of file: the result is shorter, not an error, and octets is cut to what was read.
        if (n == 0)
            break;
        lu += n;
    }
    octets.resize(lu);
    return {};
}

Erreur FichierAleatoire::fermer()
{
    if (fd_ < 0)
        return {};
    Erreur e;
    // An EINVAL from fsync is not counted as a failure.
    if (ecrit_ && ::fsync(fd_) != 0 && errno != EINVAL)
        e = Erreur::systeme(errno);
    // The first error is kept, and EINTR from close is ignored; fd_ is reset in every case, so the
    // descriptor is not closed twice.
    if (::close(fd_) != 0 && !e && errno != EINTR)
        e = Erreur::systeme(errno);
    fd_ = -1;
    return e;
}
