#include "reseau.h"

#include "identites.h"
#include "noms.h"
#include "protocole.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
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

// The libraries of Samba's client that the copier's dynamic loader looks up the most
// symbols in, most first (as LD_DEBUG=bindings counts them). Each look-up goes through
// every library loaded before the one that holds the symbol: loaded first, right after
// the copier, these cut its start, paid once a station and a copy, by a fifth of its time.
const char* const premieres[] = {
    "libndr-standard.so.0",
    "samba/libasn1-samba4.so.0",
    "samba/libndr-samba4.so.0",
    "samba/libdcerpc-samba-samba4.so.0",
    "samba/libndr-samba-samba4.so.0",
    "libndr.so.3",
    "libsamba-util.so.0",
    "samba/libkrb5-samba4.so.0",
    "libgnutls.so.30",
    "libnettle.so.8",
    "libtalloc.so.2",
    "libsmbconf.so.0",
    "samba/liblibsmb-samba4.so.0",
    "libtevent.so.0",
};

// Those of them this system has, as the list LD_PRELOAD takes; none in a build with a
// sanitizer, whose own library must be loaded first.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VITRANE_SANITISE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VITRANE_SANITISE 1
#endif
#endif
const QByteArray& prechargees()
{
    static const QByteArray liste = [] {
        QByteArray l;
#ifndef VITRANE_SANITISE
        for (const char* nom : premieres) {
            const QByteArray f = QByteArrayLiteral(VITRANE_SAMBA_LIBDIR "/") + nom;
            if (::access(f.constData(), R_OK) == 0)
                l += (l.isEmpty() ? QByteArray() : QByteArrayLiteral(":")) + f;
        }
#endif
        return l;
    }();
    return liste;
}

// This program's environment for the copier, with those libraries loaded first, after any
// the user asked for. `ligne` holds the new entry.
std::vector<char*> environnement(QByteArray& ligne)
{
    std::vector<char*> env;
    const QByteArray nom = QByteArrayLiteral("LD_PRELOAD=");
    // The first, as the dynamic loader takes it; any other is left out.
    std::optional<QByteArray> avant;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, nom.constData(), size_t(nom.size())) != 0)
            env.push_back(*e);
        else if (!avant)
            avant = QByteArray(*e + nom.size());
    const QByteArray& nous = prechargees();
    const QByteArray leur = avant.value_or(QByteArray());
    ligne = nom + leur + (leur.isEmpty() || nous.isEmpty() ? QByteArray() : ":") + nous;
    if (ligne.size() > nom.size())
        env.push_back(ligne.data());
    env.push_back(nullptr);
    return env;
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

Erreur lancer(const QString& programme, const QList<QByteArray>& mots, Processus& a)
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
    // Only what to do, the file or folder and the address: credentials never go on a
    // command line.
    std::vector<char*> argv{const_cast<char*>(chemin.constData())};
    for (const QByteArray& mot : mots)
        argv.push_back(const_cast<char*>(mot.constData()));
    argv.push_back(nullptr);
    QByteArray precharge;
    std::vector<char*> env = environnement(precharge);
    const int r =
        ::posix_spawn(&a.pid, chemin.constData(), &actions, &attributs, argv.data(), env.data());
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
    // Once given its turn, or done without it, it has counted the folder as this side did.
    if ((engage || !fin.echec()) && compte && d.fichiers != compte->fichiers)
        return false;
    if (fin.echec())
        return true;
    // Done without a turn: every file was already there, and nothing was sent.
    if (!engage && (d.ajour != d.fichiers || d.octets != 0))
        return false;
    // The bytes of the files sent: all of them, unless some were already there.
    return d.entier && d.echecs.isEmpty() && d.copies == d.fichiers &&
           (!compte || (d.ajour > 0 ? d.octets <= compte->octets : d.octets == compte->octets));
}

