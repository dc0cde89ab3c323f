#pragma once

#include <QStringList>

// The program without windows, for network keepers: copies files to the stations, or
// checks the stations, with the lines of the current folder's Vitrane.vtq, the same
// engine and the same reasons as the windows. It needs no display: a terminal, SSH or
// cron will do. What it finds goes to the standard output, one line per station.
namespace lignedecommande {

// The exit statuses.
constexpr int reussite = 0; // every copy made, every station ready, or what was asked shown
constexpr int echec = 1;    // a copy or a station at least failed, or the report was lost
constexpr int refus = 2;    // bad usage, or nothing could be started

// Does what the arguments (the program's name left out) ask; the exit status.
int executer(const QStringList& arguments);

} // namespace lignedecommande
