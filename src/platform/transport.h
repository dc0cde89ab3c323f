#pragma once

#include "copiefichier.h"
#include "destination.h"

class Identites;

// Copies one file onto one destination, by the road the destination takes.
class Transport {
public:
    virtual ~Transport() = default;
    virtual Erreur copier(const QString& source, const Destination& d, const Suivi& suivi,
                          const Pret& pret = {});

    // The run's credentials for network shares; none means shares are tried as a guest only.
    Identites* identites = nullptr;
};
