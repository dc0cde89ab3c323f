/*
 * Runs a list of copy, check or gathering lines through a Transport, with one thread per
 * destination machine taking that machine's lines in order and a shared pool of turns limiting how
 * many work at once. demarrer starts an organiser thread that first asks which machine each
 * station is (waiting at most five seconds), groups the lines by machine, runs the groups, then
 * marks the run finished and emits fin. Each line's result, bytes, duration and lists sit in
 * vectors sized to the task count and guarded by verrou_, so other threads read consistent copies.
 * attendre blocks until the run is finished, and the destructor asks the stop and joins every
 * thread.
 */
#include "copietous.h"

#include "transport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/stat.h>

// The parallelism is clamped to 1..64, so 0 gives one turn and 100 gives 64; durations start at
// -1, so a line never run shows none.
CopieTous::CopieTous(QList<Tache> taches, Transport& transport, int parallelisme, Travail travail)
    : taches_(std::move(taches)), transport_(transport), travail_(travail),
      tours_(std::clamp(parallelisme, 1, 64), arret_), resultats_(taches_.size()),
      remis_(taches_.size()), sansdate_(taches_.size()), ajour_(taches_.size()),
      octets_(taches_.size()), durees_(taches_.size(), -1), dossiers_(taches_.size())
{
}

CopieTous::~CopieTous()
{
    // The stop comes before the joins so that the organiser and its copies give up instead of
    // running to the end; joinable is false when demarrer was never called.
    arret_.declencher();
    if (organisateur_.joinable())
        organisateur_.join();
    // The stop is asked: every name look-up has given up, or soon does.
    for (std::thread& r : recherches_)
        r.join();
}

bool CopieTous::finie() const
{
    std::lock_guard g(verrou_);
    return finie_;
}

void CopieTous::conclure(int i, const Erreur& e)
{
    {
        std::lock_guard g(verrou_);
        // The result is stored before the signal, so a slot that reads resultats() on terminee
        // already finds it.
        resultats_[i] = e;
    }
    emit terminee(i);
}

void CopieTous::copier(int i)
{
    emit commencee(i);
    // A line that could never be copied says why, stopped or not.
    if (taches_[i].dest.voie == Destination::Indisponible) {
        conclure(i, taches_[i].dest.refus);
        return;
    }
    // A stop asked before the line starts ends it as cancelled without touching the transport.
    if (arret_.demande()) {
        conclure(i, Erreur::de(Cause::Annulee));
        return;
    }
    bool tour = false;
    QElapsedTimer duree;
    duree.start();
    Conduite conduite;
    conduite.arret = &arret_;
    // The transport calls pret when it is ready to work; `tour` records whether a turn was
    // actually taken, so that only a taken turn is given back.
    conduite.pret = [this, &tour] { return tour = tours_.prendre(); };
    conduite.avance = [this, i](qint64 fait, qint64 total) {
        {
            std::lock_guard g(verrou_);
            octets_[i] = fait;
        }
        emit avance(i, fait, total);
    };
    conduite.fichiers = [this, i](int faits, int total) { emit fichiers(i, faits, total); };
    struct stat source {};
    // Only a single file being checked, whose source can be stat'ed, gets a size and fingerprint,
    // so that the check can weigh free space and tell whether the destination already holds the
    // same file.
    if (travail_ == Travail::Verification && !taches_[i].source.isEmpty() && !taches_[i].dossier &&
        ::stat(QFile::encodeName(taches_[i].source).constData(), &source) == 0) {
        conduite.place = source.st_size;
        conduite.empreinte = Empreinte{source.st_size, source.st_mtim};
    }
    conduite.remis = [this, i](const QString& nom) {
        std::lock_guard g(verrou_);
        remis_[i] << nom;
    };
    conduite.sansdate = [this, i] {
        std::lock_guard g(verrou_);
        sansdate_[i] = true;
    };
    conduite.ajour = [this, i] {
        std::lock_guard g(verrou_);
        ajour_[i] = true;
    };
    conduite.toujours = toujours;
    conduite.comparer = comparer;
    // How many lines can work at once: with 3 lines and 8 turns it is 3.
    conduite.ensemble = int(std::min<qsizetype>(taches_.size(), tours_.nombre()));
    Erreur e;
    if (travail_ == Travail::Verification) {
        // A folder's line inside the folder itself, as its copy would find it.
        if (taches_[i].dossier && taches_[i].dest.voie == Destination::Locale)
            e = copie::dansledossier(taches_[i].source, taches_[i].dest.chemin);
        // The transport check runs only when the in-folder check found nothing wrong.
        if (!e)
            e = transport_.verifier(taches_[i].dest, conduite);
    } else if (travail_ == Travail::Ramassage) {
        copie::ResultatDossier dossier;
        e = transport_.ramasser(taches_[i].dest, taches_[i].motifs, taches_[i].vers, taches_[i].nom,
                                conduite, dossier);
        // A folder's partial result is kept even when the gathering failed.
        std::lock_guard g(verrou_);
        dossiers_[i] = std::move(dossier);
    } else if (taches_[i].dossier) {
        copie::ResultatDossier dossier;
        e = transport_.copierdossier(taches_[i].source, taches_[i].dest, conduite, dossier,
                                     taches_[i].seulement);
        std::lock_guard g(verrou_);
        dossiers_[i] = std::move(dossier);
    } else {
        e = transport_.copier(taches_[i].source, taches_[i].dest, conduite);
    }
    // A line that failed or stopped before asking for a turn gives none back.
    if (tour)
        tours_.rendre();
    {
        std::lock_guard g(verrou_);
        // The duration covers the whole line, the wait for a turn included.
        durees_[i] = duree.elapsed();
    }
    conclure(i, e);
}

