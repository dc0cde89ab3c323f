/*
 * Runs one network copy by starting the network copier as a child process and talking to it
 * through two pipes, one message per line. The parent first sends the credentials to try, then
 * reads progress, credential questions, a readiness signal and the final result, answering each in
 * turn. Cancellation comes from the progress callback or the readiness check, and a child still
 * running 15 seconds after cancellation is killed. The child's result, or a client failure,
 * becomes the Erreur returned.
 */
#include "reseau.h"

#include "identites.h"
#include "protocole.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace reseau {
namespace {

// Every failure to start or keep the copier is reported under copie::errclient, with the reason in
// both texts.
Erreur echecclient(const QString& pourquoi)
{
    return Erreur::autre(copie::errclient,
                         QStringLiteral("Client réseau indisponible : ") + pourquoi,
                         QStringLiteral("client réseau indisponible (%1)").arg(pourquoi));
}

// Writes the whole buffer, looping over partial writes and retrying after a signal interruption;
// any other error, such as a closed pipe, returns false.
bool ecrire(int fd, const QByteArray& l)
{
    qsizetype fait = 0;
    while (fait < l.size()) {
        const ssize_t n = ::write(fd, l.constData() + fait, l.size() - fait);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        fait += n;
    }
    return true;
}

// "aucune" tells the copier there is no identity to offer; otherwise the domain, user and password
// go as UTF-8 words.
QByteArray ligneidentite(const std::optional<Identite>& id)
{
    if (!id)
        return protocole::ligne({"aucune"});
    return protocole::ligne(
        {"identite", id->domaine.toUtf8(), id->utilisateur.toUtf8(), id->motdepasse.toUtf8()});
}

} // namespace

QString assistant()
{
    // Beside the program where it was built; under libexec where it is installed,
    // wherever the installation was put.
    const QString ici = QCoreApplication::applicationDirPath();
    // The first executable candidate wins, resolved to its canonical path; if neither is
    // executable, the configured install path is returned unchecked, and copier then checks it.
    for (const QString& candidat : {ici + QStringLiteral("/vitrane-reseau"),
                                    ici + QStringLiteral("/../libexec/vitrane/vitrane-reseau")})
        if (QFileInfo(candidat).isExecutable())
            return QFileInfo(candidat).canonicalFilePath();
    return QStringLiteral(VITRANE_LIBEXECDIR "/vitrane-reseau");
}

