/*
 * Sends one copy by the destination's road: a local path is copied in this process after the
 * readiness check, a network address goes to the network copier with the run's credentials, and an
 * unreachable line fails with its recorded reason.
 */
#include "transport.h"

#include "reseau.h"

Erreur Transport::copier(const QString& source, const Destination& d, const Suivi& suivi,
                         const Pret& pret)
{
    switch (d.voie) {
    case Destination::Locale:
        // For a local copy readiness is asked here; the network copier asks it only once the
        // station has answered.
        if (pret && !pret())
            return copie::annulee();
        return copie::copierfichier(source, d.chemin, suivi);
    case Destination::Reseau:
        return reseau::copier(source, d.chemin, suivi, identites, pret);
    case Destination::Indisponible:
        break;
    }
    return Erreur::autre(copie::errindisponible, QStringLiteral("Chemin non disponible"), d.raison);
}
