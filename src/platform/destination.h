#pragma once

#include <QString>

// Where one line of the paths window sends a file, and by which road.
struct Destination {
    enum Voie { Locale, Reseau, Indisponible };

    Voie voie = Indisponible;
    QString chemin;  // a path of this system, or an smb:// address
    QString station; // copies to one station run one after the other
    QString raison;  // why an unreachable line cannot be used
};

// The line's text followed directly by the file's name, as typed: "/mnt/p1/" gives
// "/mnt/p1/name". Lines written the Windows way cannot be reached by a plain file copy
// here; a network path ("\\station\share\folder\" or "smb://station/share/folder/")
// goes to the station through the network client.
Destination destination(const QString& ligne, const QString& nom);
