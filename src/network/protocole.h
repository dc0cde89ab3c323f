#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Every message of the network copy, in one table: between the program and its network
// copier, between the copier and its own writers and helpers (their modes too), and the
// copier's modes on its command line. A line is a verb, then its words, separated by tabs, each
// word percent-encoded so that no tab or line break can hide in one. The table says how many words
// each verb takes and of what kind: a message is checked once, as it is read.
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
    AJour,           // nothing sent: the station already held the very file
    Toujours,        // from the program, before all: send files the station already holds
    Comparer,        // from the program, before all: a file of the same size on the station is
                     // read back and compared, whatever its date
    Empreinte,       // from the program, before all, for a check: the chosen file's size, and
                     // its modification time in seconds and nanoseconds
    Ensemble,        // from the program, before all: how many copies send at once, this one
                     // among them
    // A folder's copy.
    Reprise,  // from the program: a path inside the folder to copy again, 1 if a folder,
              // the key of its failure
    Fichiers, // files done, files in all
    Element,  // "echec", "dossier" or "ecarte"; its path inside the folder; key, code, detail
    Dossier,  // files in the folder, copied, bytes copied, 1 if every file was tried, of
              // those copied the ones already there
    Fin,      // the cause's key, the system's code, the detail
    // Inside the copier: from a writer of a large file.
    Ecrit, // bytes sent
    Rate,  // the system's code, 1 if the source failed rather than the station
    // Inside the copier: to a helper of a folder's copy, the source's descriptor beside.
    Confie, // the folder's address, the name, 1 if a file there may have the name
    // From a helper: its file's end (the cause's key, the system's code, the detail, 1 if
    // the station did not keep its dates, 1 if it already held the file), or its file goes
    // on (Avance).
    Fait,
    // The station refuses the helper a connection of its own (one that takes a single
    // connection): its files go over the copy's own.
    SansConnexion,
    // A collection: from the program, before all, one pattern each (as many as its mode
    // says); from the copier, the folder of this computer it made.
    Motif, // the pattern
    Range, // the folder's path
    // A worker's first message, from the copier that started it by exec, before the
    // credentials (Identite or Aucune); then its work, or the stop (any line).
    Ecrivain, // the copier's process id, the temporary file's address, the source's size
    Aide,     // the copier's process id, the folder's address, 1 if every file is sent, 1 if
              // a file of the same size is read back and compared
    // The copier's modes, on its command line: "--WORD" or "--WORD=NUMBER" before the rest.
    ModeFichier,  // the file to copy, the address
    ModeDossier,  // the folder to copy, the address
    ModeReprise,  // the paths to copy again (told as Reprise), the folder, the address
    ModeVerifier, // the room needed (none: 0), the address
    ModeRamasser, // the patterns (told as Motif), the folder to bring back into, the name of
                  // the folder made there, the station folder's address
};

// The longest line either side reads; a longer one is a broken conversation.
constexpr qsizetype longueurmax = 64 * 1024;
// The largest number a message carries: more than any size or count.
constexpr qint64 nombremax = 999'999'999'999'999'999;
// The longest detail of a failure that a helper tells.
constexpr qsizetype detailmax = 2000;

struct Message {
    Verbe verbe;
    QList<QByteArray> mots; // after the verb, as the table says

    // A word the table says is a number, or a flag, or a text: already checked.
    qint64 nombre(int i) const { return mots[i].toLongLong(); }
    bool oui(int i) const { return mots[i] == "1"; }
    QString texte(int i) const { return QString::fromUtf8(mots[i]); }
};

// A line for `verbe`; its texts longer than the table allows are cut, on a character's
// boundary.
QByteArray ligne(Verbe verbe, const QList<QByteArray>& mots = {});
// A line without its end: nothing if its verb is unknown, or its words are not as many or
// not of the kind the table says (a number out of its range, a text that is not UTF-8).
std::optional<Message> lire(const QByteArray& ligne);
// A whole number written in decimal, nothing else; false otherwise.
bool nombre(const QByteArray& mot, qint64& valeur);
// At most `taille` bytes of the UTF-8 text `texte`, never half a character.
QByteArray couper(const QByteArray& texte, qsizetype taille);

// The command line of a copier's mode, and back: nothing if it is not one.
QList<QByteArray> arguments(Verbe mode, const QList<QByteArray>& mots);
std::optional<Message> mode(const QList<QByteArray>& arguments);

} // namespace protocole
