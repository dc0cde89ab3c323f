// A stand-in for the network copier that reaches no station, for a file or a folder
// ("--dossier SOURCE ADDRESS"): it says it is ready, then sends progress until it is told
// to stop. For an address in a share named "sourd" it ignores "annuler" and goes on, as a
// copier hung on a dead server would; for any other it answers "fin annulee". In a share
// named "dit-RAW", it says RAW (percent-decoded) as its first line, then ends, as a broken
// copier would. In a share named "lent", it ends the copy as soon as it may write, then
// stays until the file SOURCE.porte appears, as a copier slow to unload would. In a share
// named "fin-N", it ends the copy as soon as it may write, then exits with status N; in
// "fin-tue", it kills itself instead, as a copier that crashes on its way out would. In a
// share named "bavard", it ends the copy as soon as it may write, then goes on sending
// progress. In a share named "muet", it never says a word. In a share named "fds", it writes
// the descriptors it was started with to SOURCE.fds and ends. It writes its process number to
// SOURCE.pid and each line it receives to SOURCE.recu, for tst_surete to look at.
#include "network/protocole.h"

#include <QByteArray>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

void ajouter(const QByteArray& fichier, const QByteArray& octets)
{
    const int fd = ::open(fichier.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t n = ::write(fd, octets.constData(), octets.size());
    ::close(fd);
}

void envoyer(const QByteArray& l)
{
    [[maybe_unused]] const ssize_t n = ::write(1, l.constData(), l.size());
}

void envoyer(protocole::Verbe verbe, const QList<QByteArray>& mots = {})
{
    envoyer(protocole::ligne(verbe, mots));
}

// Until the file `porte` appears, or `limite`: told by the system when its folder
// gains a name.
void attendreporte(const QByteArray& porte, std::chrono::steady_clock::time_point limite)
{
    const int veille = ::inotify_init1(IN_CLOEXEC);
    const QByteArray dossier = porte.left(porte.lastIndexOf('/') + 1);
    if (veille < 0 || ::inotify_add_watch(veille, dossier.constData(), IN_CREATE | IN_MOVED_TO) < 0)
        return;
    while (::access(porte.constData(), F_OK) != 0) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        pollfd p{veille, POLLIN, 0};
        if (reste.count() <= 0 || ::poll(&p, 1, int(reste.count())) <= 0)
            break;
        char evenements[4096];
        [[maybe_unused]] const ssize_t n = ::read(veille, evenements, sizeof evenements);
    }
    ::close(veille);
}

} // namespace

int main(int argc, char** argv)
{
    // A file, or a folder after its word ("--dossier").
    if (argc != 3 && argc != 4)
        return 2;
    // Deaf to its program going away too: only SIGKILL ends it.
    ::signal(SIGPIPE, SIG_IGN);
    const QByteArray source = argv[argc - 2];
    const bool sourd = QByteArray(argv[argc - 1]).contains("/sourd/");
    const bool lent = QByteArray(argv[argc - 1]).contains("/lent/");
    const bool muet = QByteArray(argv[argc - 1]).contains("/muet/");
    const bool bavard = QByteArray(argv[argc - 1]).contains("/bavard/");
    std::optional<int> sortie; // "fin-N": its status; -1: "fin-tue"
    if (const qsizetype f = QByteArray(argv[argc - 1]).indexOf("/fin-"); f >= 0) {
        const QByteArray mot = QByteArray(argv[argc - 1]).mid(f + 5).split('/').first();
        sortie = mot == "tue" ? -1 : mot.toInt();
    }
    ajouter(source + ".pid", QByteArray::number(::getpid()));
    // In a share named "fds": the descriptors it was started with, one a line, then it ends.
    if (QByteArray(argv[argc - 1]).contains("/fds/")) {
        QByteArray fds;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(d))
                    fds += QByteArray(e->d_name) + '\n';
            ::closedir(d);
        }
        ajouter(source + ".fds", fds);
        return 0;
    }
    if (const qsizetype dit = QByteArray(argv[argc - 1]).indexOf("/dit-"); dit >= 0) {
        const QByteArray brut = QByteArray(argv[argc - 1]).mid(dit + 5).split('/').first();
        envoyer(QByteArray::fromPercentEncoding(brut));
        return 0;
    }

    // Gives up on its own long after any test has, so that a failed run leaves no process.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QByteArray recu;
    bool identite = false, va = false;
    qint64 fait = 0;
    pollfd p{muet ? -1 : 0, POLLIN, 0};
    while (std::chrono::steady_clock::now() < limite) {
        if (::poll(&p, 1, 20) > 0) {
            char morceau[512];
            const ssize_t lu = ::read(0, morceau, sizeof morceau);
            if (lu <= 0) {
                if (!sourd)
                    return 0;
                p.fd = -1;
            } else {
                recu.append(morceau, lu);
            }
        }
        for (qsizetype fin; (fin = recu.indexOf('\n')) >= 0;) {
            const std::optional<protocole::Message> m = protocole::lire(recu.left(fin));
            ajouter(source + ".recu", recu.left(fin + 1));
            recu.remove(0, fin + 1);
            if (!identite) {
                identite = true;
                envoyer(protocole::Verbe::Pret, {""});
            } else if (m && m->verbe == protocole::Verbe::Va && sortie) {
                envoyer(protocole::Verbe::Fin, {"aucune", "0", ""});
                if (*sortie < 0)
                    ::kill(::getpid(), SIGKILL);
                return *sortie;
            } else if (m && m->verbe == protocole::Verbe::Va && bavard) {
                envoyer(protocole::Verbe::Fin, {"aucune", "0", ""});
                va = true;
            } else if (m && m->verbe == protocole::Verbe::Va && lent) {
                envoyer(protocole::Verbe::Fin, {"aucune", "0", ""});
                attendreporte(source + ".porte", limite);
                return 0;
            } else if (m && m->verbe == protocole::Verbe::Va) {
                va = true;
            } else if (m && m->verbe == protocole::Verbe::Annuler && !sourd) {
                envoyer(protocole::Verbe::Fin, {"annulee", "0", ""});
                return 0;
            }
        }
        if (va) {
            fait += 1 << 16;
            envoyer(protocole::Verbe::Avance,
                    {QByteArray::number(fait), QByteArray::number(qint64(1) << 40)});
        }
    }
    return 1;
}