// The conversation with one network copier, from its start to its end. `dossier`: what a
// folder's copy tells.
class Conversation {
public:
    Conversation(const Conduite& conduite, Identites* identites, const Copieur& copieur,
                 copie::ResultatDossier* dossier)
        : conduite_(conduite), identites_(identites), copieur_(copieur), dossier_(dossier)
    {
    }
    // `apres`: lines sent once the credentials are; `mesurer`: the folder's count made here.
    // `mots`: the copier's command line.
    Erreur mener(const QList<QByteArray>& mots, const QList<QByteArray>& apres,
                 const std::function<std::optional<copie::Mesure>()>& mesurer);

private:
    using horloge = std::chrono::steady_clock;
    void arreter();
    // Waits for the copier's next news; false once the conversation is over.
    bool ecouter();
    // What it said, line by line, until its last word.
    void comprendre();
    void entendre(const protocole::Message& m);
    void demandeidentite(const protocole::Message& m);
    void element(const protocole::Message& m);
    void fin(const protocole::Message& m);
    Erreur bilan(const std::optional<copie::Mesure>& compte);

    const Conduite& conduite_;
    Identites* const identites_;
    const Copieur& copieur_;
    copie::ResultatDossier* const dossier_;
    const Erreur rompue_ = echeccopieur(QStringLiteral("réponse incorrecte du copieur réseau"));
    Processus a_;
    std::optional<Identite> utilisee_;
    std::optional<horloge::time_point> limite_; // set once the copier is told to stop
    // Last heard from, or last let go by this side, which may hold it waiting (its turn,
    // the user asked for an account): past its silence, it is stopped by force.
    horloge::time_point entendu_ = horloge::now();
    bool engage_ = false; // told it may write
    bool ajour_ = false;  // said the station already held the file
    bool muet_ = false;   // stopped for its silence
    bool ditdossier_ = false;
    bool ferme_ = false;
    QByteArray tampon_;
    std::optional<Erreur> resultat_;
};

void Conversation::arreter()
{
    if (limite_)
        return;
    const int delai =
        engage_ ? copieur_.delaiarret : copieur_.delaiavantdonnees.value_or(copieur_.delaiarret);
    limite_ = horloge::now() + std::chrono::milliseconds(delai);
    envoyer(a_.fd, protocole::ligne(protocole::Verbe::Annuler));
}

bool Conversation::ecouter()
{
    pollfd p[3] = {
        {ferme_ ? -1 : a_.fd, POLLIN, 0},
        {conduite_.arret && !limite_ && !resultat_ ? conduite_.arret->fd() : -1, POLLIN, 0},
        {a_.statut ? -1 : a_.fin, POLLIN, 0}};
    // Once it is gone, what it said is all there already.
    const horloge::time_point echeance =
        a_.statut ? horloge::now()
                  : limite_.value_or(entendu_ + std::chrono::milliseconds(copieur_.silence));
    const int attente = static_cast<int>(std::max<qint64>(
        0,
        std::chrono::duration_cast<std::chrono::milliseconds>(echeance - horloge::now()).count() +
            1));
    const int n = ::poll(p, 3, a_.statut ? 0 : attente);
    if (n < 0 && errno != EINTR)
        return false;
    if (n == 0 && a_.statut) {
        // Gone, and its end of the line kept open by some child of its own.
        ferme_ = true;
        return true;
    }
    if (n == 0 && horloge::now() >= echeance) {
        // A copier that does not stop within its delay, or says nothing for too long,
        // is stopped by force.
        muet_ = !limite_;
        ::kill(a_.pid, SIGKILL);
        return false;
    }
    if (p[2].revents)
        a_.recolter(WNOHANG);
    if (p[1].revents)
        arreter();
    if (p[0].revents) {
        char morceau[4096];
        const ssize_t lu = ::read(a_.fd, morceau, sizeof morceau);
        if (lu < 0 && errno == EINTR)
            return true;
        if (lu <= 0) {
            ferme_ = true;
            // Without a pidfd, its end is taken from its closing the line.
            if (a_.fin < 0 && !a_.recolter(WNOHANG)) {
                if (limite_ || !resultat_)
                    ::kill(a_.pid, SIGKILL);
                a_.recolter(0);
            }
        } else if (!resultat_) {
            // What it says after its last word is not heard, nor does it keep it alive.
            tampon_.append(morceau, lu);
            entendu_ = horloge::now();
        }
    }
    if (!resultat_)
        comprendre(); // nothing counts after its last word
    return true;
}

