/*
 * Defines the line protocol between processes and the command-line form of the copier's modes:
 * each Verbe has one Forme giving its word and the kind and bounds of each word after it. ligne
 * writes a verb and its words as one tab-separated, percent-encoded line ending in a newline; lire
 * reads such a line back, and verifier rejects any wrong count or word. arguments and mode do the
 * same for command-line arguments, where a mode's first number travels as "--mode=n".
 */
#include "protocole.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace protocole {
namespace {

enum class Genre {
    Nombre,  // a whole number from `min` to `max`
    Drapeau, // "0" or "1"
    Texte,   // UTF-8, at most `max` bytes
    Octets,  // any bytes (a file's name on this system), at most `max`
};

// min is used only for numbers; max bounds a number's value, or a text's or byte string's length
// in bytes.
struct Mot {
    Genre genre;
    qint64 min = 0;
    qint64 max = 0;
};

constexpr Mot entier(qint64 max, qint64 min = 0)
{
    return {Genre::Nombre, min, max};
}
constexpr Mot drapeau{Genre::Drapeau};
constexpr Mot texte(qint64 max = longueurmax)
{
    return {Genre::Texte, 0, max};
}
constexpr Mot octets{Genre::Octets, 0, longueurmax};
// The system's code of a failure, as a copier tells it.
constexpr Mot code = entier(100000);

// The most words any verb takes; complete() checks that every form keeps within it.
constexpr int motsmax = 5;

struct Forme {
    Verbe verbe;
    const char* mot;
    int mots; // words after the verb
    Mot genres[motsmax];
};

// Indexed by Verbe: forme() takes the entry at the verb's value, so entries must stay in the
// enum's order, which the static_assert below enforces. Forms from ModeFichier on are command-line
// modes, never read by lire.
constexpr Forme formes[] = {
    {Verbe::Identite, "identite", 3, {texte(), texte(), texte()}},
    {Verbe::Aucune, "aucune", 0, {}},
    {Verbe::Abandon, "abandon", 0, {}},
    {Verbe::Va, "va", 0, {}},
    {Verbe::Annuler, "annuler", 0, {}},
    {Verbe::Avance, "avance", 2, {entier(nombremax), entier(nombremax)}},
    {Verbe::DemandeIdentite, "identite?", 2, {texte(), texte()}},
    {Verbe::Pret, "pret", 1, {texte()}},
    {Verbe::Remis, "remis", 1, {texte()}},
    {Verbe::SansDate, "sansdate", 0, {}},
    {Verbe::AJour, "ajour", 0, {}},
    {Verbe::Toujours, "toujours", 0, {}},
    {Verbe::Comparer, "comparer", 0, {}},
    {Verbe::Empreinte, "empreinte", 3, {entier(nombremax), entier(nombremax), entier(999'999'999)}},
    {Verbe::Ensemble, "ensemble", 1, {entier(64)}},
    {Verbe::Reprise, "reprise", 3, {texte(), drapeau, texte()}},
    {Verbe::Fichiers, "fichiers", 2, {entier(nombremax), entier(INT_MAX)}},
    {Verbe::Element, "element", 5, {texte(), texte(), texte(), code, texte()}},
    {Verbe::Dossier,
     "dossier",
     5,
     {entier(INT_MAX), entier(INT_MAX), entier(nombremax), drapeau, entier(INT_MAX)}},
    {Verbe::Fin, "fin", 3, {texte(), code, texte()}},
    {Verbe::Ecrit, "ecrit", 1, {entier(nombremax)}},
    {Verbe::Rate, "rate", 2, {code, drapeau}},
    {Verbe::Confie, "confie", 3, {octets, octets, drapeau}},
    {Verbe::Fait, "fait", 5, {texte(), code, texte(detailmax), drapeau, drapeau}},
    {Verbe::SansConnexion, "sans-connexion", 0, {}},
    {Verbe::Motif, "motif", 1, {texte()}},
    {Verbe::Range, "range", 1, {octets}},
    {Verbe::Ecrivain, "ecrivain", 3, {entier(INT_MAX, 1), octets, entier(nombremax)}},
    {Verbe::Aide, "aide", 4, {entier(INT_MAX, 1), texte(), drapeau, drapeau}},
    {Verbe::ModeFichier, "", 2, {octets, texte()}},
    {Verbe::ModeDossier, "--dossier", 2, {octets, texte()}},
    {Verbe::ModeReprise, "--reprise", 3, {entier(INT_MAX, 1), octets, texte()}},
    {Verbe::ModeVerifier, "--verifier", 2, {entier(nombremax), texte()}},
    {Verbe::ModeRamasser, "--ramasser", 4, {entier(64, 1), octets, texte(), texte()}},
};

constexpr bool complete()
{
    for (std::size_t i = 0; i < std::size(formes); ++i)
        if (formes[i].verbe != static_cast<Verbe>(i) || formes[i].mots > motsmax)
            return false;
    return std::size(formes) == static_cast<std::size_t>(Verbe::ModeRamasser) + 1;
}
static_assert(complete(), "one form a verb, in the enum's order");

const Forme& forme(Verbe verbe)
{
    return formes[static_cast<std::size_t>(verbe)];
}

// The length of the UTF-8 character that starts with `c`; 0 if none does.
int longueur(unsigned char c)
{
    if (c < 0x80)
        return 1;
    // Bytes 0x80 to 0xBF only continue a character and 0xC0 or 0xC1 could only start an overlong
    // form, so neither starts one; 0xF5 and up would go past U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

bool utf8(const QByteArray& t)
{
    for (qsizetype i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        const int n = longueur(c);
        if (n == 0 || i + n > t.size())
            return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80)
                return false;
        // No longer form than needed, no surrogate, nothing past the last character.
        const auto d = static_cast<unsigned char>(n > 1 ? t[i + 1] : 0);
        // After E0 a byte below A0, and after F0 one below 90, gives an overlong form; after ED
        // one of A0 or more gives a surrogate; after F4 one of 90 or more goes past U+10FFFF.
        if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
            (c == 0xF4 && d >= 0x90))
            return false;
        i += n;
    }
    return true;
}