void CopieTous::station(const QList<int>& lignes)
{
    // A station found switched off stays so for the rest of this copy: its other lines
    // fail at once instead of waiting out the delay again.
    std::optional<Erreur> eteinte;
    for (int i : lignes) {
        if (eteinte) {
            emit commencee(i);
            conclure(i, *eteinte);
            continue;
        }
        copier(i);
        std::lock_guard g(verrou_);
        // Only a line with a station whose failure says the station cannot be reached makes the
        // rest of the group fail with that same error.
        if (!taches_[i].dest.station.vide() && resultats_[i].injoignable())
            eteinte = resultats_[i];
    }
}

void CopieTous::demarrer()
{
    {
        std::lock_guard g(verrou_);
        // A second call does nothing, so executer after demarrer starts nothing twice.
        if (demarree_)
            return;
        demarree_ = true;
    }
    organisateur_ = std::thread([this] {
        organiser();
        {
            std::lock_guard g(verrou_);
            // finie_ is set under the lock before the notification, so attendre's predicate cannot
            // miss it.
            finie_ = true;
        }
        fini_.notify_all();
        emit fin();
    });
}

void CopieTous::organiser()
{
    // Which machine each station is, asked of all at once: a name that takes long to
    // resolve holds up the others by its own delay only. Those not known in time keep
    // their name.
    struct Reponses {
        std::mutex verrou;
        std::condition_variable pret;
        QHash<Station, Station> machines;
    };
    // Shared, so the answers stay alive for the look-up threads and the stop subscription,
    // whichever ends last.
    auto reponses = std::make_shared<Reponses>();
    QHash<Station, Destination> stations;
    // The first destination seen for each station stands for it in the look-up.
    for (const Tache& t : taches_)
        if (!stations.contains(t.dest.station))
            stations.insert(t.dest.station, t.dest);
    const Transport::Machine machine = transport_.machine();
    for (auto it = stations.cbegin(); it != stations.cend(); ++it)
        recherches_.emplace_back([machine, reponses, station = it.key(), d = it.value(), this] {
            const Station m = machine(d, arret_);
            std::lock_guard g(reponses->verrou);
            reponses->machines.insert(station, m);
            reponses->pret.notify_all();
        });
    {
        // The subscription wakes the wait below when the stop is asked, and ends with this block.
        const Arret::Abonnement abonnement = arret_.abonner([reponses] {
            std::lock_guard g(reponses->verrou);
            reponses->pret.notify_all();
        });
        std::unique_lock g(reponses->verrou);
        // The wait ends when every station has answered, the stop is asked, or five seconds pass.
        reponses->pret.wait_for(g, std::chrono::seconds(5), [&] {
            return reponses->machines.size() == stations.size() || arret_.demande();
        });
    }
    // A search still running goes on without holding up the copies; what it finds is no
    // longer read, and it gives up when this object goes.

    // One queue per machine, in line order.
    QHash<Station, QList<int>> parmachine;
    QList<Station> ordre;
    {
        std::lock_guard g(reponses->verrou);
        for (int i = 0; i < taches_.size(); ++i) {
            const Station& s = taches_[i].dest.station;
            // An empty station stays empty, and one with no answer keeps its own name; two
            // stations found to be the same machine share one queue.
            const Station m = s.vide() ? s : reponses->machines.value(s, s);
            if (!parmachine.contains(m))
                ordre << m;
            parmachine[m].append(i);
        }
    }
    std::vector<std::thread> fils;
    for (const Station& m : ordre)
        fils.emplace_back([this, lignes = parmachine.value(m)] { station(lignes); });
    for (std::thread& f : fils)
        f.join();
}

