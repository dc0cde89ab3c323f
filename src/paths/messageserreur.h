#pragma once

#include "copy/cause.h"

#include <QString>

// What the paths window says when the parameter file cannot be read or written.
QString messagelecture(const QString& chemin, const Erreur& e);
QString messageecriture(const QString& chemin, const Erreur& e);
// The question before a save over a file that another program changed meanwhile.
QString messagemodifie(const QString& chemin);
