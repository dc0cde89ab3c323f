#pragma once

#include "arret.h"

#include <QString>
#include <QtGlobal>
#include <ctime>
#include <functional>
#include <optional>

// What a file to copy looks like from outside: its size and its modification time.
struct Empreinte {
    qint64 taille = 0;
    struct timespec date {};
};

// What a copy is told and tells while it runs.
struct Conduite {
    // The user's stop; none means the copy cannot be stopped.
    const Arret* arret = nullptr;
    // Called once the destination is reached, before any data moves: waits for a turn
    // among the copies allowed to send data at once. False if stopped meanwhile.
    std::function<bool()> pret;
    // How far the copy has gone.
    std::function<void(qint64 fait, qint64 total)> avance;
    // For a folder: how many of its files are done, copied or not.
    std::function<void(int faits, int total)> fichiers;
    // A check: the room the file to copy needs at the destination (0: any new file).
    qint64 place = 0;
    // An old file that a killed copy had set aside went back under this name.
    std::function<void(const QString& nom)> remis;
    // A file was copied, but the destination did not keep its dates.
    std::function<void()> sansdate;
    // The destination already held the very file (same size, same date): nothing was sent.
    std::function<void()> ajour;
    // Send it all the same, even where the destination already holds it.
    bool toujours = false;
    // A file of the same size at the destination is read back and compared with the
    // source, whatever its date: the same bytes are "already there", others are sent.
    bool comparer = false;
    // A check with a file chosen: what it looks like, for a destination that already holds
    // it to be told (`ajour`).
    std::optional<Empreinte> empreinte;
    // How many copies may send data at once, this one among them (0: not told): a copy
    // that shares the link leaves it to the others rather than open several connections
    // for one file.
    int ensemble = 0;
    // The station was reached at this address (empty: not known).
    std::function<void(const QString& adresse)> atteinte;

    bool arretee() const { return arret && arret->demande(); }
};
