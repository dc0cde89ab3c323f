#include "copiedossier.h"

#include "copiefichier.h"
#include "destination.h"
#include "fd.h"
#include "invisibles.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace copie {
namespace {

// A folder's entries, read as they come: one open folder a level, whatever it holds.
class Entrees {
public:
    explicit Entrees(int dirfd)
    {
        const int copie = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
        if (copie >= 0 && !(d_ = ::fdopendir(copie)))
            ::close(copie);
        else if (d_)
            ::rewinddir(d_);
    }
    ~Entrees()
    {
        if (d_)
            ::closedir(d_);
    }
    Entrees(const Entrees&) = delete;
    Entrees& operator=(const Entrees&) = delete;
    bool ouvert() const { return d_ != nullptr; }
    // The next name, "." and ".." left out; empty at the end.
    QByteArray suivante()
    {
        while (const dirent* e = ::readdir(d_)) {
            const QByteArray nom(e->d_name);
            if (nom != "." && nom != "..")
                return nom;
        }
        return {};
    }

private:
    DIR* d_ = nullptr;
};

int ouvrirsous(int parent, const QByteArray& nom)
{
    return ::openat(parent, nom.constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Printable ASCII: a name that reads back as it is written, with no control character
// and only A-Z to fold. Most names are, and need no conversion.
bool imprimable(const QByteArray& nom)
{
    return std::all_of(nom.begin(), nom.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// A name a copy does not take: one no station would hold, or one this program cannot
// write back as it reads it.
Erreur nomrefuse(const QByteArray& nom)
{
    if (imprimable(nom))
        return {};
    const QString texte = QFile::decodeName(nom);
    if (std::any_of(texte.begin(), texte.end(), &invisibles::controle))
        return Erreur::de(Cause::NomSourceControle);
    if (QFile::encodeName(texte) != nom)
        return Erreur::de(Cause::NomSourceIllisible);
    return {};
}

// The copy's own temporary files, found in a folder that was itself a destination, are
// no content of it.
bool interne(const QByteArray& nom)
{
    return temporaire(nom) || ancien(nom).has_value();
}

// False when stopped before the end. `retenir`: of the folder's own entries, those counted.
bool compter(int dirfd, Mesure& m, const std::stop_token& arret = {}, const Retenir& retenir = {})
{
    Entrees entrees(dirfd);
    if (!entrees.ouvert())
        return true;
    for (QByteArray nom = entrees.suivante(); !nom.isEmpty(); nom = entrees.suivante()) {
        if (arret.stop_requested())
            return false;
        struct stat st {};
        if (interne(nom) || (retenir && !retenir(nom)) ||
            ::fstatat(dirfd, nom.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            ++m.fichiers;
            m.octets += st.st_size;
        } else if (S_ISDIR(st.st_mode)) {
            Fd sous(ouvrirsous(dirfd, nom));
            if (sous.get() >= 0 && !compter(sous.get(), m, arret))
                return false;
        }
    }
    return true;
}

// The folder `nom` in `parent`, made if missing; a link there is not gone through.
Erreur ouvrircible(int parent, const QByteArray& nom, mode_t mode, Fd& fd)
{
    if (::mkdirat(parent, nom.constData(), (mode & 0777) | S_IRWXU) != 0 && errno != EEXIST)
        return Erreur::systeme(errno);
    fd.reset(ouvrirsous(parent, nom));
    if (fd.get() >= 0)
        return {};
    const int e = errno;
    struct stat st {};
    if (::fstatat(parent, nom.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            return Erreur::de(Cause::LienNonSuivi);
        if (!S_ISDIR(st.st_mode))
            return Erreur::de(Cause::EstUnFichier);
    }
    return Erreur::systeme(e);
}

// The names of one folder as a station that folds case sees them (folded, in UTF-8), and
// as they are. Ordered, not hashed: Qt's seeded hash costs more per name than a few
// comparisons of short names.
using Vus = std::map<QByteArray, QByteArray>;

QString plier(const QByteArray& nom)
{
    return QFile::decodeName(nom).toCaseFolded();
}

// Another entry of `dossier` that a station folding case takes for `nom`, one a copy
// writes (a file or a folder); empty if none.
QString autrenom(int dossier, const QByteArray& nom)
{
    Entrees entrees(dossier);
    if (!entrees.ouvert())
        return {};
    const QString cle = plier(nom);
    for (QByteArray n = entrees.suivante(); !n.isEmpty(); n = entrees.suivante()) {
        struct stat st {};
        if (n != nom && !interne(n) && plier(n) == cle &&
            ::fstatat(dossier, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            return QFile::decodeName(n);
    }
    return {};
}

QString chemin(const QString& dossier, const QByteArray& nom)
{
    const QString n = QFile::decodeName(nom);
    return dossier.isEmpty() ? n : dossier + QLatin1Char('/') + n;
}

class Parcours {
public:
    Parcours(Cible& cible, const Conduite& conduite, ResultatDossier& r, qint64 total,
             const timespec& depart, const Retenir& retenir = {})
        : cible_(cible), conduite_(conduite), depart_(depart), r_(r), total_(total),
          retenir_(retenir)
    {
        fichier_.arret = conduite.arret;
        fichier_.remis = conduite.remis;
        fichier_.sansdate = conduite.sansdate;
        fichier_.toujours = conduite.toujours;
        fichier_.comparer = conduite.comparer;
        if (conduite.avance)
            fichier_.avance = [this](qint64 fait, qint64) {
                conduite_.avance(base_ + fait, total_);
            };
    }

    Erreur premiere() const { return premiere_; }
    bool arrete() const { return arrete_ || conduite_.arretee(); }

    void echec(const QString& c, const Erreur& e, bool dossier = false)
    {
        r_.echecs.append({c, e, dossier});
        if (!premiere_)
            premiere_ = e;
    }

    // Every entry of `src` into the target's current folder; false once stopped.
    bool dossier(int src, const QString& ici)
    {
        Entrees entrees(src);
        if (!entrees.ouvert()) {
            echec(ici, Erreur::systeme(errno), true);
            return true;
        }
        Vus vus;
        // Of the folder itself, only the entries taken; all of its sub-folders'.
        const Retenir& retenir = ici.isEmpty() ? retenir_ : Retenir{};
        for (QByteArray nom = entrees.suivante(); !nom.isEmpty(); nom = entrees.suivante())
            if (retenir && !retenir(nom))
                continue;
            else if (!element(src, nom, chemin(ici, nom), &vus)) {
                // Stopped: what this folder still holds is named, a sub-folder as a whole,
                // so that the next round copies that and nothing already copied.
                for (nom = entrees.suivante(); !nom.isEmpty(); nom = entrees.suivante())
                    if (!retenir || retenir(nom))
                        restant(src, nom, chemin(ici, nom));
                return false;
            }
        return true;
    }

    // An entry the walk, stopped, will not reach: a failure for the same reason.
    void restant(int src, const QByteArray& nom, const QString& c)
    {
        struct stat st {};
        if (interne(nom) || ::fstatat(src, nom.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
            echec(c, raisonarret(), S_ISDIR(st.st_mode));
    }

    // Why the walk stopped: the failure that ended it, or the user's stop.
    Erreur raisonarret() const { return arret_ ? arret_ : Erreur::de(Cause::Annulee); }

    // One entry of the folder `src`, copied into the target's current folder; false once
    // stopped. `vus`: the names of that folder already copied, for a target that folds case.
    bool element(int src, const QByteArray& nom, const QString& c, Vus* vus = nullptr)
    {
        if (arrete()) {
            struct stat st {};
            if (!interne(nom) && ::fstatat(src, nom.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
                echec(c, raisonarret(), S_ISDIR(st.st_mode));
            return false;
        }
        struct stat st {};
        if (interne(nom))
            return true;
        if (::fstatat(src, nom.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            echec(c, source(errno));
            return true;
        }
        if (S_ISLNK(st.st_mode) || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
            // Made since the copy began: perhaps one of the files counted, changed kind.
            if (apres(st.st_ctim))
                suspects_.push_back(r_.ecartes.size());
            r_.ecartes.append({c, S_ISLNK(st.st_mode) ? Erreur::de(Cause::LienNonSuivi)
                                                      : pasordinaire(st.st_mode)});
            return true;
        }
        if (S_ISREG(st.st_mode))
            ++reguliers_;
        if (Erreur e = nomrefuse(nom)) {
            echec(c, e, S_ISDIR(st.st_mode));
            return true;
        }
        // Two names the station takes for one: the first is copied, the second would
        // replace it (or be mixed into it, for a folder).
        if (vus && cible_.plie()) {
            // Printable ASCII, most names, folds without Unicode's tables.
            const QByteArray cle =
                imprimable(nom) ? nom.toLower() : QFile::decodeName(nom).toCaseFolded().toUtf8();
            if (const auto [it, nouveau] = vus->try_emplace(cle, nom); !nouveau) {
                echec(c, Erreur::de(Cause::MemeNomStation, QFile::decodeName(it->second)),
                      S_ISDIR(st.st_mode));
                return true;
            }
        }
        if (S_ISDIR(st.st_mode))
            return sousdossier(src, nom, c, st);
        return fichier(src, nom, c, st);
    }

    // Once the whole walk is done: the files counted that it did not meet as files, where
    // as many things it set aside were made since the copy began, changed kind under it
    // (a pipe put in a file's place). They are failures, not things that never copy: the
    // folder copied is not the one counted.
    void rapprocher(int comptes)
    {
        qsizetype manquants = comptes - reguliers_;
        std::vector<qsizetype> changes;
        for (const qsizetype i : suspects_)
            if (manquants-- > 0)
                changes.push_back(i);
        for (const qsizetype i : changes)
            echec(r_.ecartes[i].chemin, Erreur::de(Cause::SourceChangee));
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            r_.ecartes.removeAt(*it);
    }

    // A failure that ends the walk: the stop, or a station that no longer answers (every
    // file after would wait out a time-out of its own).
    bool fatal(const Erreur& e)
    {
        if (!arrete_ && (e.cause == Cause::Annulee || e.injoignable())) {
            arrete_ = true;
            arret_ = e;
        }
        return arrete_;
    }

private:
    bool sousdossier(int src, const QByteArray& nom, const QString& c, const struct stat& st)
    {
        // The copy itself, when the line leads back inside the folder copied.
        if (cible_.dedans(st))
            return true;
        Fd sous(ouvrirsous(src, nom));
        if (sous.get() < 0) {
            echec(c, source(errno), true);
            return true;
        }
        if (Erreur e = cible_.entrer(nom, st.st_mode)) {
            echec(c, e, true);
            return !fatal(e);
        }
        const bool suite = dossier(sous.get(), c);
        cible_.sortir();
        return suite;
    }

    bool fichier(int src, const QByteArray& nom, const QString& c, const struct stat& st)
    {
        // Already there as it is: nothing to read.
        if (cible_.dejala(nom, st)) {
            fin(c, st.st_size, {}, true);
            base_ += st.st_size;
            if (fichier_.avance)
                fichier_.avance(0, 0);
            return !arrete_;
        }
        // Read through the entry opened here, never through its name again: what is
        // copied is what was looked at, inside the folder.
        Fd in(::openat(src, nom.constData(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        const qint64 taille = st.st_size;
        if (in.get() < 0)
            fin(c, taille, errno == ELOOP ? Erreur::de(Cause::LienNonSuivi) : source(errno), false);
        else
            cible_.copier(in.get(), nom, fichier_, [this, c, taille](const Erreur& e, bool ajour) {
                fin(c, taille, e, ajour);
            });
        base_ += taille;
        return !arrete_;
    }

    // One file's end, whenever the target tells it.
    void fin(const QString& c, qint64 taille, const Erreur& e, bool ajour)
    {
        if (e) {
            echec(c, e);
            fatal(e);
        } else {
            ++r_.copies;
            r_.ajour += ajour;
            r_.octets += ajour ? 0 : taille;
        }
        if (conduite_.fichiers)
            conduite_.fichiers(++faits_, r_.fichiers);
    }

    // A failure of the source's own: a name gone since the folder was read is the file to
    // copy that vanished, not the station's folder.
    static Erreur source(int e)
    {
        return e == ENOENT ? Erreur::de(Cause::SourceIntrouvable) : Erreur::systeme(e);
    }

    bool apres(const timespec& t) const
    {
        return t.tv_sec > depart_.tv_sec ||
               (t.tv_sec == depart_.tv_sec && t.tv_nsec >= depart_.tv_nsec);
    }

    Cible& cible_;
    const Conduite& conduite_;
    Conduite fichier_;
    // When the copy began, as the filesystems date what they make.
    timespec depart_{};
    int reguliers_ = 0;               // the regular files met
    std::vector<qsizetype> suspects_; // set aside, made since the copy began
    ResultatDossier& r_;
    const qint64 total_;
    const Retenir retenir_; // of the folder copied, the entries taken
    qint64 base_ = 0;
    int faits_ = 0;
    bool arrete_ = false;
    Erreur arret_;
    Erreur premiere_;
};

// Goes, on both sides, into the folders that lead to `relatif`, and gives its last name
// and how many folders the target went into.
Erreur ouvrirchemin(int src, Cible* cible, const QString& relatif, Fd& s, QByteArray& nom,
                    int& entres)
{
    const QList<QByteArray> noms = QFile::encodeName(relatif).split('/');
    s.reset(::fcntl(src, F_DUPFD_CLOEXEC, 0));
    entres = 0;
    for (qsizetype i = 0; i + 1 < noms.size(); ++i) {
        struct stat st {};
        Fd sous(ouvrirsous(s.get(), noms[i]));
        if (sous.get() < 0 || ::fstat(sous.get(), &st) != 0)
            return errno == ENOENT ? Erreur::de(Cause::SourceIntrouvable) : Erreur::systeme(errno);
        if (cible) {
            if (Erreur e = cible->entrer(noms[i], st.st_mode))
                return e;
            ++entres;
        }
        s.reset(::fcntl(sous.get(), F_DUPFD_CLOEXEC, 0));
    }
    nom = noms.value(noms.size() - 1);
    return {};
}

// The descriptors that the files waiting for their flush may hold, all local copies
// together: half of what the limit of open files left free when the first copy began,
// the rest for the walks, the network copiers and everything else the program opens.
class Budget {
public:
    static Budget& global()
    {
        static Budget b;
        return b;
    }
    // Takes `n` descriptors if that many are left.
    bool prendre(long n)
    {
        long libres = libres_.load();
        while (libres >= n)
            if (libres_.compare_exchange_weak(libres, libres - n))
                return true;
        return false;
    }
    void rendre(long n) { libres_ += n; }

private:
    Budget()
    {
        rlimit l{};
        long limite = 1024;
        if (::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur != RLIM_INFINITY)
            limite = static_cast<long>(std::min<rlim_t>(l.rlim_cur, 1 << 20));
        long ouverts = 0;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (::readdir(d))
                ++ouverts;
            ::closedir(d);
        }
        libres_ = std::max(0L, (limite - ouverts) / 2);
    }
    std::atomic<long> libres_{0};
};

// A folder of this system, entered by descriptors: no name is looked up twice, and no
// link is gone through below the line's own folder. Files wait, written, until a batch of
// them is flushed at once: a flush of one commits the others' writes with it, where one
// each would wait for the disk a file at a time. Each is still flushed before it takes
// its name.
class CibleLocale : public Cible {
public:
    CibleLocale(int parent, const struct stat& source) : source_(source)
    {
        pile_.emplace_back(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
        plis_.push_back(plielacasse(pile_.back().get()));
    }
    ~CibleLocale() override { achever(); }
    Erreur entrer(const QByteArray& nom, mode_t mode) override
    {
        Fd fd;
        if (Erreur e = ouvrircible(pile_.back().get(), nom, mode, fd))
            return e;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return Erreur::systeme(errno);
        if (pile_.size() == 1) {
            if (st.st_dev == source_.st_dev && st.st_ino == source_.st_ino)
                return Erreur::de(Cause::Identique);
            racine_ = st;
        }
        // Leftovers of killed copies, once a folder rather than once a file.
        nettoyerrestes(fd.get());
        plis_.push_back(plielacasse(fd.get()));
        pile_.push_back(std::move(fd));
        return {};
    }
    void sortir() override
    {
        pile_.pop_back();
        plis_.pop_back();
    }
    bool plie() const override { return plis_.back(); }
    void copier(int source, const QByteArray& nom, const Conduite& conduite, Fin fin) override
    {
        Source src;
        Erreur e = ouvrirsource(QStringLiteral("/proc/self/fd/%1").arg(source), src);
        Attente a;
        if (!e)
            e = preparer(src, pile_.back().get(), nom, conduite, a);
        if (e || a.ajour) {
            fin(e, a.ajour);
            return;
        }
        octets_ += src.taille;
        lot_.push_back({std::move(a), std::move(fin)});
        // A file waiting holds its own descriptor and its folder's: the batch goes once
        // the program's share for waiting files is spent.
        const bool garde = Budget::global().prendre(parfichier);
        if (garde)
            pris_ += parfichier;
        if (lot_.size() >= lotmax || octets_ >= octetsmax || !garde)
            achever();
    }
    void achever() override
    {
        if (lot_.empty())
            return;
        // One flush of the filesystem for the whole batch; where it reports a failure,
        // each file's own flush says which.
        const bool ecrit = ::syncfs(lot_.front().attente.out.get()) == 0;
        // Files whose data is all written are named even once the stop is asked: they
        // were done before it, as they would be one file at a time.
        std::vector<Fd> dossiers;
        std::vector<Erreur> erreurs;
        for (EnAttente& f : lot_) {
            erreurs.push_back(nommer(f.attente, {}, ecrit));
            if (!erreurs.back() && std::none_of(dossiers.begin(), dossiers.end(), [&](const Fd& d) {
                    return memedossier(d.get(), f.attente.dir.get());
                }))
                dossiers.emplace_back(::fcntl(f.attente.dir.get(), F_DUPFD_CLOEXEC, 0));
        }
        // The names reach storage before any file is told copied.
        for (const Fd& d : dossiers)
            ::fsync(d.get());
        for (size_t i = 0; i < lot_.size(); ++i)
            lot_[i].fin(erreurs[i], false);
        lot_.clear();
        octets_ = 0;
        Budget::global().rendre(std::exchange(pris_, 0));
    }
    bool dedans(const struct stat& st) const override
    {
        return racine_ && st.st_dev == racine_->st_dev && st.st_ino == racine_->st_ino;
    }

private:
    // Few enough that ten stations at once keep their files open well within the limit.
    static constexpr size_t lotmax = 128;
    static constexpr qint64 octetsmax = 64 << 20;
    static constexpr long parfichier = 2;
    struct EnAttente {
        Attente attente;
        Fin fin;
    };
    static bool memedossier(int a, int b)
    {
        struct stat x {
        }, y{};
        return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev &&
               x.st_ino == y.st_ino;
    }
    std::vector<Fd> pile_;
    std::vector<bool> plis_; // each folder of the stack folds case
    const struct stat source_;
    std::optional<struct stat> racine_;
    std::vector<EnAttente> lot_;
    qint64 octets_ = 0;
    long pris_ = 0; // descriptors of the budget that the batch holds
};

// Whether the folder open as `dossier`, or one of the folders above it, is `source`.
// Each is reached through "..", as the system sees it: another spelling, a link or a
// bind mount of the source is found by its device and inode.
bool dessous(int dossier, const struct stat& source)
{
    Fd ici(::fcntl(dossier, F_DUPFD_CLOEXEC, 0));
    struct stat st {};
    if (ici.get() < 0 || ::fstat(ici.get(), &st) != 0)
        return false;
    for (int niveau = 0; niveau < 4096; ++niveau) {
        if (st.st_dev == source.st_dev && st.st_ino == source.st_ino)
            return true;
        // O_PATH: a folder above that may be gone through but not read still counts.
        Fd haut(::openat(ici.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat h {};
        if (haut.get() < 0 || ::fstat(haut.get(), &h) != 0 ||
            (h.st_dev == st.st_dev && h.st_ino == st.st_ino))
            return false; // the root
        ici = std::move(haut);
        st = h;
    }
    return false;
}

} // namespace

Erreur dansledossier(const QString& source, const QString& destination)
{
    QByteArray parent, nom;
    decouper(destination, parent, nom);
    struct stat st {};
    Fd dossier(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dossier.get() < 0 || ::stat(QFile::encodeName(source).constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return {};
    return dessous(dossier.get(), st) ? Erreur::de(Cause::DansLaSource) : Erreur{};
}

void ResultatDossier::ajouter(const ResultatDossier& reprise)
{
    // A sub-folder that could not be read the first time may hold files that only the
    // second round counts.
    fichiers = std::max(fichiers, copies + reprise.fichiers);
    copies = std::min(fichiers, copies + reprise.copies);
    ajour += reprise.ajour;
    octets += reprise.octets;
    echecs = reprise.echecs;
    for (const Element& e : reprise.ecartes)
        if (!ecartes.contains(e))
            ecartes.append(e);
}

std::optional<Mesure> mesurer(const QString& dossier, std::stop_token arret)
{
    if (arret.stop_requested())
        return std::nullopt;
    Mesure m;
    Fd fd(::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0 && !compter(fd.get(), m, arret))
        return std::nullopt;
    return m;
}

Erreur verifierdossiersource(const QString& dossier)
{
    const QString nom = dossier.mid(dossier.lastIndexOf(QLatin1Char('/')) + 1);
    if (std::any_of(nom.begin(), nom.end(), &invisibles::controle))
        return Erreur::de(Cause::NomSourceControle);
    Fd fd(::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT)
            return Erreur::de(dossier.contains(QChar::ReplacementCharacter)
                                  ? Cause::NomSourceIllisible
                                  : Cause::SourceIntrouvable);
        return Erreur::systeme(e);
    }
    Entrees entrees(fd.get());
    return entrees.ouvert() ? Erreur{} : Erreur::systeme(errno);
}

Erreur copierarbre(int source, const QByteArray& nom, Cible& cible, const Conduite& conduite,
                   ResultatDossier& resultat, const QList<ResultatDossier::Element>& seulement,
                   const Retenir& retenir)
{
    resultat = {};
    struct stat st {};
    if (::fstat(source, &st) != 0)
        return Erreur::systeme(errno);

    // What is to be copied, counted before any turn to send data is taken.
    timespec depart{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &depart);
    Mesure m;
    if (seulement.isEmpty()) {
        compter(source, m, {}, retenir);
    } else {
        for (const ResultatDossier::Element& e : seulement) {
            Fd s;
            QByteArray n;
            int entres = 0;
            struct stat es {};
            if (ouvrirchemin(source, nullptr, e.chemin, s, n, entres) ||
                ::fstatat(s.get(), n.constData(), &es, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(es.st_mode)) {
                ++m.fichiers;
                m.octets += es.st_size;
            } else if (S_ISDIR(es.st_mode)) {
                Fd sous(ouvrirsous(s.get(), n));
                if (sous.get() >= 0)
                    compter(sous.get(), m);
            }
        }
    }
    resultat.fichiers = m.fichiers;

    if (conduite.pret && !conduite.pret())
        return Erreur::de(Cause::Annulee);
    if (Erreur e = cible.entrer(nom, st.st_mode))
        return e;
    if (conduite.avance)
        conduite.avance(0, m.octets);
    if (conduite.fichiers)
        conduite.fichiers(0, m.fichiers);

    Parcours p(cible, conduite, resultat, m.octets, depart, retenir);
    // Every file not copied is named, those a stop left unreached too: copying again
    // only those completes the folder.
    resultat.entier = true;
    if (seulement.isEmpty()) {
        p.dossier(source, {});
        cible.achever();
        if (!p.arrete())
            p.rapprocher(m.fichiers);
        return p.premiere();
    }
    // Again only what failed: whatever is not reached stays a failure of its own.
    for (qsizetype i = 0; i < seulement.size(); ++i) {
        const ResultatDossier::Element& e = seulement[i];
        if (p.arrete()) {
            p.echec(e.chemin, p.raisonarret(), e.dossier);
            continue;
        }
        // A name no station takes, or that cannot be written back as read, stays so: it
        // is not even looked for again (its path, as kept, may not find it).
        if (e.erreur.cause == Cause::NomSourceControle ||
            e.erreur.cause == Cause::NomSourceIllisible) {
            p.echec(e.chemin, e.erreur, e.dossier);
            continue;
        }
        Fd s;
        QByteArray n;
        int entres = 0;
        QString autre;
        if (Erreur err = ouvrirchemin(source, &cible, e.chemin, s, n, entres)) {
            p.echec(e.chemin, err, e.dossier);
            p.fatal(err);
        } else if (e.erreur.cause == Cause::MemeNomStation && cible.plie() &&
                   !(autre = autrenom(s.get(), n)).isEmpty()) {
            // Still two names for one on the station: the other one stays copied.
            p.echec(e.chemin, Erreur::de(Cause::MemeNomStation, autre), e.dossier);
        } else {
            p.element(s.get(), n, e.chemin);
        }
        for (; entres > 0; --entres)
            cible.sortir();
    }
    cible.achever();
    if (!p.arrete())
        p.rapprocher(m.fichiers);
    return p.premiere();
}

Erreur copierdossier(const QString& source, const QString& destination, const Conduite& conduite,
                     ResultatDossier& resultat, const QList<ResultatDossier::Element>& seulement)
{
    resultat = {};
    Fd src(::open(QFile::encodeName(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (src.get() < 0)
        return errno == ENOENT ? Erreur::de(Cause::SourceIntrouvable) : Erreur::systeme(errno);
    struct stat st {};
    if (::fstat(src.get(), &st) != 0)
        return Erreur::systeme(errno);

    QByteArray parent, nom;
    decouper(destination, parent, nom);
    if (nom.isEmpty() || nom == "." || nom == "..")
        return Erreur::systeme(EISDIR);
    // Links among the line's own folders are followed, as for a file; the folder copied
    // into is never a link.
    Fd dossier(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dossier.get() < 0)
        return Erreur::systeme(errno);
    // Copies written into the folder copied: the teacher's own folder changed, and each
    // station given a different content.
    if (dessous(dossier.get(), st))
        return Erreur::de(Cause::DansLaSource);
    CibleLocale locale(dossier.get(), st);
    return copierarbre(src.get(), nom, locale, conduite, resultat, seulement);
}

std::unique_ptr<Cible> ciblelocale(int parent, const struct stat& source)
{
    return std::make_unique<CibleLocale>(parent, source);
}

void leverlimite()
{
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
}

QString taille(qint64 octets)
{
    const QLocale fr(QLocale::French, QLocale::France);
    if (octets < 1024)
        return QStringLiteral("%1 octet%2")
            .arg(octets)
            .arg(octets > 1 ? QStringLiteral("s") : QString());
    static const char* const unites[] = {"Ko", "Mo", "Go", "To"};
    double v = double(octets) / 1024;
    int u = 0;
    while (v >= 1024 && u < 3) {
        v /= 1024;
        ++u;
    }
    return fr.toString(v, 'f', v < 100 ? 1 : 0) + QLatin1Char(' ') + QLatin1String(unites[u]);
}

} // namespace copie