bool convient(const QByteArray& m, const Mot& g)
{
    qint64 n = 0;
    switch (g.genre) {
    case Genre::Nombre:
        return nombre(m, n) && n >= g.min && n <= g.max;
    case Genre::Drapeau:
        return m == "0" || m == "1";
    case Genre::Texte:
        return m.size() <= g.max && utf8(m);
    case Genre::Octets:
        return m.size() <= g.max;
    }
    return false;
}

// The words checked against the verb's form; nothing if one does not fit.
std::optional<Message> verifier(const Forme& f, QList<QByteArray> mots)
{
    // The count must match exactly: a missing or extra word fails the whole message.
    if (mots.size() != f.mots)
        return std::nullopt;
    for (int i = 0; i < f.mots; ++i)
        if (!convient(mots[i], f.genres[i]))
            return std::nullopt;
    return Message{f.verbe, std::move(mots)};
}

} // namespace

QByteArray couper(const QByteArray& texte, qsizetype taille)
{
    if (texte.size() <= taille)
        return texte;
    // A cut at or past the end returned above, so texte[n] is always in range. For "é" (two bytes)
    // cut to 1, texte[1] is a continuation byte and n goes back to 0, giving an empty result
    // rather than half a character.
    qsizetype n = std::max<qsizetype>(taille, 0);
    // Back to the start of the character the cut falls in.
    while (n > 0 && (static_cast<unsigned char>(texte[n]) & 0xC0) == 0x80)
        --n;
    return texte.left(n);
}

