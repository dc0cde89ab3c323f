#include "cible.h"

#include "copiesmb.h"
#include "copy/copiefichier.h"
#include "fichier.h"

#include <cerrno>
#include <sys/stat.h>

// A share's folder as the target of a folder's copy.
namespace copiesmb {

CibleSmb::CibleSmb(Contexte* c, const Adresse& a, const std::optional<Identite>& id,
                   const Arret* arret, int ecoute, bool toujours, bool comparer)
    : c_(c), a_(a), id_(id), ecoute_(ecoute), toujours_(toujours), comparer_(comparer),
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
    // A folder just made holds nothing: no need to look in it.
    Vue vue{true, {}, {}};
    if (smbc_getFunctionMkdir(c_->ctx())(c_->ctx(), dossier.constData(), (mode & 0777) | S_IRWXU) !=
        0) {
        const int e = errno;
        if (e != EEXIST)
            return erreursmb(e, a_.station);
        if (c_->stat(dossier, &st) != 0)
            return erreursmb(errno, a_.station);
        if (!S_ISDIR(st.st_mode))
            return Erreur::de(Cause::EstUnFichier);
        vue = Vue{};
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
    if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < petit &&
        confier(source, nom, conduite, fin))
        return;
    bool ajour = false;
    const Erreur e = copierun(source, nom, conduite, ajour);
    fin(e, ajour);
}

bool CibleSmb::confier(int source, const QByteArray& nom, const Conduite& conduite, const Fin& fin)
{
    Niveau& n = pile_.back();
    Adresse a = a_;
    a.dossier = n.dossier;
    a.nom = QString::fromUtf8(nom);
    if (!n.vue.lue) {
        // A file of ours, just made, gives the server's time to tell leftovers by.
        QByteArray sonde;
        SMBCFILE* f = nullptr;
        if (creertemporaire(*c_, a, sonde, f))
            return false;
        smbc_getFunctionClose(c_->ctx())(c_->ctx(), f);
        bool semblable = true;
        const QStringList remis = nettoyer(*c_, a, sonde, nom, true, &semblable, &n.vue);
        c_->unlink(a.dans(sonde));
        for (const QString& r : remis)
            if (conduite.remis)
                conduite.remis(r);
        if (!n.vue.lue)
            return false;
    }
    QStringList remis;
    const bool semblable = connaitre(*c_, a, n.vue, nom, remis);
    for (const QString& r : remis)
        if (conduite.remis)
            conduite.remis(r);
    // A later name that the share takes for this one finds it there.
    n.vue.plies.insert(plier(nom.constData()));
    // The program's stop is heard as each file ends, and while helpers are waited for.
    equipe_.ecouter = [&conduite] {
        if (conduite.avance)
            conduite.avance(0, 0);
    };
    return equipe_.confier(
        source, n.dossier, nom, semblable,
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
    echange.ajour = [&ajour] { ajour = true; };
    echange.toujours = toujours_;
    echange.comparer = comparer_;
    if (echange.suivi && !echange.suivi(0, src.taille))
        return Erreur::de(Cause::Annulee);
    Vue& vue = pile_.back().vue;
    const Erreur e = ecrire(c_, a, id_, src, echange, &vue);
    if (vue.lue)
        vue.plies.insert(plier(nom.constData()));
    return e;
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
    echange.ajour = [&ajour] { ajour = true; };
    echange.toujours = toujours_;
    echange.comparer = comparer_;
    return ecrire(c_, a, id_, src, echange, nullptr, semblable);
}

} // namespace copiesmb
