/*
 * Drives copy sessions for the window: the sources are checked, a plan of one task per destination
 * is built, and CopieTous rounds run it, with one report line and one error kept per plan place
 * across rounds. The check runs on a worker thread and its result returns as a queued call before
 * a round starts. Retries, forced recopies and rounds after stations are woken reuse the plan with
 * a subset of places. Credential questions from copy threads are passed to this object's thread
 * and block until repondre or annuler answers them.
 */
#include "sessioncopie.h"

#include "copy/copiefichier.h"
#include "copy/copietous.h"
#include "copy/ramassage.h"
#include "copy/transport.h"
#include "copy/verification.h"
#include "wake/carnet.h"

#include <QFileInfo>
#include <algorithm>
#include <system_error>

SessionCopie::SessionCopie(Transport& transport, Identites* identites, QObject* parent)
    : QObject(parent), transport_(transport), identites_(identites)
{
}

// Checks every source, folder or file, and refuses on the first that fails, naming it with its
// error; an empty list passes.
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
    // Cancelling first releases any waiting question and marks a running check as abandoned, so
    // the check thread can be joined; the identity store's callback is cleared at the end because
    // it captures this object.
    annuler();
    if (controleur_.joinable())
        controleur_.join();
    reveil_.reset();
    bilan_.reset();
    tour_.reset();
    if (identites_)
        identites_->setdemande({});
}

// The callback is called from copy threads whenever the identity store needs credentials.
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
    // Runs on a copy thread: the question is recorded, poser is queued to this object's thread,
    // and the call blocks until repondre clears attente_, whether with an identity or with none
    // from annuler.
    std::unique_lock g(verrou_);
    attente_ = true;
    reponse_.reset();
    question_ = {station, partage, refus};
    // Asked on the session's thread, which the copies never wait for otherwise.
    QMetaObject::invokeMethod(this, &SessionCopie::poser, Qt::QueuedConnection);
    repondu_.wait(g, [this] { return !attente_; });
    // reponse_ is left empty for the next question.
    return std::exchange(reponse_, std::nullopt);
}

void SessionCopie::poser()
{
    Question q;
    {
        std::lock_guard g(verrou_);
        // If repondre has already run, the question is never shown.
        if (!attente_)
            return; // given up meanwhile
        q = question_;
    }
    emit identitedemandee(q.station, q.partage, q.refus);
}

void SessionCopie::repondre(std::optional<Identite> identite)
{
    std::lock_guard g(verrou_);
    // An answer with no question waiting is ignored, so a late reply after cancellation does
    // nothing.
    if (!attente_)
        return;
    reponse_ = std::move(identite);
    attente_ = false;
    repondu_.notify_all();
}

void SessionCopie::annuler()
{
    // A check still running is marked abandoned: when its result arrives, finie is emitted instead
    // of a round starting.
    if (controle_)
        abandon_ = true;
    if (reveil_)
        reveil_->annuler();
    // Places waiting for a woken station are dropped, so no further round starts from them.
    enattente_.clear();
    if (tour_)
        tour_->annuler();
    // A question still open is given up: nobody may be left to answer it.
    repondre(std::nullopt);
}

// Returns false only when busy; otherwise the check and the plan are made off this thread, and
// later either a round starts or refusee is emitted.
bool SessionCopie::copier(const QStringList& sources, const Lignes& lignes)
{
    if (encours())
        return false;
    examiner(
        [sources, lignes] {
            Controle c;
            if ((c.refus = controler(sources)))
                return c;
            // Two names one station takes for one: refused as two of the same name are,
            // before anything is written.
            c.plan = planifier(lignes, sources);
            // The copy is refused only when both hold: nomsencasse returns names and at least one
            // planned destination satisfies pliecasse.
            if (const QStringList noms = nomsencasse(sources); !noms.isEmpty())
                if (std::any_of(c.plan.begin(), c.plan.end(),
                                [](const Tache& t) { return pliecasse(t.dest); }))
                    c.refus = {Refus::Casse, {}, {}, noms};
            return c;
        },
        [this, sources](const Controle& c) {
            travail_ = CopieTous::Travail::Copie;
            sources_ = sources;
            plan_ = c.plan;
            if (Refus r = commencer(QList<int>()))
                emit refusee(r);
        });
    return true;
}

