#pragma once

#include "allumage.h"

#include <QList>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class Carnet;

// Switches machines on and waits for them: each one is tried first (one already on is
// left alone), a switched-off one whose hardware address is known gets the magic packet
// (one per address, whatever the names that reach it), then is tried every second until
// it answers or the limit passes. Every machine is waited for at once, off the caller's
// thread; it tells by signals, queued to receivers of other threads.
class Reveil : public QObject {
    Q_OBJECT
public:
    enum class Etat { Recherche, DejaAllume, Inconnue, Demarrage, Reveille, Muet, Annule, Echec };
    struct Poste {
        allumage::Hote hote;
        Etat etat = Etat::Recherche;
        int secondes = 0; // since the packet went
        QString raison;   // why the packet could not go
    };

    // `limite`: how long a machine is waited for once woken, in seconds.
    // A machine that answers teaches `carnet` its address.
    Reveil(QList<allumage::Hote> hotes, Carnet& carnet, int limite, QObject* parent = nullptr);
    // Stops waiting and joins what still waits.
    ~Reveil() override;

    void demarrer();
    // Stops waiting at once.
    void annuler();
    bool fini() const;
    QList<Poste> postes() const;
    int limite() const { return limite_; }

    // The words of a machine's state; `court` for a terminal's line.
    static QString texte(const Poste& p, bool court = false);

signals:
    void change(int poste);
    // It answers: on already, or woken.
    void allume(int poste);
    void fin();

private:
    void attendre(int i);
    void etat(int i, Reveil::Etat e, int secondes = 0, const QString& raison = {});

    Carnet& carnet_;
    const int limite_;
    mutable std::mutex verrou_;
    std::condition_variable arret_;
    bool annule_ = false;
    int restants_ = 0;
    QList<Poste> postes_;
    std::set<QByteArray> envoyes_; // the addresses a packet went to
    std::vector<std::thread> fils_;
};