void Conversation::comprendre()
{
    // A line that is not the protocol, or one that never ends, ends the copy as a
    // failure of the copier: never as a success, nor by waiting for ever.
    if (tampon_.indexOf('\n') < 0 && tampon_.size() > protocole::longueurmax)
        resultat_ = rompue_;
    for (qsizetype fin; !resultat_ && (fin = tampon_.indexOf('\n')) >= 0;) {
        const std::optional<protocole::Message> m = protocole::lire(tampon_.left(fin));
        tampon_.remove(0, fin + 1);
        if (!m)
            resultat_ = rompue_;
        else
            entendre(*m);
    }
    if (resultat_ == rompue_ && !a_.statut)
        ::kill(a_.pid, SIGKILL);
}

void Conversation::demandeidentite(const protocole::Message& m)
{
    bool abandon = false;
    std::optional<Identite> id = identites_ && !limite_
                                     ? identites_->obtenir(m.texte(0), m.texte(1), &abandon)
                                     : std::nullopt;
    entendu_ = horloge::now();
    utilisee_ = id;
    if (abandon)
        envoyer(a_.fd, protocole::ligne(protocole::Verbe::Abandon));
    else
        envoyeridentite(a_.fd, id);
}

void Conversation::element(const protocole::Message& m)
{
    const QByteArray& genre = m.mots[0];
    if (!dossier_ || (genre != "echec" && genre != "dossier" && genre != "ecarte")) {
        resultat_ = rompue_;
        return;
    }
    const copie::ResultatDossier::Element x{
        m.texte(1), Erreur::depuiscle(m.mots[2], int(m.nombre(3)), m.texte(4)), genre == "dossier"};
    (genre == "ecarte" ? dossier_->ecartes : dossier_->echecs).append(x);
}

void Conversation::fin(const protocole::Message& m)
{
    resultat_ = Erreur::depuiscle(m.mots[0], int(m.nombre(1)), m.texte(2));
    // Nothing is copied before its turn: a success without it is one only where nothing
    // had to be sent (a folder's count tells it, checked with the rest of the count).
    if (!resultat_->echec() && !engage_ && !ajour_ && !dossier_)
        resultat_ = rompue_;
}

// The table checked each word's kind and range: what is left is what the words mean.
void Conversation::entendre(const protocole::Message& m)
{
    using protocole::Verbe;
    switch (m.verbe) {
    case Verbe::Avance:
        if (conduite_.avance)
            conduite_.avance(m.nombre(0), m.nombre(1));
        break;
    case Verbe::DemandeIdentite:
        demandeidentite(m);
        break;
    case Verbe::Pret:
        // The station is reached; the data waits for its turn.
        if (conduite_.atteinte)
            conduite_.atteinte(m.texte(0));
        if (!limite_ && (!conduite_.pret || conduite_.pret())) {
            engage_ = true;
            envoyer(a_.fd, protocole::ligne(Verbe::Va));
        } else {
            arreter();
        }
        entendu_ = horloge::now();
        break;
    case Verbe::Remis:
        if (conduite_.remis)
            conduite_.remis(m.texte(0));
        break;
    case Verbe::SansDate:
        if (conduite_.sansdate)
            conduite_.sansdate();
        break;
    case Verbe::AJour:
        if (dossier_) {
            resultat_ = rompue_;
            break;
        }
        ajour_ = true;
        if (conduite_.ajour)
            conduite_.ajour();
        break;
    case Verbe::Fichiers:
        if (!dossier_)
            resultat_ = rompue_;
        else if (conduite_.fichiers)
            conduite_.fichiers(int(std::min(m.nombre(0), m.nombre(1))), int(m.nombre(1)));
        break;
    case Verbe::Element:
        element(m);
        break;
    case Verbe::Dossier:
        if (!dossier_ || m.nombre(1) > m.nombre(0) || m.nombre(4) > m.nombre(1)) {
            resultat_ = rompue_;
            break;
        }
        dossier_->fichiers = int(m.nombre(0));
        dossier_->copies = int(m.nombre(1));
        dossier_->ajour = int(m.nombre(4));
        dossier_->octets = m.nombre(2);
        dossier_->entier = m.oui(3);
        ditdossier_ = true;
        break;
    case Verbe::Range:
        if (!dossier_)
            resultat_ = rompue_;
        else
            dossier_->ou = QFile::decodeName(m.mots[0]);
        break;
    case Verbe::Fin:
        fin(m);
        break;
    default: // the program's own words, and the copier's inner ones, never said here
        resultat_ = rompue_;
    }
}

