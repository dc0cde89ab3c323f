#pragma once

#include "copy/cause.h"

#include <QByteArray>
#include <QString>

// A file of fixed-length records opened for random access: created empty when
// missing, never truncated nor moved when it exists.
class FichierAleatoire {
public:
    FichierAleatoire() = default;
    ~FichierAleatoire();
    FichierAleatoire(const FichierAleatoire&) = delete;
    FichierAleatoire& operator=(const FichierAleatoire&) = delete;

    // `lectureseule` opens an existing file for reading only, where writing is refused.
    Erreur ouvrir(const QString& chemin, bool lectureseule = false);
    bool ouvert() const { return fd_ >= 0; }
    Erreur longueur(qint64& taille) const;
    // Writes at the current position, which advances.
    Erreur ecrire(const QByteArray& octets);
    Erreur ecrire(qint64 position, const QByteArray& octets);
    // Reads up to `taille` bytes at `position`; fewer where the file ends.
    Erreur lire(qint64 position, qint64 taille, QByteArray& octets);
    // Flushes to storage first, so that a full disk or a failing device shows here.
    Erreur fermer();

private:
    int fd_ = -1;
    bool ecrit_ = false;
};
