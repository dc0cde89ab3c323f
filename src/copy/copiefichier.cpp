#include "copiefichier.h"

#include "fd.h"
#include "invisibles.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace copie {
namespace {

constexpr qint64 tranche = 8 << 20; // one step of the kernel's copy, between two progress calls
constexpr qint64 tampon = 1 << 20;  // the buffer of the ordinary copy, when the kernel's is refused
const QByteArray prefixe = QByteArrayLiteral(".vitrane-");
const QByteArray suffixe = QByteArrayLiteral(".tmp");

// A random 64-bit number in base 36: 13 digits, zero-padded.
constexpr qsizetype chiffres = 13;

bool base36(const QByteArray& s, qsizetype minimum)
{
    if (s.size() < minimum || s.size() > chiffres)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

Erreur ecrireentier(int fd, const char* donnees, qint64 n)
{
    return ecriretout(fd, donnees, n) ? Erreur{} : Erreur::systeme(errno);
}

// Moves the data, by the kernel's own copy where it can (which also clones on
// filesystems that share blocks), by a bounded buffer otherwise. `fait` counts the bytes
// moved, however many the source turns out to hold.
Erreur transferer(int in, int out, qint64 total, const Conduite& conduite, qint64& fait)
{
    fait = 0;
    bool noyau = true;
    std::unique_ptr<char[]> buf;
    for (;;) {
        if (conduite.avance)
            conduite.avance(fait, total);
        if (conduite.arretee())
            return Erreur::de(Cause::Annulee);
        ssize_t n = -1;
        if (noyau) {
            n = ::copy_file_range(in, nullptr, out, nullptr, tranche, 0);
            if (n < 0) {
                const int e = errno;
                if (e == EINTR)
                    continue;
                if ((e == EXDEV || e == ENOSYS || e == EOPNOTSUPP || e == EINVAL) && fait == 0) {
                    noyau = false;
                    continue;
                }
                return Erreur::systeme(e);
            }
        } else {
            if (!buf)
                buf = std::make_unique_for_overwrite<char[]>(tampon);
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
        if (n == 0)
            break;
        // Start writing this step to storage now, so that the flush at the end has
        // little left to wait for.
        ::sync_file_range(out, fait, n, SYNC_FILE_RANGE_WRITE);
        fait += n;
    }
    return {};
}

// A leftover is a temporary file of ours that no live copy holds locked.
void nettoyer(int dirfd)
{
    const int dupfd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (dupfd < 0)
        return;
    DIR* d = ::fdopendir(dupfd);
    if (!d) {
        ::close(dupfd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        if (!temporaire(QByteArray(e->d_name)))
            continue;
        Fd f(::openat(dirfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (f.get() >= 0 && ::fstat(f.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::flock(f.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirfd, e->d_name, 0);
    }
    ::closedir(d);
}

// Creates the temporary file, locked before anyone can see it where the filesystem
// allows: an unnamed file, locked, then given its name.
Erreur creertemporaire(int dirfd, mode_t mode, Fd& out, QByteArray& nom)
{
    Fd anonyme(::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (anonyme.get() >= 0) {
        ::flock(anonyme.get(), LOCK_EX | LOCK_NB);
        const QByteArray lien = "/proc/self/fd/" + QByteArray::number(anonyme.get());
        for (int essai = 0; essai < 100; ++essai) {
            nom = nomtemporaire();
            if (::linkat(AT_FDCWD, lien.constData(), dirfd, nom.constData(), AT_SYMLINK_FOLLOW) ==
                0) {
                out.reset(anonyme.release());
                return {};
            }
            if (errno != EEXIST)
                break;
        }
    }
    for (int essai = 0;; ++essai) {
        nom = nomtemporaire();
        out.reset(::openat(dirfd, nom.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (out.get() >= 0)
            break;
        if (errno != EEXIST || essai > 100)
            return Erreur::systeme(errno);
    }
    // Held until the file is in place, so that no other copy takes it for a leftover.
    ::flock(out.get(), LOCK_EX | LOCK_NB);
    return {};
}

// Opens the source for reading only, refusing anything but a regular file.
Erreur ouvrir(const QString& source, Fd& fd, struct stat& st)
{
    const QByteArray nom = QFile::encodeName(source);
    fd.reset(::open(nom.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT)
            return Erreur::de(Cause::SourceIntrouvable);
        return Erreur::systeme(e);
    }
    if (::fstat(fd.get(), &st) != 0)
        return Erreur::systeme(errno);
    if (!S_ISREG(st.st_mode))
        return pasordinaire(st.st_mode);
    const int drapeaux = ::fcntl(fd.get(), F_GETFL);
    if (drapeaux >= 0)
        ::fcntl(fd.get(), F_SETFL, drapeaux & ~O_NONBLOCK);
    return {};
}

} // namespace

Erreur pasordinaire(mode_t mode)
{
    return Erreur::de(S_ISDIR(mode)    ? Cause::Dossier
                      : S_ISFIFO(mode) ? Cause::Tube
                      : S_ISSOCK(mode) ? Cause::Prise
                                       : Cause::Peripherique);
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
    if (Erreur e = ouvrir(chemin, fd, st))
        return e;
    if (source.fd >= 0)
        ::close(source.fd);
    source.fd = fd.release();
    source.taille = st.st_size;
    source.mode = st.st_mode;
    source.dev = st.st_dev;
    source.ino = st.st_ino;
    source.acces = st.st_atim;
    source.modification = st.st_mtim;
    return {};
}

Erreur verifiersource(const QString& source)
{
    // A name that no station could take, or that this program could not even read, is
    // refused before anything starts, rather than blamed on every line.
    const QString nom = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    if (std::any_of(nom.begin(), nom.end(), &invisibles::controle))
        return Erreur::de(Cause::NomSourceControle);
    Fd fd;
    struct stat st {};
    Erreur e = ouvrir(source, fd, st);
    if (e.cause == Cause::SourceIntrouvable && source.contains(QChar::ReplacementCharacter))
        return Erreur::de(Cause::NomSourceIllisible);
    return e;
}

bool ajour(const Source& source, qint64 taille, const struct timespec& date)
{
    return ajour(Empreinte{source.taille, source.modification}, taille, date);
}

bool dategardee(const struct timespec& source, time_t vue)
{
    return std::abs(qint64(vue) - qint64(source.tv_sec)) <= 2;
}

bool ajour(const Empreinte& source, qint64 taille, const struct timespec& date)
{
    if (taille != source.taille)
        return false;
    const qint64 ecart = std::abs(qint64(date.tv_sec) - qint64(source.date.tv_sec));
    // A destination that keeps whole seconds only, or FAT's even ones.
    if (date.tv_nsec == 0)
        return ecart == 0 || (ecart <= 2 && date.tv_sec % 2 == 0);
    // One that keeps fractions was given the source's own, to the microsecond at least:
    // a file written there in the same second is not taken for the copy.
    return ecart == 0 && date.tv_nsec / 1000 == source.date.tv_nsec / 1000;
}

bool memesoctets(int source, const std::function<qint64(char*, qint64, qint64)>& lire,
                 qint64 taille, qint64 pas, const std::function<bool()>& suite)
{
    // Large reads, as a copy makes; the first difference ends it.
    pas = std::min(taille, pas);
    std::unique_ptr<char[]> a, b;
    if (pas > 0) {
        a = std::make_unique_for_overwrite<char[]>(pas);
        b = std::make_unique_for_overwrite<char[]>(pas);
    }
    for (qint64 fait = 0; fait < taille;) {
        if (suite && !suite())
            return false;
        const qint64 n = std::min(pas, taille - fait);
        for (qint64 lu = 0; lu < n;) {
            const ssize_t r = ::pread(source, a.get() + lu, n - lu, fait + lu);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            lu += r;
        }
        for (qint64 lu = 0; lu < n;) {
            const qint64 r = lire(b.get() + lu, n - lu, fait + lu);
            if (r <= 0)
                return false;
            lu += r;
        }
        if (std::memcmp(a.get(), b.get(), size_t(n)) != 0)
            return false;
        fait += n;
    }
    return true;
}

namespace {

// Whether the regular file `dst`, named `nom` in `dirfd`, is already what a copy of `src`
// would leave there: its size and date, or, told to compare, its bytes.
bool dejala(const Source& src, int dirfd, const QByteArray& nom, const struct stat& dst,
            const Conduite& conduite)
{
    if (conduite.toujours || !S_ISREG(dst.st_mode))
        return false;
    if (!conduite.comparer)
        return ajour(src, dst.st_size, dst.st_mtim);
    if (dst.st_size != src.taille)
        return false;
    // The very file looked at, never a link planted since; what cannot be read is sent.
    Fd f(::openat(dirfd, nom.constData(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (f.get() < 0 || ::fstat(f.get(), &st) != 0 || st.st_ino != dst.st_ino ||
        st.st_dev != dst.st_dev)
        return false;
    const int fd = f.get();
    const bool memes = memesoctets(
        src.fd,
        [fd](char* ou, qint64 n, qint64 position) {
            ssize_t r;
            do
                r = ::pread(fd, ou, size_t(n), position);
            while (r < 0 && errno == EINTR);
            return qint64(r);
        },
        src.taille, tampon, [&conduite] { return !conduite.arretee(); });
    // A source that changed meanwhile is sent, and its copy says so.
    return memes && !sourcechangee(src, src.taille);
}

} // namespace

bool sourcechangee(const Source& source, qint64 lus)
{
    struct stat st {};
    if (::fstat(source.fd, &st) != 0)
        return true;
    return lus != source.taille || st.st_size != source.taille ||
           st.st_mtim.tv_sec != source.modification.tv_sec ||
           st.st_mtim.tv_nsec != source.modification.tv_nsec;
}

namespace {

// A mark that a person does not type by chance: four base-36 digits drawn from the
// random digits and from what follows them.
QByteArray controle(const QByteArray& aleatoire, const QByteArray& suite)
{
    quint64 h = 0xcbf29ce484222325ull;
    for (const QByteArray& partie : {QByteArrayLiteral("vitrane:"), aleatoire, suite})
        for (char c : partie) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ull;
        }
    return QByteArray::number(h % (36ull * 36 * 36 * 36), 36).rightJustified(4, '0');
}

// ".vitrane-" (without its dot where hidden names are refused), 13 random digits, 4
// digits of control, then `suite`.
// `aleatoire`, when given, the digits of another name of the same copy.
QByteArray nommarque(const QByteArray& suite, const QByteArray& controlee, bool cache,
                     QByteArray aleatoire = {})
{
    if (aleatoire.isEmpty())
        aleatoire = QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                        .rightJustified(chiffres, '0');
    return (cache ? prefixe : prefixe.mid(1)) + aleatoire + controle(aleatoire, controlee) + suite;
}

// Where the digits of a name of ours begin, hidden or not; -1 for any other name, told
// without a copy of it: every name of every folder walked comes here.
qsizetype debutmarque(const QByteArray& nom)
{
    const QByteArrayView p(prefixe);
    return nom.startsWith(p) ? p.size() : nom.startsWith(p.sliced(1)) ? p.size() - 1 : -1;
}

// What follows the digits of a name of that shape, hidden or not, whose control holds for
// `controlee` (by default, that same end); nothing when the name is not one.
std::optional<QByteArray> marque(const QByteArray& nom,
                                 const std::optional<QByteArray>& controlee = std::nullopt)
{
    const qsizetype debut = debutmarque(nom);
    const qsizetype longueur = debut + chiffres + 4;
    if (debut < 0 || nom.size() < longueur)
        return std::nullopt;
    const QByteArray aleatoire = nom.mid(debut, chiffres);
    if (!base36(aleatoire, chiffres) || !base36(nom.mid(debut + chiffres, 4), 4))
        return std::nullopt;
    const QByteArray suite = nom.mid(longueur);
    if (nom.mid(debut + chiffres, 4) != controle(aleatoire, controlee.value_or(suite)))
        return std::nullopt;
    return suite;
}

const QByteArray aside = QByteArrayLiteral(".ancien");

} // namespace

// Only names of exactly the shape written, whose control holds, since whatever matches is
// deleted: a user's ".guide.vitrane-installation" or ".vitrane-abc.tmp" is not ours.
bool temporaire(const QByteArray& nom)
{
    return marque(nom) == suffixe;
}

QByteArray nomtemporaire(bool cache)
{
    return nommarque(suffixe, suffixe, cache);
}

namespace {

// The random digits of a name of ours, hidden or not.
QByteArray chiffresde(const QByteArray& nom)
{
    return nom.mid(nom.startsWith(prefixe) ? prefixe.size() : prefixe.size() - 1, chiffres);
}

} // namespace

QByteArray nomancien(const QByteArray& nom, bool cache, const QByteArray& temporaire)
{
    const QByteArray aleatoire = temporaire.isEmpty() ? QByteArray() : chiffresde(temporaire);
    // The file's own name where it fits in one name; a long one is only vouched for by
    // the control, and is then recognised by a copy or a check of that same name.
    const QByteArray suite = aside + '.' + nom;
    if (prefixe.size() + chiffres + 4 + suite.size() <= 255)
        return nommarque(suite, suite, cache, aleatoire);
    return nommarque(aside, suite, cache, aleatoire);
}

QByteArray temporairejumeau(const QByteArray& ancien)
{
    return nommarque(suffixe, suffixe, ancien.startsWith(prefixe), chiffresde(ancien));
}

std::optional<QByteArray> ancien(const QByteArray& nom, const QByteArray& pour)
{
    if (debutmarque(nom) < 0)
        return std::nullopt;
    const std::optional<QByteArray> suite = marque(nom);
    if (suite && suite->startsWith(aside + '.'))
        return suite->mid(aside.size() + 1);
    if (!pour.isEmpty() && marque(nom, aside + '.' + pour) == aside)
        return pour;
    return std::nullopt;
}

void decouper(const QString& destination, QByteArray& dossier, QByteArray& nom)
{
    const QByteArray cible = QFile::encodeName(destination);
    const qsizetype barre = cible.lastIndexOf('/');
    dossier = barre < 0 ? QByteArray(".") : barre == 0 ? QByteArray("/") : cible.left(barre);
    nom = cible.mid(barre + 1);
}

Erreur verifierdossier(const QString& destination, const Conduite& conduite)
{
    QByteArray dossier, nom;
    decouper(destination, dossier, nom);
    Fd dir(::open(dossier.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return Erreur::systeme(errno);
    struct stat st {};
    const bool existe =
        !nom.isEmpty() && ::fstatat(dir.get(), nom.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existe && S_ISDIR(st.st_mode))
        return Erreur::systeme(EISDIR);
    // The chosen file already there as a copy would leave it: said once the folder is known
    // to take a file all the same. A link is never taken for it.
    const bool dejaajour = existe && S_ISREG(st.st_mode) && conduite.empreinte &&
                           ajour(*conduite.empreinte, st.st_size, st.st_mtim);
    // In a folder with the sticky bit (a shared one), another user's file cannot be
    // replaced, however open the folder is.
    struct stat d {};
    const uid_t moi = ::geteuid();
    if (existe && ::fstat(dir.get(), &d) == 0 && (d.st_mode & S_ISVTX) && moi != 0 &&
        st.st_uid != moi && d.st_uid != moi)
        return Erreur::systeme(EPERM);
    // A file without a name takes room nowhere and vanishes when closed: the exact test of
    // what a copy needs. Where the filesystem cannot make one, the rights and the mount say.
    Fd sonde(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (sonde.get() < 0) {
        const int e = errno;
        if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL)
            return Erreur::systeme(e);
        if (::faccessat(dir.get(), ".", W_OK, AT_EACCESS) != 0)
            return Erreur::systeme(errno);
    }
    struct statvfs fs {};
    if (::fstatvfs(dir.get(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            return Erreur::systeme(EROFS);
        const qint64 libre = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (fs.f_bavail == 0 || libre < conduite.place)
            return Erreur::systeme(ENOSPC);
    }
    if (dejaajour && conduite.ajour)
        conduite.ajour();
    return {};
}

Attente::~Attente()
{
    if (dir.get() >= 0 && !temporaire.isEmpty())
        ::unlinkat(dir.get(), temporaire.constData(), 0);
}

Erreur preparer(const Source& src, int dirfd, const QByteArray& nom, const Conduite& conduite,
                Attente& a)
{
    if (nom.isEmpty() || nom == "." || nom == "..")
        return Erreur::systeme(EISDIR);
    struct stat dst {};
    bool existe = false;
    if (::fstatat(dirfd, nom.constData(), &dst, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(dst.st_mode))
            return Erreur::systeme(EISDIR);
        if (dst.st_dev == src.dev && dst.st_ino == src.ino)
            return Erreur::de(Cause::Identique);
        existe = S_ISREG(dst.st_mode);
        if (dejala(src, dirfd, nom, dst, conduite)) {
            a.ajour = true;
            return {};
        }
    } else if (errno != ENOENT) {
        return Erreur::systeme(errno);
    }
    a.dir.reset(::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
    if (a.dir.get() < 0)
        return Erreur::systeme(errno);
    a.nom = nom;
    const mode_t mode = existe ? (dst.st_mode & 07777) : (src.mode & 0777);
    if (Erreur e = creertemporaire(a.dir.get(), existe ? 0600 : mode, a.out, a.temporaire))
        return e;
    if (existe) {
        // The replaced file keeps its owner and permissions, where this user may give them.
        [[maybe_unused]] const int proprietaire = ::fchown(a.out.get(), dst.st_uid, dst.st_gid);
        ::fchmod(a.out.get(), mode);
    }
    qint64 fait = 0;
    if (Erreur e = transferer(src.fd, a.out.get(), src.taille, conduite, fait))
        return e;
    if (sourcechangee(src, fait))
        return Erreur::de(Cause::SourceChangee);
    const struct timespec dates[2] = {src.acces, src.modification};
    ::futimens(a.out.get(), dates);
    return {};
}

Erreur nommer(Attente& a, const Conduite& conduite, bool ecrit)
{
    if (!ecrit && ::fsync(a.out.get()) != 0)
        return Erreur::systeme(errno);
    if (conduite.arretee())
        return Erreur::de(Cause::Annulee);
    if (::renameat(a.dir.get(), a.temporaire.constData(), a.dir.get(), a.nom.constData()) != 0)
        return Erreur::systeme(errno);
    a.temporaire.clear();
    return {};
}

void nettoyerrestes(int dirfd)
{
    nettoyer(dirfd);
}

Erreur copierfichier(const QString& source, const QString& destination, const Conduite& conduite)
{
    Source src;
    if (Erreur e = ouvrirsource(source, src))
        return e;

    QByteArray dossier, nom;
    decouper(destination, dossier, nom);
    if (nom.isEmpty() || nom == "." || nom == "..")
        return Erreur::systeme(EISDIR);

    // Links among the folders are followed; the name itself is never written through.
    Fd dir(::open(dossier.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return Erreur::systeme(errno);
    // What the destination is, before any turn is taken: a folder or the source itself
    // there is no copy at all.
    struct stat dst {};
    if (::fstatat(dir.get(), nom.constData(), &dst, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(dst.st_mode))
            return Erreur::systeme(EISDIR);
        if (dst.st_dev == src.dev && dst.st_ino == src.ino)
            return Erreur::de(Cause::Identique);
        // Already there as it is: nothing to send, no turn to wait for. A link is never
        // taken for the file. Its bytes are compared once a turn is taken: reading it back
        // costs as much as sending.
        if (!conduite.comparer && dejala(src, dir.get(), nom, dst, conduite)) {
            if (conduite.ajour)
                conduite.ajour();
            return {};
        }
    } else if (errno != ENOENT) {
        return Erreur::systeme(errno);
    }

    if (conduite.pret && !conduite.pret())
        return Erreur::de(Cause::Annulee);
    nettoyer(dir.get());

    Attente a;
    if (Erreur e = preparer(src, dir.get(), nom, conduite, a))
        return e;
    if (a.ajour) {
        if (conduite.ajour)
            conduite.ajour();
        return {};
    }
    if (Erreur e = nommer(a, conduite, false))
        return e;
    ::fsync(dir.get());
    // The data reached storage and took the name: whatever closing says, it is copied.
    return {};
}

} // namespace copie
