#pragma once

#include "copy/bilan.h"
#include "copy/copietous.h"
#include "copy/plan.h"
#include "copy/rapport.h"
#include "network/identites.h"
#include "wake/reveil.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class Carnet;
class Transport;

// One "Copier", from its first round to its last: the sources checked, the plan, the
// copies run off the caller's thread, the report kept across rounds, the failed lines
// tried again on request. The window and the command line only start it, answer its
// questions and show what it tells: it never blocks its caller, not even to look at the
// sources (a mount that does not answer), and it tells by signals.
class SessionCopie : public QObject {
    Q_OBJECT
public:
    // Why nothing was started.
    struct Refus {
        enum Motif { Aucun, Source, SansDestination, Casse, MotifRefuse };
        Motif motif = Aucun;
        QString source; // the refused file, for Source; the pattern, for MotifRefuse
        Erreur erreur;
        QStringList noms = {}; // for Casse: two names that differ only by case
        explicit operator bool() const { return motif != Aucun; }
    };

    // `identites`: the run's credentials, if shares are to be reached.
    explicit SessionCopie(Transport& transport, Identites* identites = nullptr,
                          QObject* parent = nullptr);
    // Stops what still runs and waits for it (a look at a source that does not answer
    // included).
    ~SessionCopie() override;

    // Whether every source can be copied: the first refused one, if any.
    static Refus controler(const QStringList& sources);

    // Credentials a share wants are asked through identitedemandee, which must then be
    // answered by repondre(); without this, no question is ever asked.
    void questionner();

    // A new session: every source onto every filled line, once the sources are checked
    // on a thread of the session's. False when a session is under way already. Then
    // either the round starts (tourcommence) or refusee tells why nothing was started.
    bool copier(const QStringList& sources, const Lignes& lignes);
    // A new session that brings back from every filled line what matches `motifs`, each
    // line into a new folder of its own inside `vers` (see ramassage::ramasser). Nothing is
    // written on the lines. False when a session is under way already; refusee tells a
    // pattern that could leave a line's folder.
    bool ramasser(const QStringList& motifs, const Lignes& lignes, const QString& vers);
    // Send every file, even to a line whose destination already holds it.
    bool toujours = false;
    // Tell a file already there by its bytes, read back, rather than by its size and date.
    bool comparer = false;
    // A new session that only checks what a copy of `source` (none: any file) would find
    // on each filled line.
    Refus verifier(const Lignes& lignes, const QString& source = {});
    // Once a round has ended: the lines that failed, again, after the sources are
    // checked again, as copier() does. False, with nothing started, when no line failed.
    bool reessayer();
    // Once a round has ended: the lines whose station already held what they copy (every
    // file, or some of a folder), again, sending it all the same, as reessayer() does for
    // failures. False, with nothing started, when no line is so.
    bool recopier();
    // Once a round has ended: the stations of the lines that failed because they could
    // not be reached are switched on (those whose address `carnet` knows) and waited for
    // up to `limite` seconds; the failed lines of each one that answers are tried again at
    // once. False, with nothing started, when no line failed so.
    bool allumer(Carnet& carnet, int limite = 180);
    // The machines of the lines that failed because they could not be reached.
    QList<allumage::Hote> eteintes() const;
    // The report as offered to the user: a line that could not be reached is said
    // switched off only when `carnet` knows its machine's address, so that it can be
    // switched on.
    RapportCopie rapport(const Carnet& carnet) const;
    // Stops cleanly: the copies under way are rolled back, the rest are not started, and
    // no machine is waited for any longer.
    void annuler();
    // The answer to identitedemandee: nothing if the user gave up.
    void repondre(std::optional<Identite> identite);

    // The session brings work back from the lines (ramasser()) rather than copying.
    bool ramassage() const { return travail_ == CopieTous::Travail::Ramassage; }
    // The sources are being checked, a round runs, or machines are being switched on.
    bool encours() const { return controle_ || encours_ || reveil_; }
    // The machines being switched on, or null.
    Reveil* reveil() const { return reveil_.get(); }
    // The user asked the round to stop.
    bool annulee() const;
    // The round under way, or the last one: its copies, where they stand, their results
    // and the old files put back in place in each one's folder.
    const QList<Tache>& taches() const { return taches_; }
    Bilan& bilan() { return *bilan_; }
    QList<Erreur> resultats() const;
    QStringList remis(int tache) const;
    // Every line of the session, each with the result of the last round that copied it.
    const RapportCopie& rapport() const { return rapport_; }

signals:
    // A round starts: bilan() tells how its copies go.
    void tourcommence();
    // copier() or reessayer() started nothing: a source refused, no line, or two names
    // one station takes for one.
    void refusee(const SessionCopie::Refus& refus);
    // Machines are being switched on: reveil() tells how it goes.
    void reveilcommence();
    // A share refuses a guest: the user's account is wanted (see questionner()).
    void identitedemandee(const QString& station, const QString& partage, bool refus);
    // The round has ended (or, while switching machines on, the last round once every
    // machine has answered or been given up); rapport() holds its results.
    void finie();

private:
    // What the sources' check found; the plan, for a new session.
    struct Controle {
        Refus refus;
        QList<Tache> plan;
    };
    // `travail` on the session's checking thread, then `suite` with its result on the
    // session's own thread, unless the session was stopped meanwhile (finie is told).
    void examiner(std::function<Controle()> travail, std::function<void(const Controle&)> suite);
    // A round of these places of the plan; `forcer`: sending even what a station holds.
    Refus commencer(const QList<int>& places, bool forcer = false);
    void conclure();
    // A machine answered: its failed lines, as soon as no round runs.
    void relancer(int poste);
    // The waking is over once no machine is waited for and no round runs.
    void terminerreveil();
    // A folder's line of the report, after this round's task `i` at the report's `place`.
    LigneRapport ligne(int i, int place, const LigneRapport& tour);
    // The question waiting, asked on the session's thread.
    void poser();
    // Waits on a copying thread for repondre().
    std::optional<Identite> attendrereponse(const QString& station, const QString& partage,
                                            bool refus);

    Transport& transport_;
    Identites* identites_ = nullptr;
    // What the session's rounds do on each line: copy, only check, or bring back.
    CopieTous::Travail travail_ = CopieTous::Travail::Copie;
    QStringList sources_;
    QList<Tache> plan_;     // every task of the session
    QList<Erreur> erreurs_; // each task's last result
    QList<Tache> taches_;   // this round's
    QList<int> places_;     // where each task of this round sits in the plan
    RapportCopie rapport_;
    std::unique_ptr<Reveil> reveil_;
    QList<int> enattente_; // places whose machine answered, for the next round
    // For each line of the report that copies a folder: what is copied of it so far.
    QList<copie::ResultatDossier> dossiers_;
    std::unique_ptr<CopieTous> tour_;
    std::unique_ptr<Bilan> bilan_;
    bool encours_ = false;
    std::thread controleur_; // looks at the sources
    bool controle_ = false;  // until its result is read here
    bool abandon_ = false;   // stopped while it looked

    std::mutex verrou_;
    std::condition_variable repondu_;
    bool attente_ = false; // a copying thread waits for an answer
    struct Question {
        QString station;
        QString partage;
        bool refus = false;
    } question_;
    std::optional<Identite> reponse_;
};

Q_DECLARE_METATYPE(SessionCopie::Refus)
