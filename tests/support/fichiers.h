#pragma once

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
// Writes into `fichier` until its filesystem is full.
void remplir(const QString& fichier);