Erreur Conversation::bilan(const std::optional<copie::Mesure>& compte)
{
    // A failure of the copier seen here, rather than one it told.
    std::optional<Erreur> defaillance;
    if (muet_)
        defaillance = echeccopieur(QStringLiteral("le copieur réseau ne répond plus"));
    else if (!resultat_ && !limite_)
        defaillance = echeccopieur(QStringLiteral("le copieur réseau s'est arrêté"));
    else if (resultat_ == rompue_)
        defaillance = rompue_;
    // A success is told by a copier that then ends cleanly, never by one that fails after.
    else if (resultat_ && !resultat_->echec() && !a_.propre())
        defaillance =
            echeccopieur(WIFSIGNALED(a_.statut.value_or(0))
                             ? QStringLiteral("le copieur réseau a été arrêté par le signal %1")
                                   .arg(WTERMSIG(*a_.statut))
                             : QStringLiteral("le copieur réseau a fini en erreur, code %1")
                                   .arg(WEXITSTATUS(a_.statut.value_or(0))));
    else if (resultat_ && dossier_ && !juste(*dossier_, ditdossier_, *resultat_, engage_, compte))
        defaillance = echeccopieur(QStringLiteral("compte incorrect"));
    // What a failed copier told of a folder is not to be believed: the line says its
    // failure, and the next round copies the whole folder again.
    if (defaillance && dossier_)
        *dossier_ = {};
    const Erreur e = defaillance ? *defaillance : resultat_.value_or(Erreur::de(Cause::Annulee));
    if (e.cause == Cause::MotDePasseRefuse && identites_ && utilisee_)
        identites_->refusee(*utilisee_);
    // Another name of a server that refused the password: refused alike, not said to want
    // an account the user already gave.
    if (e.cause == Cause::IdentificationNecessaire && identites_ && !utilisee_ &&
        identites_->refuseesanssuite())
        return Erreur::de(Cause::MotDePasseRefuse);
    if (e.cause == Cause::AccesRefuse && identites_ && utilisee_)
        identites_->douteuse(*utilisee_);
    return e;
}

Erreur Conversation::mener(const QList<QByteArray>& mots, const QList<QByteArray>& apres,
                           const std::function<std::optional<copie::Mesure>()>& mesurer)
{
    if (Erreur e = lancer(copieur_.programme, mots, a_))
        return e;
    utilisee_ = identites_ ? identites_->connue() : std::nullopt;
    if (conduite_.toujours)
        envoyer(a_.fd, protocole::ligne(protocole::Verbe::Toujours));
    if (conduite_.comparer)
        envoyer(a_.fd, protocole::ligne(protocole::Verbe::Comparer));
    if (conduite_.ensemble > 1)
        envoyer(a_.fd, protocole::ligne(protocole::Verbe::Ensemble,
                                        {QByteArray::number(std::min(conduite_.ensemble, 64))}));
    if (const std::optional<Empreinte>& e = conduite_.empreinte; e && e->date.tv_sec >= 0)
        envoyer(a_.fd, protocole::ligne(protocole::Verbe::Empreinte,
                                        {QByteArray::number(e->taille),
                                         QByteArray::number(qint64(e->date.tv_sec)),
                                         QByteArray::number(qint64(e->date.tv_nsec))}));
    envoyeridentite(a_.fd, utilisee_);
    for (const QByteArray& l : apres)
        envoyer(a_.fd, l);
    // The folder counted here while the copier reaches its station.
    const std::optional<copie::Mesure> compte = mesurer ? mesurer() : std::nullopt;
    // Its word counts once it has ended by itself: the conversation goes on until its
    // process is reaped and all it said is read.
    while (!(a_.statut && (resultat_ || ferme_)))
        if (!ecouter())
            break;
    if (!a_.recolter(WNOHANG)) {
        ::kill(a_.pid, SIGKILL);
        a_.recolter(0);
    }
    return bilan(compte);
}