void CopieTous::attendre()
{
    std::unique_lock g(verrou_);
    // Blocks until the organiser has run every line.
    fini_.wait(g, [this] { return finie_; });
}

void CopieTous::executer()
{
    demarrer();
    attendre();
}

QList<Erreur> CopieTous::resultats() const
{
    std::lock_guard g(verrou_);
    // A copy taken under the lock, so later results do not change it.
    return resultats_;
}

QStringList CopieTous::remis(int tache) const
{
    std::lock_guard g(verrou_);
    // An index out of range gives an empty list instead of failing.
    return remis_.value(tache);
}

bool CopieTous::ajour(int tache) const
{
    std::lock_guard g(verrou_);
    return ajour_.value(tache);
}

bool CopieTous::sansdate(int tache) const
{
    std::lock_guard g(verrou_);
    return sansdate_.value(tache);
}

copie::ResultatDossier CopieTous::dossier(int tache) const
{
    std::lock_guard g(verrou_);
    return dossiers_.value(tache);
}

RapportCopie CopieTous::rapport() const
{
    RapportCopie r;
    r.ramassage = travail_ == Travail::Ramassage;
    // A gathering report takes its target from the first line.
    if (r.ramassage && !taches_.isEmpty())
        r.vers = taches_.first().vers;
    std::lock_guard g(verrou_);
    for (int i = 0; i < taches_.size(); ++i) {
        if (travail_ == Travail::Ramassage) {
            r.lignes.append(LigneRapport::deramassage(taches_[i], resultats_[i], dossiers_[i]));
            r.lignes.last().duree = durees_[i];
            continue;
        }
        // A folder copied in copy mode gets a folder line; every other line, folders being checked
        // included, gets a single-file line.
        r.lignes.append(
            taches_[i].dossier && travail_ == Travail::Copie
                ? LigneRapport::dedossier(taches_[i], resultats_[i], dossiers_[i], remis_[i],
                                          sansdate_[i])
                : LigneRapport::de(taches_[i], resultats_[i], remis_[i], sansdate_[i], ajour_[i]));
        // Sent: a folder's files already there count for nothing, though its progress
        // went past them.
        r.lignes.last().octets = taches_[i].dossier ? dossiers_[i].octets : octets_[i];
        r.lignes.last().duree = durees_[i];
    }
    return r;
}
