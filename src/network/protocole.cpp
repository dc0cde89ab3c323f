#include "protocole.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace protocole {
namespace {

struct Forme {
    Verbe verbe;
    const char* mot;
    int mots; // words after the verb
};

constexpr Forme formes[] = {
    {Verbe::Identite, "identite", 3},
    {Verbe::Aucune, "aucune", 0},
    {Verbe::Abandon, "abandon", 0},
    {Verbe::Va, "va", 0},
    {Verbe::Annuler, "annuler", 0},
    {Verbe::Avance, "avance", 2},
    {Verbe::DemandeIdentite, "identite?", 2},
    {Verbe::Pret, "pret", 1},
    {Verbe::Remis, "remis", 1},
    {Verbe::SansDate, "sansdate", 0},
    {Verbe::Reprise, "reprise", 3},
    {Verbe::Fichiers, "fichiers", 2},
    {Verbe::Element, "element", 5},
    {Verbe::Dossier, "dossier", 4},
    {Verbe::Fin, "fin", 3},
};

constexpr bool complete()
{
    for (std::size_t i = 0; i < std::size(formes); ++i)
        if (formes[i].verbe != static_cast<Verbe>(i))
            return false;
    return std::size(formes) == static_cast<std::size_t>(Verbe::Fin) + 1;
}
static_assert(complete(), "one form a verb, in the enum's order");

} // namespace

QByteArray ligne(Verbe verbe, const QList<QByteArray>& mots)
{
    // Built in one buffer, large enough from the start, and each word's encoding wiped:
    // a word may be a password, and no copy of it is left behind in freed memory.
    const char* mot = formes[static_cast<std::size_t>(verbe)].mot;
    qsizetype taille = qsizetype(std::strlen(mot)) + 1;
    for (const QByteArray& m : mots)
        taille += 1 + 3 * m.size();
    QByteArray l;
    l.reserve(taille);
    l += mot;
    for (const QByteArray& m : mots) {
        QByteArray code = m.toPercentEncoding();
        l += '\t';
        l += code;
        std::fill(code.begin(), code.end(), '\0');
    }
    l += '\n';
    return l;
}

std::optional<Message> lire(const QByteArray& ligne)
{
    QByteArray l = ligne;
    while (l.endsWith('\r'))
        l.chop(1);
    const QList<QByteArray> parties = l.split('\t');
    for (const Forme& f : formes) {
        if (parties.first() != f.mot)
            continue;
        if (parties.size() != f.mots + 1)
            return std::nullopt;
        Message m{f.verbe, {}};
        for (qsizetype i = 1; i < parties.size(); ++i)
            m.mots << QByteArray::fromPercentEncoding(parties[i]);
        return m;
    }
    return std::nullopt;
}

bool nombre(const QByteArray& mot, qint64& valeur)
{
    if (mot.isEmpty() || mot.size() > 18)
        return false;
    for (char c : mot)
        if (c < '0' || c > '9')
            return false;
    valeur = mot.toLongLong();
    return true;
}

} // namespace protocole
