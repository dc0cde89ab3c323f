#include "canal.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace canal {

using protocole::Verbe;

bool arrete = false;
bool rompu = false;

namespace {
QByteArray recu;
} // namespace

void envoyer(const QByteArray& l)
{
    for (qsizetype fait = 0; fait < l.size();) {
        const ssize_t n = ::write(1, l.constData() + fait, l.size() - fait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            arrete = true;
            return;
        }
        fait += n;
    }
}

std::nullopt_t rompre()
{
    rompu = arrete = true;
    return std::nullopt;
}

std::optional<protocole::Message> lire(bool attendre)
{
    for (;;) {
        const qsizetype fin = recu.indexOf('\n');
        if (fin >= 0) {
            // A line may carry a password: the bytes it leaves behind are wiped.
            QByteArray ligne = recu.left(fin);
            QByteArray reste = recu.mid(fin + 1);
            effacer(recu);
            recu = reste;
            std::optional<protocole::Message> m = protocole::lire(ligne);
            effacer(ligne);
            if (!m)
                return rompre();
            return m;
        }
        if (recu.size() > protocole::longueurmax)
            return rompre();
        pollfd p{0, POLLIN, 0};
        const int n = ::poll(&p, 1, attendre ? -1 : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        char morceau[1024];
        const ssize_t lu = ::read(0, morceau, sizeof morceau);
        if (lu < 0 && errno == EINTR)
            continue;
        if (lu <= 0) {
            arrete = true;
            return std::nullopt;
        }
        recu.append(morceau, lu);
    }
}

std::optional<Identite> identite(protocole::Message m)
{
    std::optional<Identite> id;
    if (m.verbe == Verbe::Identite)
        id = Identite{QString::fromUtf8(m.mots[0]), QString::fromUtf8(m.mots[1]),
                      QString::fromUtf8(m.mots[2])};
    for (QByteArray& mot : m.mots)
        effacer(mot);
    return id;
}

} // namespace canal
