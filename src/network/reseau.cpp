#include "reseau.h"

#include "identites.h"
#include "protocole.h"
#include "wake/allumage.h"
#include "wake/carnet.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace reseau {
namespace {

Erreur echeccopieur(const QString& pourquoi)
{
    return Erreur::de(Cause::CopieurIndisponible, pourquoi);
}

// Sent without SIGPIPE: a copier that died must not take this program with it.
bool envoyer(int fd, const QByteArray& l)
{
    qsizetype fait = 0;
    while (fait < l.size()) {
        const ssize_t n = ::send(fd, l.constData() + fait, l.size() - fait, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        fait += n;
    }
    return true;
}

// Sends the credentials, or word that there are none; the bytes of the password are
// wiped once sent.
bool envoyeridentite(int fd, const std::optional<Identite>& id)
{
    if (!id)
        return envoyer(fd, protocole::ligne(protocole::Verbe::Aucune));
    QByteArray motdepasse = id->motdepasse.toUtf8();
    QByteArray l = protocole::ligne(protocole::Verbe::Identite,
                                    {id->domaine.toUtf8(), id->utilisateur.toUtf8(), motdepasse});
    effacer(motdepasse);
    const bool envoye = envoyer(fd, l);
    effacer(l);
    return envoye;
}

// The copier's end of the conversation, and the process.
struct Processus {
    pid_t pid = -1;
    int fd = -1;
    int fin = -1; // readable once the process has ended (a pidfd); -1 where the system has none
    std::optional<int> statut; // once reaped
    ~Processus()
    {
        if (fd >= 0)
            ::close(fd);
        if (fin >= 0)
            ::close(fin);
        // Never left running nor a zombie, whatever way the conversation ended.
        if (pid > 0 && !recolter(WNOHANG)) {
            ::kill(pid, SIGKILL);
            recolter(0);
        }
    }
    // Reaps the process if it has ended; waits for that when `options` is 0.
    bool recolter(int options)
    {
        if (statut || pid <= 0)
            return true;
        int s = 0;
        pid_t r = 0;
        while ((r = ::waitpid(pid, &s, options)) < 0 && errno == EINTR) {
        }
        if (r == 0)
            return false;
        statut = r == pid ? s : -1;
        return true;
    }
    // It ended by itself, with status 0.
    bool propre() const { return statut && WIFEXITED(*statut) && WEXITSTATUS(*statut) == 0; }
};

Erreur lancer(const QString& programme, const QList<QByteArray>& mots, const QString& url,
              Processus& a)
{
    const QByteArray chemin = QFile::encodeName(programme);
    if (::access(chemin.constData(), X_OK) != 0)
        return echeccopieur(QStringLiteral("programme %1 introuvable").arg(programme));
    int paire[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire) != 0)
        return echeccopieur(Erreur::systeme(errno).raison());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, paire[1], 0);
    posix_spawn_file_actions_adddup2(&actions, paire[1], 1);
    // Nothing else of this program's: a local copy's files and folders stay its own.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A group of its own: Ctrl+C on a terminal stops the program, which then stops its
    // copiers the clean way, rather than killing them mid-copy.
    // And no signal blocked, whatever the thread that starts it blocks.
    posix_spawnattr_t attributs;
    posix_spawnattr_init(&attributs);
    posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributs, 0);
    sigset_t aucun;
    sigemptyset(&aucun);
    posix_spawnattr_setsigmask(&attributs, &aucun);
    const QByteArray adresse = url.toUtf8();
    // Only what to do, the file or folder and the address: credentials never go on a
    // command line.
    std::vector<char*> argv{const_cast<char*>(chemin.constData())};
    for (const QByteArray& mot : mots)
        argv.push_back(const_cast<char*>(mot.constData()));
    argv.push_back(const_cast<char*>(adresse.constData()));
    argv.push_back(nullptr);
    const int r =
        ::posix_spawn(&a.pid, chemin.constData(), &actions, &attributs, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributs);
    ::close(paire[1]);
    a.fd = paire[0];
    if (r != 0) {
        a.pid = -1;
        return echeccopieur(Erreur::systeme(r).raison());
    }
    // Its end is heard with the conversation, so that it is counted without a thread.
    // (A pidfd is always close-on-exec.)
    a.fin = static_cast<int>(::syscall(SYS_pidfd_open, a.pid, 0));
    return {};
}

} // namespace

