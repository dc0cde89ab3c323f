#include "cible.h"

#include "copiesmb.h"
#include "copy/copiefichier.h"
#include "fichier.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

// A share's folder as the target of a folder's copy.
namespace copiesmb {

CibleSmb::CibleSmb(Contexte* c, const Adresse& a, const std::optional<Identite>& id,
                   const Arret* arret, int ecoute, bool toujours, bool comparer,
                   std::function<bool()> tour, int ensemble)
    : c_(c), a_(a), id_(id), ecoute_(ecoute), toujours_(toujours), comparer_(comparer),
      ensemble_(ensemble), tour_(std::move(tour)), arret_(arret),
      equipe_(a, id, arret, ecoute,
              [this](int source, const QByteArray& dossier, const QByteArray& nom, bool semblable,
                     const std::function<void()>& sansdate, bool& ajour) {
                  return copierici(source, dossier, nom, semblable, sansdate, ajour);
              })
{
    equipe_.toujours = toujours;
    equipe_.comparer = comparer;
    pile_.push_back({a.dossier, {}});
}

Erreur CibleSmb::entrer(const QByteArray& nom, mode_t mode)
{
    if (Erreur e = barre(nom))
        return e;
    const QByteArray dossier = pile_.back().dossier + nom.toPercentEncoding();
    struct stat st {};
    Adresse la = a_;
    la.dossier = dossier + '/';
    Releve r;
    // A folder the listing above showed there is listed at once, which its files need.
    const Vue& haut = pile_.back().vue;
    Vue vue;
    if (haut.lue && haut.dossiers.contains(nom) && lister(*c_, la, {}, {}, &vue, r)) {
        pile_.push_back({la.dossier, std::move(vue)});
        return {};
    }
    // A folder just made holds nothing: no need to look in it.
    vue = Vue{true};
    if (smbc_getFunctionMkdir(c_->ctx())(c_->ctx(), dossier.constData(), (mode & 0777) | S_IRWXU) !=
        0) {
        const int e = errno;
        if (e != EEXIST)
            return erreursmb(e, a_.station);
        // Listed at once too, which a file there fails; a folder that cannot be listed is
        // only looked at.
        if (!lister(*c_, la, {}, {}, &vue, r)) {
            if (c_->stat(dossier, &st) != 0)
                return erreursmb(errno, a_.station);
            if (!S_ISDIR(st.st_mode))
                return Erreur::de(Cause::EstUnFichier);
            vue = Vue{};
        }
    }
    pile_.push_back({dossier + '/', std::move(vue)});
    return {};
}

void CibleSmb::copier(int source, const QByteArray& nom, const Conduite& conduite, Fin fin)
{
    if (Erreur e = barre(nom)) {
        fin(e, false);
        return;
    }
    struct stat st {};
    std::optional<bool> semblable;
    if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode)) {
        semblable = voir(nom, conduite);
        // Already there as it is, by the listing now looked at: no helper, no request.
        if (semblable && dejala(nom, st)) {
            if (conduite.avance)
                conduite.avance(0, 0);
            fin({}, true);
            return;
        }
        // What the station holds under that name is the copy's from now on.
        pile_.back().vue.fichiers.erase(nom);
    }
    if (tour_ && !tourpris_)
        tourpris_ = tour_();
    if (conduite.sansdate && !sansdate_)
        sansdate_ = conduite.sansdate;
    if (conduite.avance && !avance_)
        avance_ = conduite.avance;
    if (S_ISREG(st.st_mode))
        fin = [this, fin = std::move(fin), dossier = pile_.back().dossier, nom,
               date = st.st_mtim](const Erreur& e, bool ajour) {
            if (!e && !ajour)
                envoye(dossier, nom, date);
            // A station gone, or the copy stopped: its dates are not looked at.
            interrompue_ = interrompue_ || e.injoignable() || e.cause == Cause::Annulee;
            fin(e, ajour);
        };
    if (tourpris_ == false) {
        fin(Erreur::de(Cause::Annulee), false);
        return;
    }
    if (semblable && st.st_size < petit && confier(source, nom, *semblable, conduite, fin))
        return;
    bool ajour = false;
    const Erreur e = copierun(source, nom, conduite, ajour);
    fin(e, ajour);
}

void CibleSmb::envoye(const QByteArray& dossier, const QByteArray& nom, const struct timespec& date)
{
    envoyes_[dossier].insert(nom, date);
}

void CibleSmb::achever()
{
    equipe_.attendre(0);
    // A share may take the dates and keep its own all the same: said once for the copy.
    // Not once the station stopped answering (each listing would wait out its delay) or the
    // copy was stopped; the first listing that fails ends the look. The program hears the
    // copy go on, and its stop, between two.
    for (const auto& [dossier, fichiers] : envoyes_) {
        if (!sansdate_ || interrompue_ || (arret_ && arret_->demande()))
            return;
        if (avance_)
            avance_(0, 0);
        Adresse la = a_;
        la.dossier = dossier;
        Vue vue;
        Releve r;
        if (!lister(*c_, la, {}, {}, &vue, r))
            return;
        for (auto f = fichiers.cbegin(); f != fichiers.cend(); ++f) {
            const auto vu = vue.fichiers.find(f.key());
            // A name the share shows otherwise (its case) is not looked at.
            if (vu != vue.fichiers.end() && !copie::dategardee(f.value(), vu->second.date.tv_sec)) {
                sansdate_();
                return;
            }
        }
    }
}

