#pragma once

#include <QString>

// Characters a path may hold that show as nothing, or as a plain space: control
// characters, the no-break space, the soft hyphen. Wherever a line or a destination is
// shown, each is drawn as a visible sign of its own, one for one, so that what is shown
// is what is stored; the sign goes back to its character where the text is kept.
namespace invisibles {

// Whether `c` is such a character.
bool invisible(QChar c);
// The text with each such character replaced by its sign.
QString apparent(const QString& texte);
// The text with each sign put back as its character.
QString reel(const QString& texte);

} // namespace invisibles
