#pragma once

#include "copiefichier.h"

class Identites;

// Copies onto a network share (smb://station/share/folders/name). Each copy runs in a
// process of its own, the network copier, so that several stations can be reached at
// once and a station that never answers holds up nothing else.
namespace reseau {

// The network copier's program, beside this one or where it is installed.
QString assistant();

Erreur copier(const QString& source, const QString& url, const Suivi& suivi, Identites* identites,
              const Pret& pret = {});

} // namespace reseau
