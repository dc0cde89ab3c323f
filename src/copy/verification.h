#pragma once

#include "cause.h"

#include <QString>

#include "plan.h"

// What a line would do with a file, found without copying: ready, ready with a warning
// (the file would take another name than the line seems to say), or refused and why.
struct Verdict {
    enum Etat { Attente, Pret, Avertissement, Refus };
    Etat etat = Attente;
    QString texte;
    Erreur cause;

    // From a check of the task's destination; `nom` is the file's name, if one is chosen.
    // `remis`: old files a killed copy had left aside, put back in the line's folder.
    // `ajour`: the destination already holds the chosen file, as a copy would leave it.
    static Verdict de(const Tache& tache, const Erreur& resultat, const QStringList& remis = {},
                      bool ajour = false);
};

// The check of one line: its folder, where the chosen file `source` would go, or where any
// file would when none is chosen. Without a file, a line without its separator names a
// folder and the start of a name: only the folder can be looked at.
Tache tacheverification(int ligne, const QString& texte, const QString& source);
