#pragma once

#include "copiefichier.h"
#include "destination.h"

// Copies one file onto one destination, by the road the destination takes.
class Transport {
public:
    virtual ~Transport() = default;
    virtual Erreur copier(const QString& source, const Destination& d, const Suivi& suivi);
};
