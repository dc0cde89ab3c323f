#pragma once

#include <QByteArray>

// Writes everything to a descriptor at once, without a buffer in between: the terminal's
// lines of the command line are shared by several writers.
void ecriretout(int fd, const QByteArray& octets);
