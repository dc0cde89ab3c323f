#pragma once

#include "connexion.h"
#include "network/protocole.h"
#include "pieces.h"

#include <sys/types.h>

namespace copie {
struct Source;
}

// The writers of one file: its pieces sent over several connections at once, each a
// process of its own, beside the copy's own connection.
namespace copiesmb {

struct Echange;

// Several writes in flight. A server answers a write only once all of it has arrived, and
// a connection that waits for that answer leaves the link idle: writers of their own, each
// a process with its own connection (the library's contexts are not made to be shared
// between threads; each started by exec, see ouvrier.h), each taking the next piece of the source
// when it has sent its own and reading it ahead of its writes, beside the first connection, which
// keeps the file open and sends pieces too. Memory stays at one write's buffer a writer.
constexpr qint64 bande = tampon;
constexpr int ecrivainsmax = 4;

// Not every server writes a range that starts past the file's current end: some skip it
// and still answer success. Writers out of order need the file's length set first; a
// server that refuses it, or that kept less than was sent all the same, gets this
// station's files in order, by one connection, from then on.
extern bool enordre;

// A writer's own work, in the process the copier started for it with `mode`.
[[noreturn]] void ecrivain(const protocole::Message& mode, const std::optional<Identite>& id);

Erreur ecrireensemble(Contexte* c, SMBCFILE* f, const std::optional<Identite>& id,
                      const QByteArray& temporaire, const copie::Source& src, int nombre,
                      Echange& echange, const QString& station, qint64& fait);

} // namespace copiesmb
