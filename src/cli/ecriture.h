#pragma once

#include <QByteArray>
#include <QString>

// Writes everything to a descriptor at once, without a buffer in between: the terminal's
// lines of the command line are shared by several writers. False when not all of it
// could be written (a full disk, a closed output).
bool ecriretout(int fd, const QByteArray& octets);

// The text with every control character shown as "?", as ls does: names and lines come
// from outside, and an escape sequence in one must not drive the terminal. With
// sautsdeligne, line breaks stay.
QString visible(QString texte, bool sautsdeligne = false);
