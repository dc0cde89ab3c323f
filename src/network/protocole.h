#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// Lines exchanged between the program and its network copier: a verb, then its words,
// separated by tabs, each word percent-encoded so that no tab or line break can hide in
// one. Both sides spell the verbs from this one table.
namespace protocole {

enum class Verbe {
    // From the program.
    Identite, // domain, user, password
    Aucune,   // no credentials
    Abandon,  // the user was asked and gave up
    Va,       // the copier's turn to send data
    Annuler,  // stop
    // From the copier.
    Avance,          // bytes done, bytes in all
    DemandeIdentite, // station, share
    Pret,            // the station is reached (the address connected to); waiting for its turn
    Remis,           // an old file put back in place: its name
    SansDate,        // copied, but the station did not keep the dates of a file
    // A folder's copy.
    Reprise,  // from the program: a path inside the folder to copy again, 1 if a folder,
              // the key of its failure
    Fichiers, // files done, files in all
    Element,  // "echec", "dossier" or "ecarte"; its path inside the folder; key, code, detail
    Dossier,  // files in the folder, copied, bytes copied, 1 if every file was tried
    Fin,      // the cause's key, the system's code, the detail
};

// The longest line either side reads; a longer one is a broken conversation.
constexpr qsizetype longueurmax = 64 * 1024;

struct Message {
    Verbe verbe;
    QList<QByteArray> mots; // after the verb
};

QByteArray ligne(Verbe verbe, const QList<QByteArray>& mots = {});
// A line without its end: nothing if its verb is unknown or its words are not as many as
// the verb takes.
std::optional<Message> lire(const QByteArray& ligne);
// A whole number written in decimal, nothing else; false otherwise.
bool nombre(const QByteArray& mot, qint64& valeur);

} // namespace protocole
