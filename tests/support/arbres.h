#pragma once

#include "copy/copiedossier.h"
#include "copy/plan.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// Folder trees as the folder copies' tests write and read them: a path inside the tree
// and its content.
using Arbre = QMap<QString, QByteArray>;

// A folder's content in a tree read back.
extern const QByteArray dossiermarque;

// What a folder holds, every level: a file's content, a folder's mark, a link's target.
Arbre lirearbre(const QString& racine, const QString& ici = {});
// Writes a tree: a name ending with "/" is an empty folder.
void ecrirearbre(const QString& racine, const Arbre& arbre);
// The tree as a copy must leave it: each folder marked, the empty ones included.
Arbre attendu(const Arbre& source);
// What a folder's copy names, "path : reason", failures then what it set aside.
QStringList details(const copie::ResultatDossier& r);
// Names that the copy's own temporary files take, anywhere in the tree.
QStringList temporaires(const Arbre& a);

// The folder the folder copies' tests copy, as it lands on every station.
extern const QString lecon;
// Adds to the source folder what a map of contents cannot say: links, pipes. Given the
// source folder and a folder beside it, outside.
using Ajout = std::function<void(const QString& source, const QString& dehors)>;
// The folder `source` (named lecon-07) onto the line `ligne`.
Tache tache(const QString& source, const QString& ligne);

// What a folder's tree looks like to the system, every level: for each path its kind,
// size, modification and change times (to the nanosecond) and inode. Anything written,
// renamed, touched or deleted there shows; a file only read does not.
Arbre releve(const QString& racine);
