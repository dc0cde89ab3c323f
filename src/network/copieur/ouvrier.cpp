#include "ouvrier.h"

#include "copy/fd.h"

#include "canal.h"
#include "ecrivains.h"
#include "equipe.h"
#include "network/protocole.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ouvrier {

namespace {
constexpr int fixes = pieces - entree + 1;
} // namespace

pid_t lancer(std::initializer_list<int> fds)
{
    if (fds.size() > size_t(fixes)) {
        errno = EINVAL;
        return -1;
    }
    // Everything the child needs is made before the fork: between the fork and the exec it
    // only makes system calls, never touching the library's state nor taking a lock.
    const pid_t copieur = ::getpid();
    const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nul < 0)
        return -1;
    int donnes[fixes];
    std::fill_n(donnes, fixes, -1);
    std::copy(fds.begin(), fds.end(), donnes);
    char* const arguments[] = {program_invocation_name, nullptr};
    const pid_t pid = ::fork();
    if (pid != 0) {
        const int e = errno;
        ::close(nul);
        errno = e;
        return pid;
    }
    // It dies with the copier, which may have gone already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != copieur)
        ::_exit(sansdebut);
    // First above the fixed numbers, so that none is overwritten before it is moved; then
    // each at its number, which leaves it open across the exec.
    int hauts[fixes];
    for (int i = 0; i < fixes; ++i)
        hauts[i] = donnes[i] < 0 ? -1 : ::fcntl(donnes[i], F_DUPFD_CLOEXEC, entree + fixes);
    if (::dup2(nul, 0) < 0 || ::dup2(nul, 1) < 0)
        ::_exit(sansdebut);
    for (int i = 0; i < fixes; ++i) {
        if (donnes[i] < 0)
            ::close(entree + i);
        else if (hauts[i] < 0 || ::dup2(hauts[i], entree + i) < 0)
            ::_exit(sansdebut);
    }
    // Nothing else: not the library's connections, nor the program's channel.
    ::close_range(entree + fixes, ~0U, 0);
    ::execve("/proc/self/exe", arguments, environ);
    ::_exit(sansdebut);
}

bool presenter(int canal, const QByteArray& mode, const std::optional<Identite>& id)
{
    auto dire = [canal](const QByteArray& l) { return ecriretout(canal, l.constData(), l.size()); };
    if (!dire(mode))
        return false;
    QByteArray l = id ? protocole::ligne(protocole::Verbe::Identite,
                                         {id->domaine.toUtf8(), id->utilisateur.toUtf8(),
                                          id->motdepasse.toUtf8()})
                      : protocole::ligne(protocole::Verbe::Aucune);
    const bool ok = dire(l);
    effacer(l);
    return ok;
}

void travailler(int argc, char** argv)
{
    struct stat st {};
    if (argc != 1 || ::fstat(entree, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return;
    // Set again here, where nothing may have undone it: it dies with the copier.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Named as the copier, not as the link it was started through.
    const char* nom = std::strrchr(argv[0], '/');
    ::prctl(PR_SET_NAME, nom ? nom + 1 : argv[0]);
    canal::brancher(entree, sortie);
    const std::optional<protocole::Message> mode = canal::lire(true);
    if (!mode ||
        (mode->verbe != protocole::Verbe::Ecrivain && mode->verbe != protocole::Verbe::Aide))
        ::_exit(sansdebut);
    // Its copier gone before the death signal was set: nobody to work for.
    if (::getppid() != pid_t(mode->nombre(0)))
        ::_exit(sansdebut);
    std::optional<protocole::Message> m = canal::lire(true);
    if (!m || (m->verbe != protocole::Verbe::Identite && m->verbe != protocole::Verbe::Aucune))
        ::_exit(sansdebut);
    const std::optional<Identite> id = canal::identite(std::move(*m));
    if (mode->verbe == protocole::Verbe::Ecrivain)
        copiesmb::ecrivain(*mode, id);
    copiesmb::Equipe::servir(*mode, id);
}

} // namespace ouvrier
