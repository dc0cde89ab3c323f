/*
 * Keeps one progress state per task of a CopieTous, updated from its signals, and adds them into
 * totals. Each signal writes the row of its task index and sets a flag that `change` reports once
 * and then clears. `somme` gives a task whose size is not yet known the size reported by another
 * task with the same source.
 */
#include "bilan.h"

#include "copietous.h"

#include <QHash>

Bilan::Bilan(CopieTous& copie, QObject* parent)
    : QObject(parent), copie_(copie), etats_(copie.taches().size())
{
    connect(&copie_, &CopieTous::commencee, this, [this](int i) {
        etats_[i].phase = Etat::EnCours;
        change_ = true;
    });
    connect(&copie_, &CopieTous::avance, this, [this](int i, qint64 fait, qint64 total) {
        etats_[i].fait = fait;
        etats_[i].total = total;
        change_ = true;
    });
    connect(&copie_, &CopieTous::fichiers, this, [this](int i, int faits, int total) {
        etats_[i].faits = faits;
        etats_[i].fichiers = total;
        change_ = true;
    });
    connect(&copie_, &CopieTous::terminee, this, [this](int i) {
        etats_[i].phase = Etat::Finie;
        change_ = true;
    });
}

Bilan::Somme Bilan::somme() const
{
    const QList<Tache>& taches = copie_.taches();
    // Example: two tasks copy source A; the first has reported 500 and the second has not started,
    // so each weighs 500 and the total is 1000.
    QHash<QString, qint64> tailles;
    for (int i = 0; i < etats_.size(); ++i)
        if (etats_[i].total >= 0)
            tailles.insert(taches[i].source, etats_[i].total);
    Somme s;
    s.taches = static_cast<int>(etats_.size());
    for (int i = 0; i < etats_.size(); ++i) {
        const Etat& e = etats_[i];
        const qint64 poids = e.total >= 0 ? e.total : tailles.value(taches[i].source, 0);
        s.total += poids;
        if (e.fichiers >= 0) {
            s.fichiers += e.fichiers;
            // A finished task counts all of its files as done.
            s.faits += e.phase == Etat::Finie ? e.fichiers : e.faits;
        }
        if (e.phase == Etat::Finie) {
            ++s.finies;
            // A finished task counts its full weight, whatever its last reported progress was.
            s.fait += poids;
        } else if (e.phase == Etat::EnCours) {
            s.fait += e.fait;
        }
    }
    return s;
}

bool Bilan::change()
{
    return std::exchange(change_, false);
}

QString Bilan::terminees(int finies, int taches)
{
    // Singular for 0 or 1, so "1 copie terminée sur 3"; plural from 2 on.
    return (finies > 1 ? QStringLiteral("%1 copies terminées sur %2")
                       : QStringLiteral("%1 copie terminée sur %2"))
        .arg(finies)
        .arg(taches);
}
