#include "sessioncopie.h"

#include "copy/copiefichier.h"
#include "copy/copietous.h"
#include "copy/transport.h"
#include "copy/verification.h"

#include <QFileInfo>

SessionCopie::SessionCopie(Transport& transport, Identites* identites, QObject* parent)
    : QObject(parent), transport_(transport), identites_(identites)
{
}

SessionCopie::Refus SessionCopie::controler(const QStringList& sources)
{
    for (const QString& s : sources)
        if (Erreur e =
                QFileInfo(s).isDir() ? copie::verifierdossiersource(s) : copie::verifiersource(s))
            return {Refus::Source, s, e};
    return {};
}

SessionCopie::~SessionCopie()
{
    annuler();
    bilan_.reset();
    tour_.reset();
    if (identites_)
        identites_->setdemande({});
}

void SessionCopie::questionner()
{
    if (identites_)
        identites_->setdemande([this](const QString& station, const QString& partage, bool refus) {
            return attendrereponse(station, partage, refus);
        });
}

std::optional<Identite> SessionCopie::attendrereponse(const QString& station,
                                                      const QString& partage, bool refus)
{
    std::unique_lock g(verrou_);
    attente_ = true;
    reponse_.reset();
    question_ = {station, partage, refus};
    // Asked on the session's thread, which the copies never wait for otherwise.
    QMetaObject::invokeMethod(this, &SessionCopie::poser, Qt::QueuedConnection);
    repondu_.wait(g, [this] { return !attente_; });
    return std::exchange(reponse_, std::nullopt);
}

void SessionCopie::poser()
{
    Question q;
    {
        std::lock_guard g(verrou_);
        if (!attente_)
            return; // given up meanwhile
        q = question_;
    }
    emit identitedemandee(q.station, q.partage, q.refus);
}

void SessionCopie::repondre(std::optional<Identite> identite)
{
    std::lock_guard g(verrou_);
    if (!attente_)
        return;
    reponse_ = std::move(identite);
    attente_ = false;
    repondu_.notify_all();
}

void SessionCopie::annuler()
{
    if (tour_)
        tour_->annuler();
    // A question still open is given up: nobody may be left to answer it.
    repondre(std::nullopt);
}

SessionCopie::Refus SessionCopie::copier(const QStringList& sources, const Lignes& lignes)
{
    if (encours_)
        return {};
    if (Refus r = controler(sources))
        return r;
    verification_ = false;
    sources_ = sources;
    rapport_ = {};
    return commencer(planifier(lignes, sources));
}

SessionCopie::Refus SessionCopie::verifier(const Lignes& lignes, const QString& source)
{
    if (encours_)
        return {};
    QList<Tache> taches;
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i)
        if (!lignes[i].trimmed().isEmpty())
            taches.append(tacheverification(i, lignes[i], source));
    verification_ = true;
    sources_.clear();
    rapport_ = {};
    return commencer(taches);
}

SessionCopie::Refus SessionCopie::reessayer()
{
    if (encours_ || !tour_)
        return {};
    if (Refus r = controler(sources_))
        return r;
    QList<Tache> echecs;
    QList<int> places;
    for (int i = 0; i < places_.size(); ++i)
        if (!rapport_.lignes[places_[i]].reussi) {
            Tache t = taches_[i];
            // Of a folder, only what failed, once every file of it was tried.
            const copie::ResultatDossier& d = dossiers_.value(places_[i]);
            t.seulement =
                t.dossier && d.entier ? d.echecs : QList<copie::ResultatDossier::Element>();
            echecs << t;
            places << places_[i];
        }
    if (echecs.isEmpty())
        return {};
    const QList<int> anciennes = std::exchange(places_, places);
    if (Refus r = commencer(echecs)) {
        places_ = anciennes;
        return r;
    }
    return {};
}

SessionCopie::Refus SessionCopie::commencer(QList<Tache> taches)
{
    if (taches.isEmpty())
        return {Refus::SansDestination, {}, {}};
    if (rapport_.lignes.isEmpty()) {
        places_.clear();
        for (int i = 0; i < taches.size(); ++i)
            places_ << i;
    }
    taches_ = std::move(taches);
    if (identites_)
        identites_->nouvellecopie();
    // The last round goes first: its threads are joined before the next one starts.
    bilan_.reset();
    tour_.reset();
    tour_ = std::make_unique<CopieTous>(taches_, transport_, 4,
                                        verification_ ? CopieTous::Travail::Verification
                                                      : CopieTous::Travail::Copie);
    bilan_ = std::make_unique<Bilan>(*tour_);
    connect(tour_.get(), &CopieTous::fin, this, &SessionCopie::conclure, Qt::QueuedConnection);
    encours_ = true;
    emit tourcommence();
    tour_->demarrer();
    return {};
}

void SessionCopie::conclure()
{
    if (!encours_ || !tour_)
        return;
    const RapportCopie tour = tour_->rapport();
    if (rapport_.lignes.isEmpty()) {
        rapport_ = tour;
        dossiers_ = QList<copie::ResultatDossier>(tour.lignes.size());
    }
    for (int i = 0; i < places_.size(); ++i)
        rapport_.lignes[places_[i]] = ligne(i, places_[i], tour.lignes[i]);
    encours_ = false;
    emit finie();
}

LigneRapport SessionCopie::ligne(int i, int place, const LigneRapport& tour)
{
    const Tache& t = taches_[i];
    if (!t.dossier || verification_)
        return tour;
    const copie::ResultatDossier d = tour_->dossier(i);
    const Erreur e = tour_->resultats().value(i);
    if (t.seulement.isEmpty())
        dossiers_[place] = d;
    else if (d.entier)
        dossiers_[place].ajouter(d);
    else
        // Nothing of the folder was reached this time: its failures stay to copy.
        return tour;
    return LigneRapport::dedossier(t, e, dossiers_[place], tour_->remis(i));
}

QList<Erreur> SessionCopie::resultats() const
{
    return tour_ ? tour_->resultats() : QList<Erreur>();
}

QStringList SessionCopie::remis(int tache) const
{
    return tour_ ? tour_->remis(tache) : QStringList();
}

bool SessionCopie::annulee() const
{
    return tour_ && tour_->annulee();
}