Erreur copier(const QString& source, const QString& url, const Suivi& suivi, Identites* identites,
              const Pret& pret)
{
    // A copier that dies must not take this program with it when it is written to.
    static std::once_flag sigpipe;
    // Done once per process: with SIGPIPE ignored, writing to a copier that has exited makes write
    // fail with EPIPE, so ecrire returns false instead of the signal ending this program.
    std::call_once(sigpipe, [] { ::signal(SIGPIPE, SIG_IGN); });

    const QByteArray programme = QFile::encodeName(assistant());
    if (::access(programme.constData(), X_OK) != 0)
        return echecclient(QStringLiteral("programme %1 introuvable").arg(assistant()));

    int entree[2], sortie[2];
    // O_CLOEXEC keeps these pipe ends out of other spawned children; the dup2 actions below give
    // this child its stdin and stdout, which are not close-on-exec.
    if (::pipe2(entree, O_CLOEXEC) != 0)
        return echecclient(QString::fromLocal8Bit(strerror(errno)));
    if (::pipe2(sortie, O_CLOEXEC) != 0) {
        ::close(entree[0]);
        ::close(entree[1]);
        return echecclient(QString::fromLocal8Bit(strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    const QByteArray src = QFile::encodeName(source);
    const QByteArray adresse = url.toUtf8();
    // The copier gets the source path in file-system encoding and the destination address in UTF-8
    // as its two arguments.
    char* argv[] = {const_cast<char*>(programme.constData()), const_cast<char*>(src.constData()),
                    const_cast<char*>(adresse.constData()), nullptr};
    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, programme.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(entree[0]);
    ::close(sortie[1]);
    // The child's ends were closed just above, so once the child exits, reading depuisfils reaches
    // end of file instead of blocking.
    const int versfils = entree[1];
    const int depuisfils = sortie[0];
    if (r != 0) {
        ::close(versfils);
        ::close(depuisfils);
        return echecclient(QString::fromLocal8Bit(strerror(r)));
    }

    // The first line sent is the identity already known for the run, or none; utilisee tracks the
    // last identity sent so a password refusal is charged to it.
    std::optional<Identite> utilisee = identites ? identites->connue() : std::nullopt;
    ecrire(versfils, ligneidentite(utilisee));

    using horloge = std::chrono::steady_clock;
    std::optional<horloge::time_point> annulation;
    qint64 fait = 0, total = 0;
    QByteArray tampon;
    std::optional<Erreur> resultat;
    bool ferme = false;
    // Runs until a "fin" line is parsed or the child's output closes; each poll waits at most 100
    // ms, so the progress callback and the kill deadline are checked even while the copier is
    // silent.
    while (!resultat && !ferme) {
        pollfd p{depuisfils, POLLIN, 0};
        const int n = ::poll(&p, 1, 100);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0) {
            char morceau[4096];
            const ssize_t lu = ::read(depuisfils, morceau, sizeof morceau);
            if (lu <= 0) {
                if (lu < 0 && errno == EINTR)
                    continue;
                ferme = true;
            } else {
                tampon.append(morceau, lu);
            }
        }
        // Every complete buffered line is parsed; a partial line stays in tampon until its newline
        // arrives, and lines of an unknown kind or word count are dropped.
        for (qsizetype fin; !resultat && (fin = tampon.indexOf('\n')) >= 0;) {
            const QList<QByteArray> m = protocole::mots(tampon.left(fin));
            tampon.remove(0, fin + 1);
            if (m.value(0) == "avance" && m.size() == 3) {
                fait = m[1].toLongLong();
                total = m[2].toLongLong();
            } else if (m.value(0) == "identite?" && m.size() == 3) {
                // After cancellation no credentials are asked for, and the copier is sent
                // "aucune".
                std::optional<Identite> id =
                    identites && !annulation
                        ? identites->obtenir(QString::fromUtf8(m[1]), QString::fromUtf8(m[2]))
                        : std::nullopt;
                utilisee = id;
                ecrire(versfils, ligneidentite(id));
            } else if (m.value(0) == "pret") {
                // The station is reached; the data waits for its turn.
                const bool va = !annulation && (!pret || pret());
                ecrire(versfils, protocole::ligne({va ? "va" : "annuler"}));
                if (!va && !annulation)
                    annulation = horloge::now();
            } else if (m.value(0) == "fin" && m.size() == 5) {
                // The five words are the kind, the run-time number, the errno, the description and
                // the reason; a numero of 0 means the copy succeeded.
                Erreur e;
                e.numero = m[1].toInt();
                e.errnum = m[2].toInt();
                e.description = QString::fromUtf8(m[3]);
                e.raison = QString::fromUtf8(m[4]);
                resultat = e;
            }
        }
        // Suivi gets the last reported bytes done and total, 0 and 0 before the first "avance"; a
        // false return cancels, and only once.
        if (!annulation && suivi && !suivi(fait, total)) {
            annulation = horloge::now();
            ecrire(versfils, protocole::ligne({"annuler"}));
        }
        // A copier that does not stop within a reply's delay and more is stopped by force.
        if (annulation && horloge::now() - *annulation > std::chrono::seconds(15))
            ::kill(pid, SIGKILL);
    }
    ::close(versfils);
    ::close(depuisfils);
    int statut = 0;
    // Waits for the child, retrying on signal interruption, so no zombie process is left behind.
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    // With no final line, a cancelled copy is reported as cancelled and anything else as the
    // client having stopped.
    if (!resultat)
        return annulation ? copie::annulee()
                          : echecclient(QStringLiteral("le client réseau s'est arrêté"));
    // Only when an identity was actually sent is the identity store told that it was refused.
    if (resultat->numero == copie::errmotdepasse && identites && utilisee)
        identites->refusee(*utilisee);
    return *resultat;
}

} // namespace reseau
