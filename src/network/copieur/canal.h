#pragma once

#include "network/identites.h"
#include "network/protocole.h"

#include <QByteArray>
#include <optional>

// The copier's channel to the program: its standard input and output, one protocol line
// at a time; a worker's to its copier, at the descriptors it was given.
namespace canal {

extern bool arrete; // asked to stop, or the program went away
extern bool rompu;  // the program said something that is not the protocol

// Where lines are read from and sent to, when not the standard input and output.
void brancher(int entree, int sortie);
void envoyer(const QByteArray& l);
// A line of progress (how far a file or a folder has gone, `fait` of `total`): sent at most
// every few hundredths of a second, the latest of each verb held back meanwhile and sent
// before any other line. A folder of small files would otherwise wake the program twice a
// file.
void annoncer(protocole::Verbe v, qint64 fait, qint64 total);
// Stops everything: what the program sends cannot be understood.
std::nullopt_t rompre();
// The next message from the program; waits for it when `attendre`.
std::optional<protocole::Message> lire(bool attendre);
// The credentials of an "identite" message; its words are wiped.
std::optional<Identite> identite(protocole::Message m);

} // namespace canal
