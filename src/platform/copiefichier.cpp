/*
 * Copies one regular file onto a local path through a temporary file created beside the
 * destination and renamed over it at the end. The source is opened and checked by ouvrirsource,
 * the bytes move in transferer (kernel copy first, a buffer otherwise) with the Suivi callback
 * consulted before each step, and the temporary file is synced, given the source's dates, then
 * renamed. Each temporary file is flock-ed while it is written, so nettoyer, run before each copy,
 * removes only leftovers that no running copy holds. Fd owns one descriptor and closes it on scope
 * exit, including on every early error return.
 */
#include "copiefichier.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copie {
namespace {

// 8 MiB per copy_file_range call, so the progress callback and its cancellation are checked at
// least every 8 MiB.
constexpr qint64 tranche = 8 << 20; // one step of the kernel's copy, between two progress calls
constexpr qint64 tampon = 1 << 20;  // the buffer of the ordinary copy, when the kernel's is refused

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes explicitly so that the caller can see the result of close(); the descriptor is then
    // forgotten and the destructor does nothing more.
    int fermer()
    {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

Erreur pasordinaire(const struct stat& st)
{
    const QString quoi = S_ISDIR(st.st_mode)    ? QStringLiteral("c'est un dossier")
                         : S_ISFIFO(st.st_mode) ? QStringLiteral("c'est un tube")
                         : S_ISSOCK(st.st_mode) ? QStringLiteral("c'est une prise réseau")
                                                : QStringLiteral("c'est un périphérique");
    return Erreur::autre(errpasfichier,
                         QStringLiteral("Ce n'est pas un fichier ordinaire (%1)").arg(quoi),
                         QStringLiteral("pas un fichier ordinaire (%1)").arg(quoi));
}

// Opens the source for reading only, refusing anything but a regular file.
Erreur ouvrirsource(const QString& source, Fd& fd, struct stat& st)
{
    const QByteArray nom = QFile::encodeName(source);
    // O_NONBLOCK keeps open() from waiting on a FIFO with no writer or on a device; it is cleared
    // below once the file is known to be regular, so reads then behave normally.
    fd.reset(::open(nom.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT)
            return Erreur::autre(errintrouvable, QStringLiteral("Fichier introuvable"),
                                 QStringLiteral("fichier d'origine introuvable"));
        return Erreur::systeme(e);
    }
    if (::fstat(fd.get(), &st) != 0)
        return Erreur::systeme(errno);
    if (!S_ISREG(st.st_mode))
        return pasordinaire(st);
    const int drapeaux = ::fcntl(fd.get(), F_GETFL);
    if (drapeaux >= 0)
        ::fcntl(fd.get(), F_SETFL, drapeaux & ~O_NONBLOCK);
    return {};
}

Erreur ecrireentier(int fd, const char* donnees, qint64 n)
{
    while (n > 0) {
        // write() may write less than asked; the loop advances past what was written until all n
        // bytes are out, retrying on EINTR.
        const ssize_t w = ::write(fd, donnees, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return Erreur::systeme(errno);
        }
        donnees += w;
        n -= w;
    }
    return {};
}

// Moves the data, by the kernel's own copy where it can (which also clones on
// filesystems that share blocks), by a bounded buffer otherwise.
Erreur transferer(int in, int out, qint64 total, const Suivi& suivi)
{
    qint64 fait = 0;
    bool noyau = true;
    std::unique_ptr<char[]> buf;
    for (;;) {
        // Called before every step, so the first call is (0, total); a false return stops the copy
        // with the cancellation error.
        if (suivi && !suivi(fait, total))
            return annulee();
        ssize_t n = -1;
        if (noyau) {
            n = ::copy_file_range(in, nullptr, out, nullptr, tranche, 0);
            if (n < 0) {
                const int e = errno;
                if (e == EINTR)
                    continue;
                // The kernel copy is given up only while nothing has been copied yet (across
                // filesystems, unsupported, refused); after that, any error is returned as it is.
                if ((e == EXDEV || e == ENOSYS || e == EOPNOTSUPP || e == EINVAL) && fait == 0) {
                    noyau = false;
                    continue;
                }
                return Erreur::systeme(e);
            }
        } else {
            if (!buf)
                buf = std::make_unique<char[]>(tampon);
            n = ::read(in, buf.get(), tampon);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Erreur::systeme(errno);
            }
            if (n > 0)
                if (Erreur e = ecrireentier(out, buf.get(), n))
                    return e;
        }
        // End of the source reached: the loop stops on end of file rather than at `total`, so
        // bytes added to the source while copying are copied too.
        if (n == 0)
            break;
        // Start writing this step to storage now, so that the flush at the end has
        // little left to wait for.
        ::sync_file_range(out, fait, n, SYNC_FILE_RANGE_WRITE);
        fait += n;
    }
    return {};
}

// A leftover temporary file is one that no live copy holds locked.
void nettoyer(int dirfd, const QByteArray& prefixe)
{
    // fdopendir takes ownership of the descriptor it is given and closedir closes it, so a
    // duplicate is handed over and dirfd stays open for the caller.
    const int dupfd = ::dup(dirfd);
    if (dupfd < 0)
        return;
    DIR* d = ::fdopendir(dupfd);
    if (!d) {
        ::close(dupfd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        if (!QByteArray(e->d_name).startsWith(prefixe))
            continue;
        Fd f(::openat(dirfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        // LOCK_NB only succeeds if no live copy holds the lock; a file that cannot be opened or
        // locked is left in place.
        if (f.get() >= 0 && ::flock(f.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirfd, e->d_name, 0);
    }
    ::closedir(d);
}

} // namespace

Erreur annulee()
{
    return Erreur::autre(errannulee, QStringLiteral("Interruption par l'utilisateur"),
                         QStringLiteral("non copié (copie annulée)"));
}

Source::~Source()
{
    if (fd >= 0)
        ::close(fd);
}

Erreur ouvrirsource(const QString& chemin, Source& source)
{
    Fd fd;
    struct stat st {};
    if (Erreur e = ouvrirsource(chemin, fd, st))
        return e;
    if (source.fd >= 0)
        ::close(source.fd);
    // A duplicate is kept so the local Fd can close its own descriptor on return; any descriptor
    // the Source already held is closed first.
    source.fd = ::dup(fd.get());
    if (source.fd < 0)
        return Erreur::systeme(errno);
    source.taille = st.st_size;
    source.acces = st.st_atim;
    source.modification = st.st_mtim;
    return {};
}

QString prefixetemporaire(const QString& nom)
{
    // For "a.txt" this gives ".a.txt.vitrane-": a hidden name that nettoyer matches by prefix.
    return QStringLiteral(".") + nom + QStringLiteral(".vitrane-");
}

Erreur verifiersource(const QString& source)
{
    Fd fd;
    struct stat st {};
    return ouvrirsource(source, fd, st);
}

Erreur copierfichier(const QString& source, const QString& destination, const Suivi& suivi)
{
    Fd in;
    struct stat src {};
    if (Erreur e = ouvrirsource(source, in, src))
        return e;

    // A link at the destination is followed: the file it names is the one replaced.
    QString cible = destination;
    struct stat dst {};
    const QByteArray nomdest = QFile::encodeName(destination);
    bool existe = false;
    // lstat first to see a link; if realpath fails, cible stays the link's own path. A dangling
    // link counts as no existing destination, since stat fails.
    if (::lstat(nomdest.constData(), &dst) == 0) {
        if (S_ISLNK(dst.st_mode)) {
            char reel[PATH_MAX];
            if (::realpath(nomdest.constData(), reel))
                cible = QFile::decodeName(reel);
            existe = ::stat(nomdest.constData(), &dst) == 0;
        } else {
            existe = true;
        }
    }
    if (existe) {
        if (S_ISDIR(dst.st_mode))
            return Erreur::systeme(EISDIR);
        // Same device and inode means the destination is the source, perhaps by another path or a
        // link; copying would have the rename replace the source itself.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
            return Erreur::autre(erridentique,
                                 QStringLiteral("Destination identique au fichier d'origine"),
                                 QStringLiteral("destination identique au fichier d'origine"));
    }

    // "/f" gives folder "/" and name "f"; "f" gives "." and "f"; a path ending in "/" leaves the
    // name empty and is refused as a folder.
    const qsizetype barre = cible.lastIndexOf(QLatin1Char('/'));
    const QString dossier = barre < 0    ? QStringLiteral(".")
                            : barre == 0 ? QStringLiteral("/")
                                         : cible.left(barre);
    const QString nom = cible.mid(barre + 1);
    if (nom.isEmpty())
        return Erreur::systeme(EISDIR);

    Fd dir(::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return Erreur::systeme(errno);

    const QByteArray prefixe = QFile::encodeName(prefixetemporaire(nom));
    nettoyer(dir.get(), prefixe);

    QByteArray temporaire;
    Fd out;
    // A replaced file keeps all its mode bits, set-id and sticky included; a new one takes only
    // the source's permission bits, which open() further reduces by the umask.
    const mode_t mode = existe ? (dst.st_mode & 07777) : (src.st_mode & 0777);
    for (int essai = 0; out.get() < 0; ++essai) {
        // A random 64-bit number in base 36 after the prefix; O_EXCL makes a name taken by another
        // file fail with EEXIST, which is retried about a hundred times.
        temporaire = prefixe + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        out.reset(::openat(dir.get(), temporaire.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (out.get() < 0 && (errno != EEXIST || essai > 100))
            return Erreur::systeme(errno);
    }
    // Held until the file is in place, so that no other copy takes it for a leftover.
    ::flock(out.get(), LOCK_EX | LOCK_NB);

    // Every failure after the temporary file exists goes through here, so it is removed and the
    // old destination stays untouched.
    auto echec = [&](Erreur e) {
        ::unlinkat(dir.get(), temporaire.constData(), 0);
        return e;
    };
    if (existe) {
        // The replaced file keeps its owner and permissions, where this user may give them.
        [[maybe_unused]] const int proprietaire = ::fchown(out.get(), dst.st_uid, dst.st_gid);
        ::fchmod(out.get(), mode);
    }
    if (Erreur e = transferer(in.get(), out.get(), src.st_size, suivi))
        return echec(e);
    if (::fsync(out.get()) != 0)
        return echec(Erreur::systeme(errno));
    const struct timespec dates[2] = {src.st_atim, src.st_mtim};
    ::futimens(out.get(), dates);
    // One last progress call at 100 %, which can still cancel before the destination is replaced.
    if (suivi && !suivi(src.st_size, src.st_size))
        return echec(annulee());
    // rename within one folder replaces the destination in a single step; the folder is then
    // synced so the new entry reaches storage too.
    if (::renameat(dir.get(), temporaire.constData(), dir.get(),
                   QFile::encodeName(nom).constData()) != 0)
        return echec(Erreur::systeme(errno));
    ::fsync(dir.get());
    if (out.fermer() != 0 && errno != EINTR)
        return Erreur::systeme(errno);
    return {};
}

} // namespace copie
