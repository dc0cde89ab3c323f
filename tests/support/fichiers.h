#pragma once

#include "copy/plan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small file helpers for the tests' fixtures.

// The whole file, or nothing if it cannot be read.
QByteArray lire(const QString& chemin);
// Replaces the file's content; a failure fails the running test.
void ecrire(const QString& chemin, const QByteArray& octets);
// The names in a folder, hidden ones included, sorted.
QStringList contenu(const QString& dossier);
// Removes everything in a folder; the folder itself stays.
void vider(const QString& dossier);
// Writes into `fichier` until its filesystem is full.
void remplir(const QString& fichier);
// Bytes that no compression or sharing of blocks makes cheap: the same for the same size.
QByteArray aleatoire(qint64 taille);

// Ten lines from the first few.
Lignes lignes(const QStringList& l);
// One 50-byte field of the parameter file, and a 500-byte record of such fields.
QByteArray champ(const QByteArray& texte);
QByteArray record(const QList<QByteArray>& champs);
