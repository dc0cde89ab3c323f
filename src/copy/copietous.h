#pragma once

#include "arret.h"
#include "cause.h"
#include "plan.h"
#include "rapport.h"

#include <QList>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class Transport;

// Runs the copies: those to distinct stations at the same time, those to one station
// one after the other in line order, so that of two lines naming the same folder the
// later one's copy is what stays. Two names of one machine are one station. Every station is sought
// at once, so that switched-off ones cost one delay together; the data of at most `parallelisme`
// copies moves at a time. It tells how it goes by signals, queued to receivers of other threads.
class CopieTous : public QObject {
    Q_OBJECT
public:
    // What is done on each line: the copy, only the check of what a copy would find, or
    // the collection of what the line holds (see Tache::motifs).
    enum class Travail { Copie, Verification, Ramassage };

    CopieTous(QList<Tache> taches, Transport& transport, int parallelisme = 4,
              Travail travail = Travail::Copie);
    // Stops what still runs and waits for it.
    ~CopieTous() override;

    // Starts the copies on threads of their own and returns at once.
    void demarrer();
    // Waits until every copy has ended or been given up (for callers without an event loop).
    void attendre();
    // demarrer() then attendre().
    void executer();
    // Stops cleanly: the copies under way are rolled back, the rest are not started.
    void annuler() { arret_.declencher(); }
    bool annulee() const { return arret_.demande(); }
    bool finie() const;

    const QList<Tache>& taches() const { return taches_; }
    // Once finished: one result per task, in order.
    QList<Erreur> resultats() const;
    // The old files put back in place in the task's folder (see Conduite::remis).
    QStringList remis(int tache) const;
    // Whether the destination did not keep the dates of a file the task copied.
    bool sansdate(int tache) const;
    // Whether the task's destination already held its file: nothing was sent.
    bool ajour(int tache) const;
    // Send every file, even to a destination that already holds it. Set before it starts.
    bool toujours = false;
    // Read back a file of the same size at a destination and compare its bytes, whatever
    // its date. Set before it starts.
    bool comparer = false;
    // Once finished, for a folder's or a collection's task: what was copied of it.
    copie::ResultatDossier dossier(int tache) const;
    RapportCopie rapport() const;

signals:
    void commencee(int tache);
    void avance(int tache, qint64 fait, qint64 total);
    // For a folder's task: its files done, copied or not, and all it holds.
    void fichiers(int tache, int faits, int total);
    void terminee(int tache);
    // Every copy has ended.
    void fin();

private:
    void copier(int i);
    void conclure(int i, const Erreur& e);
    void station(const QList<int>& lignes);
    // Finds which machine each station is, then runs one queue per machine.
    void organiser();

    const QList<Tache> taches_;
    Transport& transport_;
    const Travail travail_;
    Arret arret_;
    Tours tours_;
    mutable std::mutex verrou_;
    std::condition_variable fini_;
    QList<Erreur> resultats_;
    QList<QStringList> remis_;
    QList<bool> sansdate_, ajour_;
    QList<qint64> octets_, durees_; // what each copy sent, and how long it took (ms)
    QList<copie::ResultatDossier> dossiers_;
    bool demarree_ = false;
    bool finie_ = false;
    std::thread organisateur_;
    // The name look-ups, given up and joined at the end: none outlives the copy.
    std::vector<std::thread> recherches_;
};
