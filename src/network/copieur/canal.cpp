#include "canal.h"

#include "copy/fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace canal {

using protocole::Verbe;

bool arrete = false;
bool rompu = false;

namespace {
QByteArray recu;
int entree = 0, sortie = 1;

using horloge = std::chrono::steady_clock;
constexpr auto intervalle = std::chrono::milliseconds(40);
// The progress held back, by verb, and when the last was sent.
std::array<std::pair<protocole::Verbe, QByteArray>, 2> retenues{
    {{Verbe::Avance, {}}, {Verbe::Fichiers, {}}}};
std::optional<horloge::time_point> annonce;

void ecrire(const QByteArray& l)
{
    if (!ecriretout(sortie, l.constData(), l.size()))
        arrete = true;
}

void liberer()
{
    for (auto& [v, l] : retenues)
        if (!l.isEmpty())
            ecrire(std::exchange(l, {}));
}
} // namespace

void brancher(int e, int s)
{
    entree = e;
    sortie = s;
}

void envoyer(const QByteArray& l)
{
    liberer();
    ecrire(l);
}

void annoncer(Verbe v, const QByteArray& l)
{
    const auto r =
        std::find_if(retenues.begin(), retenues.end(), [v](const auto& x) { return x.first == v; });
    const horloge::time_point maintenant = horloge::now();
    if (r == retenues.end() || !annonce || maintenant - *annonce >= intervalle) {
        annonce = maintenant;
        if (r != retenues.end())
            r->second.clear();
        envoyer(l);
        return;
    }
    r->second = l;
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
        pollfd p{entree, POLLIN, 0};
        const int n = ::poll(&p, 1, attendre ? -1 : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        // A whole line at once: on a socket of messages (a helper's channel), each read
        // takes one, and what does not fit is lost. Wiped after: it may hold a password.
        static char morceau[protocole::longueurmax + 2];
        const ssize_t lu = ::read(entree, morceau, sizeof morceau);
        if (lu < 0 && errno == EINTR)
            continue;
        if (lu <= 0) {
            arrete = true;
            return std::nullopt;
        }
        recu.append(morceau, lu);
        std::fill_n(morceau, lu, '\0');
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