QString programme()
{
    // Beside the program where it was built; under libexec where it is installed,
    // wherever the installation was put.
    const QString ici = QCoreApplication::applicationDirPath();
    for (const QString& candidat : {ici + QStringLiteral("/vitrane-reseau"),
                                    ici + QStringLiteral("/../libexec/vitrane/vitrane-reseau")})
        if (QFileInfo(candidat).isExecutable())
            return QFileInfo(candidat).canonicalFilePath();
    return QStringLiteral(VITRANE_LIBEXECDIR "/vitrane-reseau");
}

namespace {

// Whether a folder's count, as the copier told it (`dit`: told at all), adds up: with the
// failures it named, with its last word, and with the folder's count made here (`compte`,
// for a whole folder). Once every file was tried, each is copied or named, so that a new
// round of the failures completes the folder; a failed sub-folder holds an unknown number,
// and an entry that cannot even be looked at is named without being counted.
bool juste(const copie::ResultatDossier& d, bool dit, const Erreur& fin, bool engage,
           const std::optional<copie::Mesure>& compte)
{
    if (!dit)
        return fin.echec() && !engage;
    using Element = copie::ResultatDossier::Element;
    const qsizetype echecs = std::count_if(d.echecs.begin(), d.echecs.end(),
                                           [](const Element& e) { return !e.dossier; });
    const bool sousdossiers =
        std::any_of(d.echecs.begin(), d.echecs.end(), [](const Element& e) { return e.dossier; });
    if (d.entier && !sousdossiers && d.copies + echecs < d.fichiers)
        return false;
    // Once given its turn, it has counted the folder as this side did.
    if (engage && compte && d.fichiers != compte->fichiers)
        return false;
    if (fin.echec())
        return true;
    return d.entier && d.echecs.isEmpty() && d.copies == d.fichiers &&
           (!compte || d.octets == compte->octets);
}

// The conversation with one network copier, from its start to its end. `apres`: lines
// sent once the credentials are; `dossier`: what a folder's copy tells; `mesurer`: the
// folder's count made here.
Erreur converser(const QList<QByteArray>& mots, const QString& url, const Conduite& conduite,
                 Identites* identites, const Copieur& copieur, const QList<QByteArray>& apres = {},
                 copie::ResultatDossier* dossier = nullptr,
                 const std::function<std::optional<copie::Mesure>()>& mesurer = {})
{
    Processus a;
    if (Erreur e = lancer(copieur.programme, mots, url, a))
        return e;

    std::optional<Identite> utilisee = identites ? identites->connue() : std::nullopt;
    envoyeridentite(a.fd, utilisee);
    for (const QByteArray& l : apres)
        envoyer(a.fd, l);
    // The folder counted here while the copier reaches its station.
    const std::optional<copie::Mesure> compte = mesurer ? mesurer() : std::nullopt;

    using horloge = std::chrono::steady_clock;
    std::optional<horloge::time_point> limite; // set once the copier is told to stop
    // Last heard from, or last let go by this side, which may hold it waiting (its turn,
    // the user asked for an account): past its silence, it is stopped by force.
    horloge::time_point entendu = horloge::now();
    bool engage = false; // told it may write
    bool muet = false;   // stopped for its silence
    bool ditdossier = false;
    auto arreter = [&] {
        if (limite)
            return;
        const int delai =
            engage ? copieur.delaiarret : copieur.delaiavantdonnees.value_or(copieur.delaiarret);
        limite = horloge::now() + std::chrono::milliseconds(delai);
        envoyer(a.fd, protocole::ligne(protocole::Verbe::Annuler));
    };
    using protocole::Verbe;
    const Erreur rompue = echeccopieur(QStringLiteral("réponse incorrecte du copieur réseau"));
    QByteArray tampon;
    std::optional<Erreur> resultat;
    // Its word counts once it has ended by itself: the conversation goes on until its
    // process is reaped and all it said is read.
    for (bool ferme = false; !(a.statut && (resultat || ferme));) {
        pollfd p[3] = {
            {ferme ? -1 : a.fd, POLLIN, 0},
            {conduite.arret && !limite && !resultat ? conduite.arret->fd() : -1, POLLIN, 0},
            {a.statut ? -1 : a.fin, POLLIN, 0}};
        // Once it is gone, what it said is all there already.
        const horloge::time_point echeance =
            a.statut ? horloge::now()
                     : limite.value_or(entendu + std::chrono::milliseconds(copieur.silence));
        const int attente = static_cast<int>(std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(echeance - horloge::now())
                       .count() +
                   1));
        const int n = ::poll(p, 3, a.statut ? 0 : attente);
        if (n < 0 && errno != EINTR)
            break;
        if (n == 0 && a.statut) {
            // Gone, and its end of the line kept open by some child of its own.
            ferme = true;
            continue;
        }
        if (n == 0 && horloge::now() >= echeance) {
            // A copier that does not stop within its delay, or says nothing for too long,
            // is stopped by force.
            muet = !limite;
            ::kill(a.pid, SIGKILL);
            break;
        }
        if (p[2].revents)
            a.recolter(WNOHANG);
        if (p[1].revents)
            arreter();
        if (p[0].revents) {
            char morceau[4096];
            const ssize_t lu = ::read(a.fd, morceau, sizeof morceau);
            if (lu < 0 && errno == EINTR)
                continue;
            if (lu <= 0) {
                ferme = true;
                // Without a pidfd, its end is taken from its closing the line.
                if (a.fin < 0 && !a.recolter(WNOHANG)) {
                    if (limite || !resultat)
                        ::kill(a.pid, SIGKILL);
                    a.recolter(0);
                }
            } else if (!resultat) {
                // What it says after its last word is not heard, nor does it keep it alive.
                tampon.append(morceau, lu);
                entendu = horloge::now();
            }
        }
        if (resultat)
            continue; // nothing counts after its last word
        // A line that is not the protocol, or one that never ends, ends the copy as a
        // failure of the copier: never as a success, nor by waiting for ever.
        if (tampon.indexOf('\n') < 0 && tampon.size() > protocole::longueurmax)
            resultat = rompue;
        for (qsizetype fin; !resultat && (fin = tampon.indexOf('\n')) >= 0;) {
            const std::optional<protocole::Message> m = protocole::lire(tampon.left(fin));
            tampon.remove(0, fin + 1);
            if (!m) {
                resultat = rompue;
                break;
            }
            const QList<QByteArray>& mots = m->mots;
            qint64 fait = 0, total = 0, code = 0;
            switch (m->verbe) {
            case Verbe::Avance:
                if (!protocole::nombre(mots[0], fait) || !protocole::nombre(mots[1], total))
                    resultat = rompue;
                else if (conduite.avance)
                    conduite.avance(fait, total);
                break;
            case Verbe::DemandeIdentite: {
                bool abandon = false;
                std::optional<Identite> id =
                    identites && !limite ? identites->obtenir(QString::fromUtf8(mots[0]),
                                                              QString::fromUtf8(mots[1]), &abandon)
                                         : std::nullopt;
                entendu = horloge::now();
                utilisee = id;
                if (abandon)
                    envoyer(a.fd, protocole::ligne(Verbe::Abandon));
                else
                    envoyeridentite(a.fd, id);
                break;
            }
            case Verbe::Pret:
                // The station is reached; the data waits for its turn.
                if (conduite.atteinte)
                    conduite.atteinte(QString::fromUtf8(mots[0]));
                if (!limite && (!conduite.pret || conduite.pret())) {
                    engage = true;
                    envoyer(a.fd, protocole::ligne(Verbe::Va));
                } else {
                    arreter();
                }
                entendu = horloge::now();
                break;
            case Verbe::Remis:
                if (conduite.remis)
                    conduite.remis(QString::fromUtf8(mots[0]));
                break;
            case Verbe::SansDate:
                if (conduite.sansdate)
                    conduite.sansdate();
                break;
            case Verbe::Fichiers:
                if (!dossier || !protocole::nombre(mots[0], fait) ||
                    !protocole::nombre(mots[1], total) || total > INT_MAX)
                    resultat = rompue;
                else if (conduite.fichiers)
                    conduite.fichiers(int(std::min(fait, total)), int(total));
                break;
            case Verbe::Element: {
                const QByteArray& genre = mots[0];
                if (!dossier || !protocole::nombre(mots[3], code) || code > 100000 ||
                    (genre != "echec" && genre != "dossier" && genre != "ecarte")) {
                    resultat = rompue;
                    break;
                }
                const copie::ResultatDossier::Element x{
                    QString::fromUtf8(mots[1]),
                    Erreur::depuiscle(mots[2], int(code), QString::fromUtf8(mots[4])),
                    genre == "dossier"};
                (genre == "ecarte" ? dossier->ecartes : dossier->echecs).append(x);
                break;
            }
            case Verbe::Dossier: {
                qint64 fichiers = 0, copies = 0, octets = 0;
                if (!dossier || !protocole::nombre(mots[0], fichiers) || fichiers > INT_MAX ||
                    !protocole::nombre(mots[1], copies) || copies > fichiers ||
                    !protocole::nombre(mots[2], octets) || (mots[3] != "0" && mots[3] != "1")) {
                    resultat = rompue;
                    break;
                }
                dossier->fichiers = int(fichiers);
                dossier->copies = int(copies);
                dossier->octets = octets;
                dossier->entier = mots[3] == "1";
                ditdossier = true;
                break;
            }
            case Verbe::Fin:
                if (!protocole::nombre(mots[1], code) || code > 100000) {
                    resultat = rompue;
                    break;
                }
                resultat =
                    Erreur::depuiscle(mots[0], static_cast<int>(code), QString::fromUtf8(mots[2]));
                // Nothing is copied before its turn: a success without it is not one.
                if (!resultat->echec() && !engage)
                    resultat = rompue;
                break;
            default: // the program's own words, which the copier never says
                resultat = rompue;
            }
        }
        if (resultat == rompue && !a.statut)
            ::kill(a.pid, SIGKILL);
    }
    if (!a.recolter(WNOHANG)) {
        ::kill(a.pid, SIGKILL);
        a.recolter(0);
    }
    // A failure of the copier seen here, rather than one it told.
    std::optional<Erreur> defaillance;
    if (muet)
        defaillance = echeccopieur(QStringLiteral("le copieur réseau ne répond plus"));
    else if (!resultat && !limite)
        defaillance = echeccopieur(QStringLiteral("le copieur réseau s'est arrêté"));
    else if (resultat == rompue)
        defaillance = rompue;
    // A success is told by a copier that then ends cleanly, never by one that fails after.
    else if (resultat && !resultat->echec() && !a.propre())
        defaillance =
            echeccopieur(WIFSIGNALED(a.statut.value_or(0))
                             ? QStringLiteral("le copieur réseau a été arrêté par le signal %1")
                                   .arg(WTERMSIG(*a.statut))
                             : QStringLiteral("le copieur réseau a fini en erreur, code %1")
                                   .arg(WEXITSTATUS(a.statut.value_or(0))));
    else if (resultat && dossier && !juste(*dossier, ditdossier, *resultat, engage, compte))
        defaillance = echeccopieur(QStringLiteral("compte incorrect"));
    // What a failed copier told of a folder is not to be believed: the line says its
    // failure, and the next round copies the whole folder again.
    if (defaillance && dossier)
        *dossier = {};
    const Erreur e = defaillance ? *defaillance : resultat.value_or(Erreur::de(Cause::Annulee));
    if (e.cause == Cause::MotDePasseRefuse && identites && utilisee)
        identites->refusee(*utilisee);
    // Another name of a server that refused the password: refused alike, not said to want
    // an account the user already gave.
    if (e.cause == Cause::IdentificationNecessaire && identites && !utilisee &&
        identites->refuseesanssuite())
        return Erreur::de(Cause::MotDePasseRefuse);
    if (e.cause == Cause::AccesRefuse && identites && utilisee)
        identites->douteuse(*utilisee);
    return e;
}

} // namespace

