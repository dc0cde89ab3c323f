/*
 * Plans one task per non-blank line and chosen source, then runs the copies with one worker per
 * station: copies into one station run in line order, and different stations run side by side. The
 * semaphore tours_ caps how many transfers proceed at once. verrou_ guards etats_ and resultats_,
 * which workers write while etats() and rapport() read them. annule_ makes copies not yet started
 * fail at once, and reaches the transport through both callbacks.
 */
#include "copietous.h"

#include "platform/copiefichier.h"
#include "platform/transport.h"

#include <QMap>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

int RapportCopie::reussis() const
{
    return static_cast<int>(std::count_if(lignes.begin(), lignes.end(),
                                          [](const LigneRapport& l) { return l.reussi; }));
}

// Only successes are counted: 0 of 3 gives « Aucune copie n'a réussi (3 tentées). », and 2 of 3
// gives « 2 copies réussies sur 3. », with %2 filling both agreements.
QString RapportCopie::resume() const
{
    const int n = reussis();
    const int total = static_cast<int>(lignes.size());
    if (n == 0)
        return QStringLiteral("Aucune copie n'a réussi (%1 tentée%2).")
            .arg(total)
            .arg(total > 1 ? QStringLiteral("s") : QString());
    return QStringLiteral("%1 copie%2 réussie%2 sur %3.")
        .arg(n)
        .arg(n > 1 ? QStringLiteral("s") : QString())
        .arg(total);
}

// The error number picks the sentence: not found adds the advice to choose the file again, not a
// regular file quotes the reason, and any other gives the number and the description.
QString messagesource(const QString& source, const Erreur& e)
{
    switch (e.numero) {
    case copie::errintrouvable:
        return QStringLiteral("Le fichier à copier est introuvable :\r\n%1\r\n\r\n"
                              "Choisissez-le de nouveau avec « Ouvrir... ».")
            .arg(source);
    case copie::errpasfichier:
        return QStringLiteral("Le fichier à copier n'est pas un fichier ordinaire :\r\n%1\r\n(%2)")
            .arg(source, e.raison);
    default:
        return QStringLiteral("Le fichier à copier ne peut pas être lu :\r\n%1\r\n\r\n"
                              "Erreur %2 : %3")
            .arg(source)
            .arg(e.numero)
            .arg(e.description);
    }
}

// Blank lines are skipped, but i keeps the line's index, so report rows number lines as written.
// The name is what follows the last '/': line « x/ » with source « /a/b.txt » gives name « b.txt »
// and display « x/b.txt ».
QList<Tache> planifier(const Lignes& lignes, const QStringList& sources)
{
    QList<Tache> taches;
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i) {
        const QString& ligne = lignes[i];
        if (ligne.trimmed().isEmpty())
            continue;
        for (const QString& source : sources) {
            const QString nom = source.section(QLatin1Char('/'), -1);
            taches.append({i, source, nom, ligne + nom, destination(ligne, nom)});
        }
    }
    return taches;
}

namespace {
// A station that did not answer is recognised by these network errnos, or by a reason starting
// with « station injoignable ».
bool injoignable(const Erreur& e)
{
    switch (e.errnum) {
    case ETIMEDOUT:
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return true;
    default:
        return e.raison.startsWith(QStringLiteral("station injoignable"));
    }
}
} // namespace

// Parallelism is clamped to 1..64 (0 gives 1, 100 gives 64) and is also the number of transfer
// tokens; etats_ and resultats_ get one slot per task, indexed like taches_.
CopieTous::CopieTous(QList<Tache> taches, Transport& transport, int parallelisme)
    : taches_(std::move(taches)), transport_(transport),
      parallelisme_(std::clamp(parallelisme, 1, 64)), tours_(parallelisme_), etats_(taches_.size()),
      resultats_(taches_.size())
{
}

// Returns a copy taken under the lock, so the caller gets one consistent snapshot while workers go
// on.
QList<CopieTous::Etat> CopieTous::etats() const
{
    std::lock_guard garde(verrou_);
    return etats_;
}

void CopieTous::copier(int i)
{
    {
        std::lock_guard garde(verrou_);
        etats_[i].phase = EnCours;
    }
    Erreur e;
    // A cancellation seen before the transfer gives an error without calling the transport.
    if (annule_) {
        e = Erreur::autre(copie::errannulee, QStringLiteral("Interruption par l'utilisateur"),
                          QStringLiteral("non copié (copie annulée)"));
    } else {
        bool tour = false;
        // Waits for a token by polling every 50 ms, so a cancellation is noticed; tour records
        // whether a token was taken, so that only a taken token is released.
        auto pret = [this, &tour] {
            while (!annule_)
                if (tours_.try_acquire_for(std::chrono::milliseconds(50)))
                    return tour = true;
            return false;
        };
        e = transport_.copier(
            taches_[i].source, taches_[i].dest,
            [this, i](qint64 fait, qint64 total) {
                std::lock_guard garde(verrou_);
                etats_[i].fait = fait;
                etats_[i].total = total;
                return !annule_;
            },
            pret);
        if (tour)
            tours_.release();
    }
    // Phase and result are set together under the lock, so a reader never sees Finie without its
    // result.
    std::lock_guard garde(verrou_);
    etats_[i].phase = Finie;
    resultats_[i] = e;
}

void CopieTous::executer()
{
    // One queue per station, in line order.
    QMap<QString, QList<int>> parstation;
    QStringList ordre;
    for (int i = 0; i < taches_.size(); ++i) {
        const QString& s = taches_[i].dest.station;
        if (!parstation.contains(s))
            ordre << s;
        parstation[s].append(i);
    }
    std::atomic<int> suivante{0};
    // Each thread takes the next station from suivante and runs all its tasks one after the other,
    // so no two threads share a station.
    auto travail = [&] {
        for (int k; (k = suivante++) < ordre.size();) {
            std::optional<Erreur> eteinte;
            for (int i : parstation.value(ordre[k])) {
                // A station found switched off stays so for the rest of this copy: its
                // other lines fail at once instead of waiting out the delay again.
                if (eteinte) {
                    std::lock_guard garde(verrou_);
                    etats_[i].phase = Finie;
                    resultats_[i] = *eteinte;
                    continue;
                }
                copier(i);
                std::lock_guard garde(verrou_);
                // Lines with an empty station name are never marked as switched off; each is tried
                // on its own.
                if (!ordre[k].isEmpty() && injoignable(resultats_[i]))
                    eteinte = resultats_[i];
            }
        }
    };
    // One worker per station, the caller being one of them: 3 stations give 2 new threads plus the
    // caller, while tours_ still limits the transfers themselves.
    const int n = static_cast<int>(ordre.size());
    std::vector<std::thread> fils;
    for (int t = 1; t < n; ++t)
        fils.emplace_back(travail);
    travail();
    for (std::thread& f : fils)
        f.join();
    finie_ = true;
}

// Rows are built under the lock from resultats_: poste is the line index + 1, and each success
// reads « copié ».
RapportCopie CopieTous::rapport() const
{
    RapportCopie r;
    std::lock_guard garde(verrou_);
    for (int i = 0; i < taches_.size(); ++i) {
        const Erreur& e = resultats_[i];
        r.lignes.append({taches_[i].ligne + 1, taches_[i].nom, taches_[i].affichage, !e.echec(),
                         e.echec() ? e.raison : QStringLiteral("copié")});
    }
    return r;
}