QByteArray ligne(Verbe verbe, const QList<QByteArray>& mots)
{
    // Built in one buffer, large enough from the start, and each word's encoding wiped:
    // a word may be a password, and no copy of it is left behind in freed memory.
    const Forme& f = forme(verbe);
    // Worst case: the verb, one byte for the newline, and for each word a tab and three bytes per
    // byte if every byte is percent-encoded. For "avance" with words "12" and "40" that is 7 + 7 +
    // 7 = 21.
    qsizetype taille = qsizetype(std::strlen(f.mot)) + 1;
    for (const QByteArray& m : mots)
        taille += 1 + 3 * m.size();
    QByteArray l;
    l.reserve(taille);
    l += f.mot;
    for (qsizetype i = 0; i < mots.size(); ++i) {
        // Only text words past their form's limit are shortened, at a character boundary, so lire
        // accepts them; other words go as given, and words beyond the form's count have no limit
        // here.
        const bool long_ =
            i < f.mots && f.genres[i].genre == Genre::Texte && mots[i].size() > f.genres[i].max;
        QByteArray code = (long_ ? couper(mots[i], f.genres[i].max) : mots[i]).toPercentEncoding();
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
    // Carriage returns of a CRLF line end are dropped first, so they do not stick to the last
    // word.
    while (l.endsWith('\r'))
        l.chop(1);
    const QList<QByteArray> parties = l.split('\t');
    for (const Forme& f : formes) {
        // Forms with no word, or from ModeFichier on, are modes written as arguments, not lines.
        if (!*f.mot || parties.first() != f.mot || f.verbe >= Verbe::ModeFichier)
            continue;
        QList<QByteArray> mots;
        for (qsizetype i = 1; i < parties.size(); ++i)
            mots << QByteArray::fromPercentEncoding(parties[i]);
        // The first form whose word matches decides: its words are decoded and checked, and no
        // other form is tried.
        return verifier(f, std::move(mots));
    }
    return std::nullopt;
}

bool nombre(const QByteArray& mot, qint64& valeur)
{
    // At most 18 digits, so any accepted value fits in qint64; a sign, a space or an empty word
    // fails.
    if (mot.isEmpty() || mot.size() > 18)
        return false;
    for (char c : mot)
        if (c < '0' || c > '9')
            return false;
    valeur = mot.toLongLong();
    return true;
}

QList<QByteArray> arguments(Verbe mode, const QList<QByteArray>& mots)
{
    const Forme& f = forme(mode);
    if (!*f.mot)
        return mots;
    // A number first goes with the word, and is left out when none (0) is given.
    if (f.genres[0].genre != Genre::Nombre)
        return QList<QByteArray>{f.mot} + mots;
    QByteArray premier = f.mot;
    // ModeVerifier with {"0", t} gives {"--verifier", t}, and with {"5", t} gives {"--verifier=5",
    // t}; mode() reads both back.
    if (mots.value(0) != "0")
        premier += '=' + mots.value(0);
    return QList<QByteArray>{premier} + mots.mid(1);
}

std::optional<Message> mode(const QList<QByteArray>& arguments)
{
    const QByteArray premier = arguments.value(0);
    for (const Forme& f : formes) {
        if (f.verbe < Verbe::ModeFichier)
            continue;
        // ModeFichier, the form with no word, comes first of the modes and takes all the arguments
        // as its words when the first does not start with "--".
        if (!*f.mot) {
            if (!premier.startsWith("--"))
                return verifier(f, arguments);
            continue;
        }
        const qsizetype egal = premier.indexOf('=');
        if ((egal < 0 ? premier : premier.left(egal)) != f.mot)
            continue;
        // A mode whose first word is not a number takes no "=": "--dossier=x" is refused.
        if (f.genres[0].genre != Genre::Nombre)
            return egal < 0 ? verifier(f, arguments.mid(1)) : std::nullopt;
        // Without "=" the number is taken as 0, the value that arguments() leaves out.
        const QByteArray n = egal < 0 ? QByteArray("0") : premier.mid(egal + 1);
        return verifier(f, QList<QByteArray>{n} + arguments.mid(1));
    }
    return std::nullopt;
}

} // namespace protocole