Erreur copier(const QString& source, const QString& url, const Conduite& conduite,
              Identites* identites, const Copieur& copieur)
{
    return converser({QFile::encodeName(source)}, url, conduite, identites, copieur);
}

Erreur copierdossier(const QString& source, const QString& url, const Conduite& conduite,
                     Identites* identites, copie::ResultatDossier& resultat,
                     const QList<copie::ResultatDossier::Element>& seulement,
                     const Copieur& copieur)
{
    resultat = {};
    QList<QByteArray> reprises;
    for (const copie::ResultatDossier::Element& e : seulement)
        reprises << protocole::ligne(protocole::Verbe::Reprise,
                                     {e.chemin.toUtf8(), e.dossier ? "1" : "0", e.erreur.cle()});
    const QByteArray mot = seulement.isEmpty()
                               ? QByteArray("--dossier")
                               : "--reprise=" + QByteArray::number(seulement.size());
    // A whole folder is counted here too, to hold the copier's count against.
    std::function<std::optional<copie::Mesure>()> mesurer;
    if (seulement.isEmpty())
        mesurer = [&source] { return copie::mesurer(source); };
    return converser({mot, QFile::encodeName(source)}, url, conduite, identites, copieur, reprises,
                     &resultat, mesurer);
}

Erreur verifier(const QString& url, const Conduite& conduite, Identites* identites,
                const Copieur& copieur)
{
    // The room the file needs goes with the word, when it is known.
    const QByteArray premier =
        conduite.place > 0 ? "--verifier=" + QByteArray::number(conduite.place) : "--verifier";
    return converser({premier}, url, conduite, identites, copieur);
}

} // namespace reseau

