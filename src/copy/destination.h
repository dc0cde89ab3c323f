#pragma once

#include "cause.h"
#include "station.h"

#include <QString>

// Where one line of the paths window sends a file, and by which road.
struct Destination {
    enum Voie { Locale, Reseau, Indisponible };

    Voie voie = Indisponible;
    QString chemin; // a path of this system, or an smb:// address
    // Copies to one station run one after the other; for a folder of this system, the
    // station is that folder: copies to other folders, their flushes included, run beside.
    Station station;
    Erreur refus; // why an unavailable line cannot be used
    // A line without its final separator joins the file's name to its last folder: the
    // name actually written, so that the user is told.
    QString ecrit;
    QString separateur; // the separator the line is written with
};

// The line's text followed directly by the file's name, as typed: "/mnt/p1/" gives
// "/mnt/p1/name". A network path ("\\station\share\folder\", "smb://station/share/folder/"
// or "//station/share/folder/") goes to the station through the network client. Lines
// this system cannot write to are refused with their reason: a Windows drive letter, a
// Windows-style path, a relative path (it would depend on the current folder), a control
// character (it would cut the name the system is given).
Destination destination(const QString& ligne, const QString& nom);

// The folder a local destination is written in, as the system knows it: two spellings or
// links of one folder give one answer. The destination's station when the folder cannot
// be seen.
Station dossierlocal(const Destination& d);

// Whether the folder open as `dossier` takes two names that differ only by case for one:
// its filesystem folds case (FAT, exFAT, NTFS, a mounted share...) or the folder is marked
// so (ext4's casefold). Known without writing anything.
bool plielacasse(int dossier);

// Whether the destination's station folds case: a network line is taken to (Windows, and
// Samba by default); a local folder only where its filesystem or the folder says so.
bool pliecasse(const Destination& d);
