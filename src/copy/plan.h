#pragma once

#include "copiedossier.h"
#include "destination.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// The ten destination lines, index 0 to 9.
using Lignes = std::array<QString, 10>;

// One file onto one line.
struct Tache {
    int ligne = 0;     // 0 to 9
    QString source;    // the file's full path
    QString nom;       // the name it takes at the destination
    QString affichage; // the line's text followed by the name
    Destination dest;
    // A folder, copied with what it holds.
    bool dossier = false;
    // For a folder: only these, what failed in an earlier round; none for all.
    QList<copie::ResultatDossier::Element> seulement = {};
    // A collection: what is brought back from the line (`nom` then names the folder it
    // lands in, inside `vers`), nothing is written there.
    QStringList motifs = {};
    QString vers = {};
};

// A collection of what matches `motifs` on every filled line into a folder each inside
// `vers`.
QList<Tache> planifierramassage(const Lignes& lignes, const QStringList& motifs,
                                const QString& vers);

// Every source onto every filled line, in line order. A line of nothing but spaces is
// no station: it is left out.
QList<Tache> planifier(const Lignes& lignes, const QStringList& sources);

// A source as it is chosen, by a drop or on the command line: its full path, without the
// final "/" or "/." that a folder is often named with, so that it keeps its own name.
QString cheminsource(const QString& chemin);

// The first name that two of the sources share, empty if none: each would take the
// other's place on every station.
QString nomendouble(const QStringList& sources);

// The first two sources whose names differ only by case, none if no two do: a station
// that folds case would keep only one of them.
QStringList nomsencasse(const QStringList& sources);