Erreur TransportReseau::verifier(const Destination& d, const Conduite& conduite)
{
    QString adresse;
    Conduite suivie = conduite;
    suivie.atteinte = [&adresse](const QString& a) { adresse = a; };
    Erreur e;
    if (d.voie != Destination::Reseau) {
        e = Transport::verifier(d, suivie);
    } else {
        // A check stopped before it made its probe file has nothing to undo: its copier
        // goes at once. Once the probe may exist, the copier is given the time to delete it.
        reseau::Copieur sansattente = copieur;
        sansattente.delaiavantdonnees = 0;
        e = reseau::verifier(d.chemin, suivie, identites, sansattente);
    }
    retenir(d, e, adresse);
    return e;
}

Erreur TransportReseau::copier(const QString& source, const Destination& d,
                               const Conduite& conduite)
{
    QString adresse;
    Conduite suivie = conduite;
    suivie.atteinte = [&adresse](const QString& a) { adresse = a; };
    const Erreur e = d.voie == Destination::Reseau
                         ? reseau::copier(source, d.chemin, suivie, identites, copieur)
                         : Transport::copier(source, d, suivie);
    retenir(d, e, adresse);
    return e;
}

Erreur TransportReseau::copierdossier(const QString& source, const Destination& d,
                                      const Conduite& conduite, copie::ResultatDossier& resultat,
                                      const QList<copie::ResultatDossier::Element>& seulement)
{
    if (d.voie != Destination::Reseau)
        return Transport::copierdossier(source, d, conduite, resultat, seulement);
    QString adresse;
    Conduite suivie = conduite;
    suivie.atteinte = [&adresse](const QString& a) { adresse = a; };
    const Erreur e =
        reseau::copierdossier(source, d.chemin, suivie, identites, resultat, seulement, copieur);
    retenir(d, e, adresse);
    return e;
}

