#include "protocole.h"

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
    QByteArray l = formes[static_cast<std::size_t>(verbe)].mot;
    for (const QByteArray& m : mots)
        l += '\t' + m.toPercentEncoding();
    return l + '\n';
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
