#pragma once

#include "network/identites.h"

#include <QByteArray>
#include <initializer_list>
#include <optional>
#include <sys/types.h>

// The copier's workers, the writers of a large file and the helpers of a folder's copy:
// each the copier's own program started again by exec, so that each begins with a library
// of its own (Samba's client library is not promised to survive a fork without exec). A
// worker is given its descriptors at fixed numbers, every other one closed; its first
// message on its channel is its mode, a verb of the protocol, then the credentials.
namespace ouvrier {

constexpr int entree = 3; // from the copier: the mode, the credentials, then work or the stop
constexpr int sortie = 4; // to the copier (a helper's channel is one socket, at both numbers)
constexpr int arret = 5;  // a helper's: readable once the folder's copy stops
constexpr int source = 6; // a writer's: the file to send
constexpr int pieces = 7; // a writer's: the pieces taken so far, shared by the writers

// How a worker ends that could not start: it took no part of the work.
constexpr int sansdebut = 3;

// Starts a worker given `fds` at `entree`, `sortie`... in that order (-1: none); it dies
// with this process. Its process id, or -1 with errno set.
pid_t lancer(std::initializer_list<int> fds);
// Tells the worker on `canal` its mode, the line `mode`, then the credentials `id`, whose
// line is wiped once sent. False if the worker is gone.
bool presenter(int canal, const QByteArray& mode, const std::optional<Identite>& id);

// In the copier's main: started as a worker (no argument, a channel at `entree`), does its
// work and never returns; otherwise returns at once.
void travailler(int argc, char** argv);

} // namespace ouvrier