// The folder `source` counted as it is now, or as a count begun since `depuis` found it:
// the copies of one folder to ten stations start together, and need not walk it ten times
// over. One count at a time; the others wait for it.
std::optional<copie::Mesure> compter(const QString& source,
                                     std::chrono::steady_clock::time_point depuis)
{
    struct Compte {
        QString source;
        std::chrono::steady_clock::time_point debut;
        std::optional<copie::Mesure> mesure;
    };
    static std::mutex verrou;
    static Compte dernier;
    std::lock_guard g(verrou);
    if (!dernier.source.isEmpty() && dernier.source == source && dernier.debut >= depuis)
        return dernier.mesure;
    const auto debut = std::chrono::steady_clock::now();
    dernier = {source, debut, copie::mesurer(source)};
    return dernier.mesure;
}

} // namespace

Erreur copier(const QString& source, const QString& url, const Conduite& conduite,
              Identites* identites, const Copieur& copieur)
{
    Conversation c(conduite, identites, copieur, nullptr);
    return c.mener(protocole::arguments(protocole::Verbe::ModeFichier,
                                        {QFile::encodeName(source), url.toUtf8()}),
                   {}, {});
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
    const QList<QByteArray> mots =
        seulement.isEmpty() ? protocole::arguments(protocole::Verbe::ModeDossier,
                                                   {QFile::encodeName(source), url.toUtf8()})
                            : protocole::arguments(protocole::Verbe::ModeReprise,
                                                   {QByteArray::number(seulement.size()),
                                                    QFile::encodeName(source), url.toUtf8()});
    // A whole folder is counted here too, to hold the copier's count against, as it is
    // once this copy began.
    std::function<std::optional<copie::Mesure>()> mesurer;
    if (seulement.isEmpty())
        mesurer = [&source, depuis = std::chrono::steady_clock::now()] {
            return compter(source, depuis);
        };
    Conversation c(conduite, identites, copieur, &resultat);
    return c.mener(mots, reprises, mesurer);
}

Erreur verifier(const QString& url, const Conduite& conduite, Identites* identites,
                const Copieur& copieur)
{
    // The room the file needs goes with the word, when it is known.
    Conversation c(conduite, identites, copieur, nullptr);
    return c.mener(protocole::arguments(
                       protocole::Verbe::ModeVerifier,
                       {QByteArray::number(std::max<qint64>(conduite.place, 0)), url.toUtf8()}),
                   {}, {});
}

Erreur ramasser(const QString& url, const QStringList& motifs, const QString& vers,
                const QString& nom, const Conduite& conduite, Identites* identites,
                copie::ResultatDossier& resultat, const Copieur& copieur)
{
    resultat = {};
    QList<QByteArray> lignes;
    for (const QString& m : motifs)
        lignes << protocole::ligne(protocole::Verbe::Motif, {m.toUtf8()});
    Conversation c(conduite, identites, copieur, &resultat);
    return c.mener(protocole::arguments(protocole::Verbe::ModeRamasser,
                                        {QByteArray::number(motifs.size()), QFile::encodeName(vers),
                                         nom.toUtf8(), url.toUtf8()}),
                   lignes, {});
}

} // namespace reseau
