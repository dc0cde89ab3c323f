/*
 * Opens the controlling terminal and reads an account from it, one prompt at a time, while also
 * watching a stop descriptor that can end any read. `demander` asks for the user name, then the
 * password with echo turned off, then the domain, and builds an identity only when all three lines
 * were read. `lire` restores the terminal settings it changed and overwrites a line that was given
 * up before returning false.
 */
#include "terminal.h"

#include "ecriture.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

std::unique_ptr<Terminal> Terminal::ouvrir()
{
    // Opening /dev/tty fails when the process has no controlling terminal, so `ouvrir` then
    // returns null.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Terminal>(new Terminal(fd));
}

Terminal::~Terminal()
{
    ::close(fd_);
}

void Terminal::ecrire(const QString& texte)
{
    ecriretout(fd_, encoder(texte));
}

bool Terminal::lire(const QString& invite, bool visible, QByteArray& ligne, int arret)
{
    termios avant{};
    // Echo is turned off only for a hidden line, and only if the current settings could be read,
    // so they can be put back afterwards.
    const bool cache = !visible && ::tcgetattr(fd_, &avant) == 0;
    if (cache) {
        termios sansecho = avant;
        sansecho.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL);
        // Before the prompt: what is typed once it shows is never echoed.
        ::tcsetattr(fd_, TCSAFLUSH, &sansecho);
    }
    ecrire(invite);
    ligne.clear();
    bool lue = false;
    for (;;) {
        // Waits on both descriptors with no timeout; a readable stop counts as giving up.
        pollfd p[2] = {{fd_, POLLIN, 0}, {arret, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents)
            break;
        char octets[256];
        const ssize_t n = ::read(fd_, octets, sizeof octets);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        ligne.append(octets, n);
        // The end of line is looked for only at the end of what has been read so far; "abc\r\n"
        // becomes "abc".
        if (ligne.endsWith('\n')) {
            ligne.chop(1);
            if (ligne.endsWith('\r'))
                ligne.chop(1);
            lue = true;
            break;
        }
        // More than 4096 bytes without an end of line counts as giving up.
        if (ligne.size() > 4096)
            break;
    }
    if (cache) {
        ::tcsetattr(fd_, TCSAFLUSH, &avant);
        // The end of line typed was not shown either.
        ecrire(QStringLiteral("\n"));
    } else if (!lue) {
        ecrire(QStringLiteral("\n"));
    }
    if (!lue)
        ligne.fill('\0');
    return lue;
}

std::optional<Identite> Terminal::demander(const QString& station, const QString& partage,
                                           int arret)
{
    // A stop already asked ends the request before any prompt is written.
    if (pollfd p{arret, POLLIN, 0}; ::poll(&p, 1, 0) > 0)
        return std::nullopt;
    ecrire(QStringLiteral("Le partage « %1 » de la station « %2 » demande un compte.\n")
               .arg(visible(partage), visible(station)));
    QByteArray utilisateur, motdepasse, domaine;
    if (!lire(QStringLiteral("Utilisateur : "), true, utilisateur, arret) || utilisateur.isEmpty())
        return std::nullopt;
    if (!lire(QStringLiteral("Mot de passe : "), false, motdepasse, arret))
        return std::nullopt;
    std::optional<Identite> id;
    // The identity is built only if the domain line is read as well; an empty domain line still
    // counts as read.
    if (lire(QStringLiteral("Domaine (vide si aucun) : "), true, domaine, arret))
        id = Identite{decoder(domaine), decoder(utilisateur), decoder(motdepasse)};
    motdepasse.fill('\0');
    return id;
}