bool CibleSmb::dejala(const QByteArray& nom, const struct stat& st)
{
    // Only by a listing of this folder with nothing of a killed copy's in it, and the very
    // name listed; an old version set aside under that name goes back first, the usual way.
    // Never where every file is sent, nor where the bytes are compared (dates not trusted).
    const Vue& vue = pile_.back().vue;
    if (toujours_ || comparer_ || !S_ISREG(st.st_mode) || !vue.lue || vue.restes || barre(nom) ||
        std::any_of(vue.cotes.cbegin(), vue.cotes.cend(),
                    [&nom](const QByteArray& c) { return copie::ancien(c, nom) == nom; }))
        return false;
    // Listed under this very name: a later name that the share takes for it finds it.
    return listeajour(vue, nom, st);
}

std::optional<bool> CibleSmb::voir(const QByteArray& nom, const Conduite& conduite)
{
    Niveau& n = pile_.back();
    Adresse a = a_;
    a.dossier = n.dossier;
    a.nom = QString::fromUtf8(nom);
    // The folder listed; where killed copies left something there, a file of ours, just
    // made, gives the server's time to tell leftovers by, and the folder is listed again.
    Releve releve;
    if (!n.vue.lue && !lister(*c_, a, {}, nom, &n.vue, releve))
        return std::nullopt;
    if (n.vue.restes) {
        QByteArray sonde;
        SMBCFILE* f = nullptr;
        if (creertemporaire(*c_, a, sonde, f))
            return std::nullopt;
        smbc_getFunctionClose(c_->ctx())(c_->ctx(), f);
        bool semblable = true;
        const QStringList remis = nettoyer(*c_, a, sonde, nom, true, &semblable, &n.vue);
        c_->unlink(a.dans(sonde));
        for (const QString& r : remis)
            if (conduite.remis)
                conduite.remis(r);
        if (!n.vue.lue)
            return std::nullopt;
    }
    QStringList remis;
    const bool semblable = connaitre(*c_, a, n.vue, nom, remis);
    for (const QString& r : remis)
        if (conduite.remis)
            conduite.remis(r);
    // A later name that the share takes for this one finds it there.
    n.vue.ajouter(nom);
    // A file put back just now was not listed under its name.
    if (!remis.isEmpty())
        n.vue.fichiers.erase(nom);
    return semblable;
}

bool CibleSmb::confier(int source, const QByteArray& nom, bool semblable, const Conduite& conduite,
                       const Fin& fin)
{
    // The program's stop is heard as each file ends, and while helpers are waited for.
    equipe_.ecouter = [&conduite] {
        if (conduite.avance)
            conduite.avance(0, 0);
    };
    return equipe_.confier(
        source, pile_.back().dossier, nom, semblable,
        [fin, &conduite](const Erreur& e, bool ajour) {
            if (conduite.avance)
                conduite.avance(0, 0);
            fin(e, ajour);
        },
        conduite.sansdate);
}

Erreur CibleSmb::copierun(int source, const QByteArray& nom, const Conduite& conduite, bool& ajour)
{
    copie::Source src;
    if (Erreur e = copie::ouvrirsource(QStringLiteral("/proc/self/fd/%1").arg(source), src))
        return e;
    Adresse a = a_;
    a.dossier = pile_.back().dossier;
    a.nom = QString::fromUtf8(nom);
    Echange echange;
    echange.ecoute = ecoute_;
    echange.suivi = [&conduite](qint64 fait, qint64 total) {
        if (conduite.avance)
            conduite.avance(fait, total);
        return !conduite.arretee();
    };
    echange.remis = conduite.remis;
    echange.sansdate = conduite.sansdate;
    echange.datesapres = true;
    echange.ajour = [&ajour] { ajour = true; };
    echange.ensemble = ensemble_;
    echange.toujours = toujours_;
    echange.comparer = comparer_;
    if (echange.suivi && !echange.suivi(0, src.taille))
        return Erreur::de(Cause::Annulee);
    Vue& vue = pile_.back().vue;
    const Erreur e = ecrire(c_, a, id_, src, echange, &vue);
    if (vue.lue)
        vue.ajouter(nom);
    return e;
}

// Only the very name listed: a name the share takes for another (its case, its accents,
// a short name) is left to the helper's own look, as is anything but a plain file.
bool CibleSmb::listeajour(const Vue& vue, const QByteArray& nom, const struct stat& st)
{
    const auto f = vue.fichiers.find(nom);
    return f != vue.fichiers.end() &&
           copie::ajour(Empreinte{st.st_size, st.st_mtim}, f->second.taille, f->second.date);
}

Erreur CibleSmb::barre(const QByteArray& nom)
{
    if (nom.contains('\\'))
        return Erreur::de(Cause::NomRefuse, QStringLiteral("caractère « \\ » interdit"));
    return {};
}

Erreur CibleSmb::copierici(int source, const QByteArray& dossier, const QByteArray& nom,
                           bool semblable, const std::function<void()>& sansdate, bool& ajour)
{
    copie::Source src;
    if (Erreur e = copie::ouvrirsource(QStringLiteral("/proc/self/fd/%1").arg(source), src))
        return e;
    Adresse a = a_;
    a.dossier = dossier;
    a.nom = QString::fromUtf8(nom);
    Echange echange;
    echange.sansdate = sansdate;
    echange.datesapres = true;
    echange.ajour = [&ajour] { ajour = true; };
    echange.toujours = toujours_;
    echange.comparer = comparer_;
    return ecrire(c_, a, id_, src, echange, nullptr, semblable);
}

} // namespace copiesmb
