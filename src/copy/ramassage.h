#pragma once

#include "cause.h"
#include "conduite.h"
#include "copiedossier.h"
#include "destination.h"
#include "fd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Bringing the pupils' work back: what matches the teacher's patterns in each line's
// folder is read, never changed, and written into a folder of its own on this computer.
namespace ramassage {

// Why a pattern cannot be used, empty if it can: one that could leave the station's
// folder ("..", "/", "\"), or names nothing.
QString refusmotif(const QString& motif);

// Whether the name `nom` matches one of `motifs` ("*", "?" and "[...]" as a shell reads
// them); `plie`, for a station that takes two cases for one. The copies' own temporary
// files never match.
bool correspond(const QByteArray& nom, const QStringList& motifs, bool plie);

// The folder of a collection when none is chosen: "Ramassage <date> <heure>" in the
// user's documents.
QString dossierpardefaut(const QDateTime& quand = QDateTime::currentDateTime());

// The folder a line's collection lands in, inside the collection's folder: the station's
// name for a network line, the line's last folder and its number for a local one; a name
// this system takes. `pris`: the names of the lines before, none taken twice.
QString nomligne(int ligne, const QString& texte, const QStringList& pris);

// Where a line's files are looked for: the line's folder, and for a line that does not
// end with its separator, the start its names are glued to ("/mnt/p1" looks in "/mnt/"
// for names starting "p1", as a copy would have written them).
struct Lieu {
    QString dossier; // a path of this system, or an smb:// address, ending with "/"
    QString prefixe;
};
Lieu lieu(const Destination& d);

// Makes the folder `nom` in `parent`, never one that is there already: "nom (2)",
// "nom (3)"... The name made, or the failure.
Erreur creerneuf(int parent, const QByteArray& nom, QByteArray& fait);
// The folder `vers` of this system, made where missing, open as `parent`, and a new folder
// made in it for a line, as creerneuf makes it: its path in `ou`, open as `ici`.
Erreur dossierneuf(const QString& vers, const QString& nom, Fd& parent, QString& ou, Fd& ici);

// Brings back from the local line `d` what matches `motifs` into the new folder `nom`
// inside `vers`, as copierdossier copies a folder: each file written under a temporary
// name, flushed, dated as on the station, then named; links never followed; the station's
// folder only read. Nothing matches: `resultat` counts nothing and no folder is made.
// `resultat.dossier` tells the folder made.
Erreur ramasser(const Destination& d, const QStringList& motifs, const QString& vers,
                const QString& nom, const Conduite& conduite, copie::ResultatDossier& resultat);

// A file that changed while it was read was not kept: said as a collection's failure.
void renommerchangements(copie::ResultatDossier& resultat, Erreur& premiere);

} // namespace ramassage
