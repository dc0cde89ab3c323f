#pragma once

#include <QByteArray>
#include <QString>

// Writes everything to a descriptor at once, without a buffer in between: the terminal's
// lines of the command line are shared by several writers. False when not all of it
// could be written (a full disk, a closed output).
bool ecriretout(int fd, const QByteArray& octets);

// The text with every control character drawn "■", as the windows draw it: names and
// lines come from outside, and an escape sequence in one must not drive the terminal.
// With sautsdeligne, line breaks stay. (The program's own texts hold no-break spaces:
// the lines and names that may hold one are drawn with their signs where they are put in.)
QString visible(QString texte, bool sautsdeligne = false);

// The text in the character set of the program's locale (the terminal's: ISO-8859-1 or
// -15 under such a locale), what it cannot hold replaced by its nearest or by "?"; UTF-8
// under a UTF-8 locale or none.
QByteArray encoder(const QString& texte);

// What the terminal sent, read in the character set of the program's locale (as encoder
// writes); a byte that set does not know is read as the replacement sign.
QString decoder(const QByteArray& octets);
