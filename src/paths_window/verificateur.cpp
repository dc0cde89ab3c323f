/*
 * Starts one verification CopieTous per call over the non-blank lines asked for, and keeps it in a
 * list until it ends. Each line has a generation counter raised by each new check, by oublier and
 * by annuler. A result is emitted only while the generation stored with its task still matches, so
 * verdicts for changed lines are dropped.
 */
#include "verificateur.h"

#include "copy/copietous.h"

Verificateur::Verificateur(Transport& transport, QObject* parent)
    : QObject(parent), transport_(transport)
{
}

Verificateur::~Verificateur() = default;

void Verificateur::verifier(const QList<int>& lignes, const Lignes& textes, const QString& source)
{
    QList<Tache> taches;
    Lot lot;
    for (int i : lignes) {
        if (textes[i].trimmed().isEmpty())
            continue;
        ++generations_[i];
        taches.append(tacheverification(i, textes[i], source));
        lot.generations.append(generations_[i]);
    }
    if (taches.isEmpty())
        return;
    lot.copie =
        std::make_unique<CopieTous>(taches, transport_, 4, CopieTous::Travail::Verification);
    CopieTous* copie = lot.copie.get();
    lots_.push_back(std::move(lot));
    auto ici = std::prev(lots_.end());
    // The stored list iterator stays valid while other lots are added or erased, since std::list
    // never moves its elements.
    connect(copie, &CopieTous::terminee, this, [this, copie, ici](int t) {
        const Tache& tache = copie->taches()[t];
        if (ici->generations[t] == generations_[tache.ligne])
            emit verdict(tache.ligne, Verdict::de(tache, copie->resultats()[t], copie->remis(t),
                                                  copie->ajour(t)));
    });
    // Ended, it goes once its last verdict is read; its threads have nothing left to do.
    connect(copie, &CopieTous::fin, this, [this, ici] {
        // The erase is queued so the CopieTous is not destroyed inside its own fin signal.
        QMetaObject::invokeMethod(
            this, [this, ici] { lots_.erase(ici); }, Qt::QueuedConnection);
    });
    copie->demarrer();
}

void Verificateur::oublier(int ligne)
{
    ++generations_[ligne];
}

void Verificateur::annuler()
{
    for (int i = 0; i < 10; ++i)
        ++generations_[i];
    for (Lot& l : lots_)
        l.copie->annuler();
}