void SessionCopie::examiner(std::function<Controle()> travail,
                            std::function<void(const Controle&)> suite)
{
    // The last look has ended: its result was read.
    if (controleur_.joinable())
        controleur_.join();
    controle_ = true;
    abandon_ = false;
    // Runs on this object's thread with the check's result; abandon_ is read and reset here, so an
    // annuler during the check ends the session with finie.
    auto lire = [this, suite](const Controle& c) {
        controle_ = false;
        if (std::exchange(abandon_, false))
            emit finie();
        else if (c.refus)
            emit refusee(c.refus);
        else
            suite(c);
    };
    try {
        // Only travail runs on the thread; its Controle is copied into the queued call, which runs
        // lire on this object's thread.
        controleur_ = std::thread([this, travail, lire] {
            QMetaObject::invokeMethod(
                this, [lire, c = travail()] { lire(c); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: looked at here, told as from the thread.
        QMetaObject::invokeMethod(
            this, [lire, c = travail()] { lire(c); }, Qt::QueuedConnection);
    }
}

// Builds one verification task per non-blank line, keeping the line's index, and starts at once;
// when busy it returns an empty Refus, and with only blank lines the plan is empty, so
// SansDestination comes back.
SessionCopie::Refus SessionCopie::verifier(const Lignes& lignes, const QString& source)
{
    if (encours())
        return {};
    plan_.clear();
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i)
        if (!lignes[i].trimmed().isEmpty())
            plan_.append(tacheverification(i, lignes[i], source));
    travail_ = CopieTous::Travail::Verification;
    sources_.clear();
    return commencer(QList<int>());
}

bool SessionCopie::ramasser(const QStringList& motifs, const Lignes& lignes, const QString& vers)
{
    if (encours())
        return false;
    // The first refused pattern ends the call: refusee is queued, so the caller receives it after
    // returning true.
    for (const QString& m : motifs)
        if (const QString pourquoi = ramassage::refusmotif(m); !pourquoi.isEmpty()) {
            QMetaObject::invokeMethod(
                this,
                [this, r = Refus{Refus::MotifRefuse, m, Erreur::de(Cause::NomRefuse, pourquoi)}] {
                    emit refusee(r);
                },
                Qt::QueuedConnection);
            return true;
        }
    travail_ = CopieTous::Travail::Ramassage;
    sources_.clear();
    plan_ = planifierramassage(lignes, motifs, vers);
    if (Refus r = commencer(QList<int>()))
        QMetaObject::invokeMethod(
            this, [this, r] { emit refusee(r); }, Qt::QueuedConnection);
    return true;
}

bool SessionCopie::reessayer()
{
    if (encours() || !tour_)
        return false;
    // Places whose report line did not succeed; the report is indexed like the plan.
    QList<int> echecs;
    for (int p = 0; p < plan_.size(); ++p)
        if (!rapport_.lignes[p].reussi)
            echecs << p;
    if (echecs.isEmpty())
        return false;
    examiner(
        [sources = sources_] {
            // Only the sources are checked again; the plan stays as it is, so a Controle without a
            // plan is enough.
            return Controle{controler(sources), {}};
        },
        [this, echecs](const Controle&) {
            if (Refus r = commencer(echecs))
                emit refusee(r);
        });
    return true;
}

bool SessionCopie::recopier()
{
    // Only for copies: places that RapportCopie::ajour accepts are copied again with forcer set.
    if (encours() || !tour_ || travail_ != CopieTous::Travail::Copie)
        return false;
    QList<int> places;
    for (int p = 0; p < plan_.size(); ++p)
        if (RapportCopie::ajour(rapport_.lignes[p]))
            places << p;
    if (places.isEmpty())
        return false;
    examiner(
        [sources = sources_] {
            return Controle{controler(sources), {}};
        },
        [this, places](const Controle&) {
            if (Refus r = commencer(places, true))
                emit refusee(r);
        });
    return true;
}

// An empty places list starts afresh over the whole plan and clears the report and errors; a list
// of places runs a round over those alone, keeping the earlier results. E.g. retrying places 1 and
// 3 of four builds task 0 for place 1 and task 1 for place 3. Only an empty plan is refused.
SessionCopie::Refus SessionCopie::commencer(const QList<int>& places, bool forcer)
{
    if (plan_.isEmpty())
        return {Refus::SansDestination, {}, {}};
    // No places: the whole plan, a new session.
    if (places.isEmpty()) {
        places_.clear();
        for (int i = 0; i < plan_.size(); ++i)
            places_ << i;
        erreurs_ = QList<Erreur>(plan_.size());
        rapport_ = {};
    } else {
        places_ = places;
    }
    taches_.clear();
    for (int p : places_) {
        // Task i of the round stands for place places_[i]; conclure and ligne rely on this order.
        Tache t = plan_[p];
        // Of a folder tried again, only what failed, once every file of it was tried.
        const copie::ResultatDossier& d = dossiers_.value(p);
        if (!places.isEmpty() && t.dossier && d.entier)
            t.seulement = d.echecs;
        taches_ << t;
    }
    if (identites_)
        identites_->nouvellecopie();
    // The last round goes first: its threads are joined before the next one starts.
    bilan_.reset();
    // tour_ is reset after bilan_ because bilan_ was built on a reference to the round.
    tour_.reset();
    tour_ = std::make_unique<CopieTous>(taches_, transport_, 4, travail_);
    // A forced recopy turns toujours on for its round even when the session's own flag is off.
    tour_->toujours = toujours || forcer;
    tour_->comparer = comparer;
    bilan_ = std::make_unique<Bilan>(*tour_);
    // The connection is queued, so conclure runs on this object's thread whichever thread the
    // round ends on.
    connect(tour_.get(), &CopieTous::fin, this, &SessionCopie::conclure, Qt::QueuedConnection);
    encours_ = true;
    emit tourcommence();
    tour_->demarrer();
    return {};
}

void SessionCopie::conclure()
{
    // A fin arriving when no round is running is ignored.
    if (!encours_ || !tour_)
        return;
    const RapportCopie tour = tour_->rapport();
    const QList<Erreur> resultats = tour_->resultats();
    // After a fresh start the report was cleared, so the first round supplies the whole report and
    // dossiers_ is sized to match; later rounds overwrite only their own places.
    if (rapport_.lignes.isEmpty()) {
        rapport_ = tour;
        dossiers_ = QList<copie::ResultatDossier>(tour.lignes.size());
    }
    for (int i = 0; i < places_.size(); ++i) {
        rapport_.lignes[places_[i]] = ligne(i, places_[i], tour.lignes[i]);
        erreurs_[places_[i]] = resultats[i];
    }
    encours_ = false;
    // Without a wake-up in progress, the session ends with the round.
    if (!reveil_) {
        emit finie();
        return;
    }
    // While machines are switched on, those that answered meanwhile go next.
    if (!enattente_.isEmpty() && !tour_->annulee()) {
        commencer(std::exchange(enattente_, {}));
        return;
    }
    // The wake-up ends here only if it has finished as well; otherwise Reveil::fin calls
    // terminerreveil later.
    terminerreveil();
}

QList<allumage::Hote> SessionCopie::eteintes() const
{
    QList<allumage::Hote> hotes;
    // Each host is listed once, taken from failures marked as switched off whose destination
    // yields a host.
    for (int p = 0; p < erreurs_.size(); ++p)
        if (erreurs_[p].eteinte())
            if (const std::optional<allumage::Hote> h = allumage::hote(plan_[p].dest);
                h && !hotes.contains(*h))
                hotes << *h;
    return hotes;
}

RapportCopie SessionCopie::rapport(const Carnet& carnet) const
{
    RapportCopie r = rapport_;
    // A switched-off mark is kept only where the address book gives an address for the host.
    for (int p = 0; p < r.lignes.size() && p < plan_.size(); ++p)
        if (r.lignes[p].eteinte) {
            const std::optional<allumage::Hote> h = allumage::hote(plan_[p].dest);
            r.lignes[p].eteinte = h && carnet.adresse(h->nom);
        }
    return r;
}

// Allowed only between rounds, after at least one round, and when some host failed as switched
// off; each machine that answers then triggers relancer.
bool SessionCopie::allumer(Carnet& carnet, int limite)
{
    if (encours() || !tour_)
        return false;
    const QList<allumage::Hote> hotes = eteintes();
    if (hotes.isEmpty())
        return false;
    enattente_.clear();
    reveil_ = std::make_unique<Reveil>(hotes, carnet, limite);
    connect(reveil_.get(), &Reveil::allume, this, &SessionCopie::relancer, Qt::QueuedConnection);
    connect(reveil_.get(), &Reveil::fin, this, &SessionCopie::terminerreveil, Qt::QueuedConnection);
    emit reveilcommence();
    reveil_->demarrer();
    return true;
}

void SessionCopie::relancer(int poste)
{
    // Signals for a cancelled machine, or arriving after the wake-up ended, are ignored.
    if (!reveil_ || reveil_->postes().value(poste).etat == Reveil::Etat::Annule)
        return;
    const allumage::Hote h = reveil_->postes()[poste].hote;
    for (int p = 0; p < plan_.size(); ++p)
        if (erreurs_[p] && !enattente_.contains(p) && allumage::hote(plan_[p].dest) == h)
            enattente_ << p;
    std::sort(enattente_.begin(), enattente_.end());
    if (!encours_ && !enattente_.isEmpty())
        commencer(std::exchange(enattente_, {}));
}

void SessionCopie::terminerreveil()
{
    // Ends only when no round is running and the wake-up is finished, so finie comes from
    // whichever of conclure or Reveil::fin arrives last.
    if (!reveil_ || encours_ || !reveil_->fini())
        return;
    // Queued signals of the machines may still be on their way: none is read after this.
    reveil_.reset();
    enattente_.clear();
    emit finie();
}

// Report lines of folder copies merge their results across rounds: a full pass replaces the
// folder's record, a partial retry that reached the folder adds to it, and the line is rebuilt
// from the merged record while keeping this round's bytes and duration.
LigneRapport SessionCopie::ligne(int i, int place, const LigneRapport& tour)
{
    const Tache& t = taches_[i];
    if (!t.dossier || travail_ != CopieTous::Travail::Copie)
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
    LigneRapport l =
        LigneRapport::dedossier(t, e, dossiers_[place], tour_->remis(i), tour_->sansdate(i));
    l.octets = tour.octets;
    l.duree = tour.duree;
    return l;
}

// These read the last round only, indexed by its tasks and not by plan places.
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
