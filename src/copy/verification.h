#pragma once

#include "cause.h"

#include <QString>

struct Tache;

// What a line would do with a file, found without copying: ready, ready with a warning
// (the file would take another name than the line seems to say), or refused and why.
struct Verdict {
    enum Etat { Attente, Pret, Avertissement, Refus };
    Etat etat = Attente;
    QString texte;
    Erreur cause;

    // From a check of the task's destination; `nom` is the file's name, if one is chosen.
    static Verdict de(const Tache& tache, const Erreur& resultat);
};