void TransportReseau::retenir(const Destination& d, const Erreur& e, const QString& adresse) const
{
    if (!carnet || e.injoignable() || e.cause == Cause::Annulee)
        return;
    const std::optional<allumage::Hote> h = allumage::hote(d);
    if (!h)
        return;
    // The address the copier reached, or else the one the name resolves to here.
    if (const std::optional<allumage::Adresse> a =
            adresse.isEmpty() ? allumage::apprendre(h->nom) : allumage::apprendre(h->nom, adresse))
        carnet->retenir(h->nom, *a);
}

namespace {

// A name look-up under way. The system's resolver cannot be stopped, and a name server may
// take its time (20 s and more): each look-up runs on a thread of its own, whoever waits
// for it leaves when the copy stops, and the thread is joined once it has ended, by the
// next look-up or at the program's exit. Those who wait for one name share its look-up: a
// station checked again while its name is sought asks nothing more of the name server.
struct Recherche {
    std::mutex verrou;
    std::condition_variable fin;
    bool finie = false;
    std::vector<std::string> adresses; // numeric, sorted
};

std::vector<std::string> chercher(const std::string& hote)
{
    std::vector<std::string> adresses;
    addrinfo* r = nullptr;
    const addrinfo indices{0, AF_UNSPEC, SOCK_STREAM, 0, 0, nullptr, nullptr, nullptr};
    if (::getaddrinfo(hote.c_str(), nullptr, &indices, &r) != 0 || !r)
        return adresses;
    for (const addrinfo* a = r; a; a = a->ai_next) {
        char texte[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, texte, sizeof texte, nullptr, 0,
                          NI_NUMERICHOST) == 0)
            adresses.emplace_back(texte);
    }
    ::freeaddrinfo(r);
    std::sort(adresses.begin(), adresses.end());
    return adresses;
}

