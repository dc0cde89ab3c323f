#include "lecture.h"

#include "connexion.h"
#include "copy/copiefichier.h"
#include "copy/fd.h"
#include "copy/ramassage.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace copiesmb {
namespace {

// Windows shows a link (a reparse point) with this attribute: never gone through.
constexpr unsigned reparse = 0x400;
constexpr unsigned repertoire = 0x10;

struct Entree {
    QByteArray nom;
    bool dossier = false;
    bool lien = false;
    qint64 taille = 0;
    timespec date{};
};

// One walk of a station's folder, read only.
class Lecture {
public:
    Lecture(const Contexte& c, const QString& station, Echange& echange, copie::ResultatDossier& r,
            const QStringList& motifs)
        : c_(c), station_(station), echange_(echange), r_(r), motifs_(motifs)
    {
    }

    // The entries of the folder `url`, "." and ".." left out; false, errno set, if it
    // cannot be listed. Only the folder itself is filtered by the patterns.
    bool lister(const QByteArray& url, bool haut, std::vector<Entree>& entrees) const
    {
        entrees.clear();
        SMBCFILE* d = smbc_getFunctionOpendir(c_.ctx())(c_.ctx(), url.constData());
        if (!d)
            return false;
        while (const libsmb_file_info* f = smbc_getFunctionReaddirPlus(c_.ctx())(c_.ctx(), d)) {
            if (!f->name)
                continue;
            const QByteArray n(f->name);
            if (n == "." || n == ".." || copie::temporaire(n) || copie::ancien(n))
                continue;
            if (haut && !ramassage::correspond(n, motifs_, true))
                continue;
            entrees.push_back({n, (f->attrs & repertoire) != 0, (f->attrs & reparse) != 0,
                               qint64(f->size), f->mtime_ts});
        }
        smbc_getFunctionClosedir(c_.ctx())(c_.ctx(), d);
        return true;
    }

    // What is to be read, counted first, for the progress.
    void compter(const QByteArray& url, bool haut)
    {
        std::vector<Entree> entrees;
        if (!lister(url, haut, entrees))
            return;
        for (const Entree& e : entrees) {
            if (e.lien)
                continue;
            if (e.dossier) {
                compter(url + e.nom.toPercentEncoding() + '/', false);
            } else {
                ++fichiers_;
                octets_ += e.taille;
            }
        }
    }
    int fichiers() const { return fichiers_; }
    qint64 octets() const { return octets_; }

    // Every entry of the station folder `url` into the local folder `ici`; false once
    // stopped. `chemin`: where `url` is, inside the line's folder.
    bool dossier(const QByteArray& url, int ici, const QString& chemin, bool haut)
    {
        std::vector<Entree> entrees;
        if (!lister(url, haut, entrees)) {
            if (!haut)
                echec(chemin, erreursmb(errno, station_), true);
            return !arrete_;
        }
        for (const Entree& e : entrees) {
            const QString c = (chemin.isEmpty() ? QString() : chemin + QLatin1Char('/')) +
                              QString::fromUtf8(e.nom);
            if (arrete_) {
                echec(c, raison(), e.dossier);
                continue;
            }
            if (e.lien) {
                r_.ecartes.append({c, Erreur::de(Cause::LienNonSuivi)});
                continue;
            }
            if (e.dossier)
                sousdossier(url + e.nom.toPercentEncoding() + '/', ici, e, c);
            else
                fichier(url + e.nom.toPercentEncoding(), ici, e, c);
        }
        return !arrete_;
    }

    bool arrete() const { return arrete_; }
    Erreur premiere() const { return premiere_; }

private:
    Erreur raison() const { return arret_ ? arret_ : Erreur::de(Cause::Annulee); }

    void echec(const QString& c, const Erreur& e, bool dossier = false)
    {
        r_.echecs.append({c, e, dossier});
        if (!premiere_)
            premiere_ = e;
        // A station that stopped answering, or the stop: nothing more is asked of it.
        if (!arrete_ && (e.cause == Cause::Annulee || e.injoignable())) {
            arrete_ = true;
            arret_ = e;
        }
    }

