#include "transport.h"

Erreur Transport::copier(const QString& source, const Destination& d, const Suivi& suivi)
{
    switch (d.voie) {
    case Destination::Locale:
        return copie::copierfichier(source, d.chemin, suivi);
    case Destination::Reseau:
        return Erreur::autre(copie::errindisponible, QStringLiteral("Chemin réseau non disponible"),
                             QStringLiteral("chemin non disponible sur ce système (chemin réseau)"));
    case Destination::Indisponible:
        break;
    }
    return Erreur::autre(copie::errindisponible, QStringLiteral("Chemin non disponible"), d.raison);
}