// The names being sought, and the threads that seek them.
class Recherches {
public:
    ~Recherches()
    {
        // At the exit: the look-ups still under way are waited for, none is left running.
        std::list<Fil> fils;
        {
            std::lock_guard g(verrou_);
            fils.swap(fils_);
        }
        for (Fil& f : fils)
            f.fil.join();
    }

    // The look-up of `hote`, joined if one is under way, started otherwise; null when no
    // thread can be had.
    std::shared_ptr<Recherche> rejoindre(const std::string& hote)
    {
        std::list<Fil> finis;
        std::shared_ptr<Recherche> r;
        {
            std::lock_guard g(verrou_);
            for (auto it = fils_.begin(); it != fils_.end();)
                if (it->fini) {
                    auto suivant = std::next(it);
                    finis.splice(finis.end(), fils_, it);
                    it = suivant;
                } else {
                    ++it;
                }
            std::shared_ptr<Recherche>& encours = encours_[hote];
            if (!encours) {
                auto nouvelle = std::make_shared<Recherche>();
                fils_.emplace_back();
                auto ici = std::prev(fils_.end());
                try {
                    ici->fil =
                        std::thread([this, hote, nouvelle, ici] { chercher(hote, nouvelle, ici); });
                    encours = nouvelle;
                } catch (const std::system_error&) {
                    fils_.erase(ici);
                    encours_.erase(hote);
                }
            }
            r = encours;
        }
        for (Fil& f : finis)
            f.fil.join();
        return r;
    }

private:
    struct Fil {
        std::thread fil;
        bool fini = false;
    };

    void chercher(const std::string& hote, const std::shared_ptr<Recherche>& r,
                  std::list<Fil>::iterator ici)
    {
        std::vector<std::string> a = ::chercher(hote);
        {
            std::lock_guard g(r->verrou);
            r->adresses = std::move(a);
            r->finie = true;
            r->fin.notify_all();
        }
        std::lock_guard g(verrou_);
        encours_.erase(hote);
        ici->fini = true;
    }

    std::mutex verrou_;
    std::map<std::string, std::shared_ptr<Recherche>> encours_;
    std::list<Fil> fils_;
};

Recherches& recherches()
{
    static Recherches r;
    return r;
}

// The addresses of `hote`; none when it does not resolve, or when `arret` came first.
std::vector<std::string> resoudre(const std::string& hote, Arret& arret)
{
    const std::shared_ptr<Recherche> r = recherches().rejoindre(hote);
    if (!r)
        return chercher(hote); // no thread to be had: waited for here
    const Arret::Abonnement abonnement = arret.abonner([&r] {
        std::lock_guard g(r->verrou);
        r->fin.notify_all();
    });
    std::unique_lock g(r->verrou);
    r->fin.wait(g, [&] { return r->finie || arret.demande(); });
    return r->finie ? r->adresses : std::vector<std::string>{};
}

} // namespace

Transport::Machine TransportReseau::machine() const
{
    return [](const Destination& d, Arret& arret) -> QString {
        if (d.voie != Destination::Reseau)
            return d.voie == Destination::Locale ? dossierlocal(d) : d.station;
        const QString hote = d.station.mid(4); // "smb:name"
        const std::vector<std::string> adresses = resoudre(hote.toStdString(), arret);
        if (adresses.empty())
            return d.station;
        return QStringLiteral("ip:") + QString::fromStdString(adresses.front());
    };
}
