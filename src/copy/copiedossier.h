#pragma once

#include "cause.h"
#include "conduite.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace copie {

// What the copy of a folder did onto one line. Only what was not copied is named, so that
// what is kept does not grow with the files that went well.
struct ResultatDossier {
    struct Element {
        QString chemin; // inside the chosen folder: "images/carte.png"
        Erreur erreur;
        bool dossier = false; // a sub-folder that could not be copied at all
        bool operator==(const Element&) const = default;
    };
    int fichiers = 0;       // the regular files the folder holds
    int copies = 0;         // of those, copied
    qint64 octets = 0;      // the bytes of the files copied
    QList<Element> echecs;  // what could not be copied, in the order met
    QList<Element> ecartes; // what is never copied: links, pipes, sockets, devices
    // Every file was tried: copying again the failures completes the folder.
    bool entier = false;

    // This result once a later round, `reprise`, copied again only its failures.
    void ajouter(const ResultatDossier& reprise);
};

// The regular files of a folder and their bytes, as a copy of it counts them.
struct Mesure {
    int fichiers = 0;
    qint64 octets = 0;
};
Mesure mesurer(const QString& dossier);

// Whether `dossier` can be copied: a folder that can be read, of a name a station takes.
Erreur verifierdossiersource(const QString& dossier);

// Copies the folder `source` as the folder `destination`, created where missing, with its
// sub-folders; each file replaces its old version safely, as copierfichier does, and
// nothing at the destination is ever removed. A link in the folder is never followed,
// nor a pipe, a socket or a device read: they are set aside with their reason. A file
// that fails fails alone. `seulement`: the failures of an earlier round, the only ones
// copied then. Returns the first failure, or none.
Erreur copierdossier(const QString& source, const QString& destination, const Conduite& conduite,
                     ResultatDossier& resultat,
                     const QList<ResultatDossier::Element>& seulement = {});

// A size as a report says it: "512 octets", "3,4 Mo".
QString taille(qint64 octets);

} // namespace copie
