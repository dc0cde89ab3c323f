#pragma once

#include <QString>

// Characters a path may hold that show as nothing, or as a plain space: control
// characters, the no-break space, the soft hyphen. Wherever a line or a destination is
// shown, each is drawn as a visible sign, one for one, in a glyph the program's fonts
// have: ■ for a control character, □ for a no-break space, ◊ for a soft hyphen.
namespace invisibles {

// Whether `c` is a control character (C0, DEL or C1), which no path may hold.
bool controle(QChar c);
// Whether `c` is any of these characters.
bool invisible(QChar c);
// Whether `c` is one of the signs that stand for them.
bool signe(QChar c);
// The text with each such character replaced by its sign.
QString apparent(const QString& texte);
// What to call the invisible character `c`, in words.
QString nom(QChar c);

} // namespace invisibles
