#include "lecture.h"

#include "connexion.h"
#include "copy/copiefichier.h"
#include "copy/fd.h"
#include "copy/ramassage.h"

#include <QDir>
#include <QFile>
#include <QHash>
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
    timespec acces{};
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
                               qint64(f->size), f->mtime_ts, f->atime_ts});
        }
        smbc_getFunctionClosedir(c_.ctx())(c_.ctx(), d);
        return true;
    }

    // What is to be read, counted first, for the progress: the folder `url`, its entries
    // already listed, and what its sub-folders hold.
    void compter(const QByteArray& url, const std::vector<Entree>& entrees)
    {
        for (const Entree& e : entrees) {
            if (e.lien)
                continue;
            if (e.dossier) {
                const QByteArray sous = url + e.nom.toPercentEncoding() + '/';
                std::vector<Entree> dedans;
                if (lister(sous, false, dedans))
                    compter(sous, dedans);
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
        std::vector<Attente> attente;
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
                fichier(url + e.nom.toPercentEncoding(), ici, e, c, attente);
        }
        // Files read whole before a stop are kept, as a copy keeps them.
        achever(url, ici, haut, attente);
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

    // A file read whole under a temporary name, waiting for its folder's second look.
    struct Attente {
        QByteArray temporaire;
        Entree entree;
        QString chemin;
    };

    void fichier(const QByteArray& url, int ici, const Entree& e, const QString& c,
                 std::vector<Attente>& attente)
    {
        QByteArray temporaire;
        if (const Erreur err = lire(url, ici, e, temporaire))
            echec(c, err);
        else
            attente.push_back({temporaire, e, c});
        if (echange_.fichiers)
            echange_.fichiers(++faits_, fichiers_);
    }

    // The files of one folder, read whole: their data reaches the disk in one flush, then
    // the folder is listed again. What changed meanwhile (a pupil saving) is not kept; the
    // rest takes its names. One look for the folder rather than one for each file.
    void achever(const QByteArray& url, int ici, bool haut, std::vector<Attente>& attente)
    {
        if (attente.empty())
            return;
        struct Oter {
            int dir;
            std::vector<Attente>& a;
            ~Oter()
            {
                for (const Attente& x : a)
                    if (!x.temporaire.isEmpty())
                        ::unlinkat(dir, x.temporaire.constData(), 0);
            }
        } oter{ici, attente};
        const bool ecrit = ::syncfs(ici) == 0;
        std::vector<Entree> maintenant;
        if (!lister(url, haut, maintenant)) {
            const Erreur e = erreursmb(errno, station_);
            for (const Attente& x : attente)
                echec(x.chemin, e);
            return;
        }
        QHash<QByteArray, const Entree*> vus;
        for (const Entree& m : maintenant)
            vus.insert(m.nom, &m);
        auto meme = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        for (Attente& x : attente) {
            const Entree* m = vus.value(x.entree.nom);
            Erreur e;
            if (!m || m->dossier || m->lien || m->taille != x.entree.taille ||
                !meme(m->date, x.entree.date))
                e = Erreur::de(Cause::ModifieRamassage);
            else if (!ecrit)
                e = flush(ici, x.temporaire);
            // The folder is new, but a name is never taken twice: nothing here is ever
            // replaced.
            if (!e && ::renameat2(ici, x.temporaire.constData(), ici, x.entree.nom.constData(),
                                  RENAME_NOREPLACE) != 0)
                e = Erreur::systeme(errno);
            if (e) {
                echec(x.chemin, e);
                continue;
            }
            x.temporaire.clear();
            ++r_.copies;
            r_.octets += x.entree.taille;
        }
        ::fsync(ici);
    }

    // Where the filesystem could not be flushed as a whole: the file alone, which says why.
    static Erreur flush(int ici, const QByteArray& nom)
    {
        Fd f(::openat(ici, nom.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (f.get() < 0 || ::fsync(f.get()) != 0)
            return Erreur::systeme(errno);
        return {};
    }

    // The file `url`, as listed (`e`), read into a new temporary file of `ici` dated as on
    // the station; its name in `temporaire`. On a failure, nothing is left.
    Erreur lire(const QByteArray& url, int ici, const Entree& e, QByteArray& temporaire)
    {
        SMBCFILE* f = smbc_getFunctionOpen(c_.ctx())(c_.ctx(), url.constData(), O_RDONLY, 0);
        if (!f)
            return erreursmb(errno, station_);
        struct Fermer {
            const Contexte& c;
            SMBCFILE* f;
            ~Fermer() { c.fermer(f); }
        } fermer{c_, f};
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
        // As many bytes as listed: a file that grew or changed meanwhile shows on the
        // folder's second look; one that shrank, here.
        for (qint64 lus = 0; lus < e.taille;) {
            const ssize_t n = smbc_getFunctionRead(c_.ctx())(
                c_.ctx(), f, tampon_.data(),
                size_t(std::min<qint64>(qint64(tampon_.size()), e.taille - lus)));
            if (n < 0)
                return erreursmb(errno, station_);
            if (n == 0)
                return Erreur::de(Cause::ModifieRamassage);
            if (!ecriretout(out.get(), tampon_.data(), n))
                return Erreur::systeme(errno);
            lus += n;
            fait_ += n;
            if (echange_.suivi && !echange_.suivi(fait_, octets_))
                return Erreur::de(Cause::Annulee);
        }
        const timespec dates[2] = {e.acces, e.date};
        if (::futimens(out.get(), dates) != 0)
            return Erreur::systeme(errno);
        oter.garder = true;
        return {};
    }

    const Contexte& c_;
    const QString station_;
    Echange& echange_;
    copie::ResultatDossier& r_;
    const QStringList& motifs_;
    // Large reads, which the library sends as several requests in flight.
    std::vector<char> tampon_ = std::vector<char>(1 << 20);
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
    l.compter(a.dossier, entrees);
    // Even with nothing to read, the turn is taken: the program counts a line done once it
    // was given.
    if (echange.pret && !echange.pret())
        return Erreur::de(Cause::Annulee);
    resultat.entier = true;
    if (entrees.empty())
        return {};
    Fd parent, ici;
    if (Erreur e = ramassage::dossierneuf(vers, nom, parent, resultat.ou, ici))
        return e;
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
