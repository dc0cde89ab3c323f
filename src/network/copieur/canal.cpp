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
// The progress held back, by verb, and when the last was sent. Its line is made only
// when it goes: most are replaced before.
struct Retenue {
    Verbe verbe;
    std::optional<std::pair<qint64, qint64>> valeurs;
};
std::array<Retenue, 2> retenues{{{Verbe::Avance, {}}, {Verbe::Fichiers, {}}}};
std::optional<horloge::time_point> annonce;

QByteArray ligne(Verbe v, std::pair<qint64, qint64> n)
{
    return protocole::ligne(v, {QByteArray::number(n.first), QByteArray::number(n.second)});
}

void ecrire(const QByteArray& l)
{
    if (!ecriretout(sortie, l.constData(), l.size()))
        arrete = true;
}

void liberer()
{
    for (Retenue& r : retenues)
        if (r.valeurs)
            ecrire(ligne(r.verbe, *std::exchange(r.valeurs, std::nullopt)));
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

void annoncer(Verbe v, qint64 fait, qint64 total)
{
    const auto r = std::find_if(retenues.begin(), retenues.end(),
                                [v](const Retenue& x) { return x.verbe == v; });
    const horloge::time_point maintenant = horloge::now();
    if (r == retenues.end() || !annonce || maintenant - *annonce >= intervalle) {
        annonce = maintenant;
        if (r != retenues.end())
            r->valeurs.reset();
        envoyer(ligne(v, {fait, total}));
        return;
    }
    r->valeurs = {fait, total};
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
