/*
 * Tells apart the characters a path can hide and makes them visible. controle is the narrowest
 * test, and invisible adds the no-break space and the soft hyphen. apparent and nom handle one
 * character at a time, and apparent swaps each for exactly one sign, so the text keeps its length.
 */
#include "invisibles.h"

namespace invisibles {
namespace {

constexpr char16_t espaceinsecable = 0x00a0, cesure = 0x00ad;
constexpr char16_t signecontrole = 0x25a0, signeespace = 0x25a1, signecesure = 0x25ca;

} // namespace

bool controle(QChar c)
{
    const char16_t u = c.unicode();
    // Codes below 0x20, plus the run from 0x7f up to but not including 0xa0, so the no-break space
    // itself is not a control character.
    return u < 0x20 || (u >= 0x7f && u < 0xa0);
}

bool invisible(QChar c)
{
    return controle(c) || c.unicode() == espaceinsecable || c.unicode() == cesure;
}

bool signe(QChar c)
{
    const char16_t u = c.unicode();
    return u == signecontrole || u == signeespace || u == signecesure;
}

QString apparent(const QString& texte)
{
    QString t = texte;
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (controle(c))
            c = QChar(signecontrole);
        else if (u == espaceinsecable)
            c = QChar(signeespace);
        else if (u == cesure)
            c = QChar(signecesure);
    }
    return t;
}

QString nom(QChar c)
{
    const char16_t u = c.unicode();
    if (u == espaceinsecable)
        return QStringLiteral("espace insécable");
    if (u == cesure)
        return QStringLiteral("césure conditionnelle");
    // The code in upper-case hex, padded to two digits: u = 9 gives "09", u = 0x9f gives "9F".
    return QStringLiteral("caractère de contrôle %1")
        .arg(QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

} // namespace invisibles
