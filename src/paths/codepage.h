#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The stations' parameter file stores text as Windows-1252, one byte a character.
namespace codepage {

// At most `max` characters (code points, after composing accents) become one byte
// each; a character the code page cannot hold becomes '?'.
QByteArray versansi(const QString& texte, qsizetype max = -1);

QString depuisansi(const QByteArray& octets);

// The first character of `texte` that the code page cannot hold, or none.
std::optional<char32_t> horscodepage(const QString& texte);

} // namespace codepage