    void sousdossier(const QByteArray& url, int ici, const Entree& e, const QString& c)
    {
        if (::mkdirat(ici, e.nom.constData(), 0777) != 0) {
            echec(c, Erreur::systeme(errno), true);
            return;
        }
        Fd sous(::openat(ici, e.nom.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sous.get() < 0) {
            echec(c, Erreur::systeme(errno), true);
            return;
        }
        dossier(url, sous.get(), c, false);
        ::fsync(sous.get());
    }

    void fichier(const QByteArray& url, int ici, const Entree& e, const QString& c)
    {
        const Erreur err = lire(url, ici, e);
        if (err) {
            echec(c, err);
        } else {
            ++r_.copies;
            r_.octets += e.taille;
        }
        if (echange_.fichiers)
            echange_.fichiers(++faits_, fichiers_);
    }

    // The file `url` read into a temporary file of `ici`, then named as on the station.
    Erreur lire(const QByteArray& url, int ici, const Entree& e)
    {
        SMBCFILE* f = smbc_getFunctionOpen(c_.ctx())(c_.ctx(), url.constData(), O_RDONLY, 0);
        if (!f)
            return erreursmb(errno, station_);
        struct Fermer {
            const Contexte& c;
            SMBCFILE* f;
            ~Fermer() { c.fermer(f); }
        } fermer{c_, f};
        struct stat avant {};
        if (smbc_getFunctionFstat(c_.ctx())(c_.ctx(), f, &avant) != 0)
            return erreursmb(errno, station_);
        QByteArray temporaire;
        Fd out;
        for (int essai = 0; out.get() < 0; ++essai) {
            temporaire = copie::nomtemporaire();
            out.reset(::openat(ici, temporaire.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
            if (out.get() < 0 && (errno != EEXIST || essai > 100))
                return Erreur::systeme(errno);
        }
        struct Oter {
            int dir;
            const QByteArray& nom;
            bool garder = false;
            ~Oter()
            {
                if (!garder)
                    ::unlinkat(dir, nom.constData(), 0);
            }
        } oter{ici, temporaire};
        qint64 lus = 0;
        for (;;) {
            const ssize_t n =
                smbc_getFunctionRead(c_.ctx())(c_.ctx(), f, tampon_.data(), tampon_.size());
            if (n < 0)
                return erreursmb(errno, station_);
            if (n == 0)
                break;
            for (ssize_t ecrit = 0; ecrit < n;) {
                const ssize_t w = ::write(out.get(), tampon_.data() + ecrit, size_t(n - ecrit));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return Erreur::systeme(errno);
                ecrit += w;
            }
            lus += n;
            fait_ += n;
            if (echange_.suivi && !echange_.suivi(fait_, octets_))
                return Erreur::de(Cause::Annulee);
        }
        // A pupil still writing: what was read is no whole version of the file.
        // Asked by its name when the server no longer answers for the open file at its end
        // (impacket's): a file put in its place meanwhile shows just as well.
        struct stat apres {};
        if (smbc_getFunctionFstat(c_.ctx())(c_.ctx(), f, &apres) != 0 && c_.stat(url, &apres) != 0)
            return erreursmb(errno, station_);
        if (lus != avant.st_size || apres.st_size != avant.st_size ||
            apres.st_mtim.tv_sec != avant.st_mtim.tv_sec ||
            apres.st_mtim.tv_nsec != avant.st_mtim.tv_nsec)
            return Erreur::de(Cause::ModifieRamassage);
        if (::fsync(out.get()) != 0)
            return Erreur::systeme(errno);
        const timespec dates[2] = {avant.st_atim, avant.st_mtim};
        ::futimens(out.get(), dates);
        // The folder is new, but a name is never taken twice: two station names that this
        // system keeps apart never meet, and nothing here is ever replaced.
        if (::renameat2(ici, temporaire.constData(), ici, e.nom.constData(), RENAME_NOREPLACE) != 0)
            return Erreur::systeme(errno);
        oter.garder = true;
        return {};
    }

    const Contexte& c_;
    const QString station_;
    Echange& echange_;
    copie::ResultatDossier& r_;
    const QStringList& motifs_;
    // A request each: larger ones break the connection of some servers (impacket's).
    std::vector<char> tampon_ = std::vector<char>(1 << 16);
    int fichiers_ = 0, faits_ = 0;
    qint64 octets_ = 0, fait_ = 0;
    bool arrete_ = false;
    Erreur arret_, premiere_;
};

} // namespace

Erreur ramasser(const QString& url, const QStringList& motifs, const QString& vers,
                const QString& nom, std::optional<Identite> id, Echange& echange,
                copie::ResultatDossier& resultat)
{
    resultat = {};
    Adresse a;
    if (!a.lire(url))
        return Erreur::de(Cause::CheminReseauIncomplet);
    std::unique_ptr<Contexte> c;
    if (Erreur e = joindre(a, id, echange.identite, c, &echange.abandon))
        return e;
    Lecture l(*c, a.station, echange, resultat, motifs);
    std::vector<Entree> entrees;
    if (!l.lister(a.dossier, true, entrees))
        return erreursmb(errno, a.station);
    if (!entrees.empty())
        l.compter(a.dossier, true);
    // Even with nothing to read, the turn is taken: the program counts a line done once it
    // was given.
    if (echange.pret && !echange.pret())
        return Erreur::de(Cause::Annulee);
    resultat.entier = true;
    if (entrees.empty())
        return {};
    if (!QDir().mkpath(vers))
        return Erreur::systeme(errno ? errno : EACCES);
    Fd parent(::open(QFile::encodeName(vers).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return Erreur::systeme(errno);
    QByteArray fait;
    if (Erreur e = ramassage::creerneuf(parent.get(), QFile::encodeName(nom), fait))
        return e;
    resultat.ou = QDir(vers).filePath(QFile::decodeName(fait));
    Fd ici(
        ::openat(parent.get(), fait.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (ici.get() < 0)
        return Erreur::systeme(errno);
    if (echange.suivi)
        echange.suivi(0, l.octets());
    if (echange.fichiers)
        echange.fichiers(0, l.fichiers());
    l.dossier(a.dossier, ici.get(), {}, true);
    // The files met, whatever was counted before: a pupil may add or delete meanwhile.
    resultat.fichiers =
        resultat.copies + int(std::count_if(resultat.echecs.begin(), resultat.echecs.end(),
                                            [](const auto& x) { return !x.dossier; }));
    ::fsync(ici.get());
    ::fsync(parent.get());
    Erreur e = l.premiere();
    ramassage::renommerchangements(resultat, e);
    return e;
}

} // namespace copiesmb
