#pragma once

#include "paths/module1.h"
#include "platform/destination.h"
#include "platform/erreurs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <semaphore>

class Transport;

// One file onto one line.
struct Tache {
    int ligne = 0;     // 0 to 9
    QString source;    // the file's full path
    QString nom;       // the name it takes at the destination
    QString affichage; // the line's text followed by the name, as the user typed it
    Destination dest;
};

struct LigneRapport {
    int poste = 0; // 1 to 10
    QString fichier;
    QString destination;
    bool reussi = false;
    QString resultat; // "copié", or the reason in plain words
};

struct RapportCopie {
    QList<LigneRapport> lignes;

    int reussis() const;
    bool toutreussi() const { return reussis() == lignes.size(); }
    QString resume() const;
};

// What "Copier" says of a source it refuses before copying anything.
QString messagesource(const QString& source, const Erreur& e);

// Every source onto every filled line, in line order. A line of nothing but spaces
// is no station: it is left out.
QList<Tache> planifier(const Lignes& lignes, const QStringList& sources);

// Runs the copies: those to distinct stations at the same time, those to one station
// one after the other in line order, so that of two lines naming the same folder the
// later one's copy is what stays. Every station is sought at once, so that switched-off
// ones cost one delay together; the data of at most `parallelisme` copies moves at a time.
class CopieTous {
public:
    enum Phase { Attente, EnCours, Finie };
    struct Etat {
        Phase phase = Attente;
        qint64 fait = 0;
        qint64 total = 0;
    };

    CopieTous(QList<Tache> taches, Transport& transport, int parallelisme = 4);

    // Blocks until every copy has ended or been given up.
    void executer();
    // Stops cleanly: the copies under way are rolled back, the rest are not started.
    void annuler() { annule_ = true; }
    bool annulee() const { return annule_; }
    bool finie() const { return finie_; }

    const QList<Tache>& taches() const { return taches_; }
    QList<Etat> etats() const;
    // Once finished: one result per task, in order.
    const QList<Erreur>& resultats() const { return resultats_; }
    RapportCopie rapport() const;

private:
    void copier(int i);

    QList<Tache> taches_;
    Transport& transport_;
    int parallelisme_;
    std::atomic<bool> annule_{false};
    std::atomic<bool> finie_{false};
    std::counting_semaphore<64> tours_;
    mutable std::mutex verrou_;
    QList<Etat> etats_;
    QList<Erreur> resultats_;
};
