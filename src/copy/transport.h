#pragma once

#include "arret.h"
#include "conduite.h"
#include "copiedossier.h"
#include "copiefichier.h"
#include "destination.h"
#include "ramassage.h"

#include <functional>

// Copies one file onto one destination, by the road the destination takes. This one
// copies to folders of this system; the network's road is added above.
class Transport {
public:
    virtual ~Transport() = default;
    virtual Erreur copier(const QString& source, const Destination& d, const Conduite& conduite)
    {
        if (d.voie == Destination::Locale)
            return copie::copierfichier(source, d.chemin, conduite);
        if (d.voie == Destination::Reseau)
            return Erreur::de(Cause::CopieurIndisponible, QStringLiteral("aucun copieur réseau"));
        return d.refus;
    }

    // Copies the folder `source` onto the destination, as copie::copierdossier does.
    virtual Erreur copierdossier(const QString& source, const Destination& d,
                                 const Conduite& conduite, copie::ResultatDossier& resultat,
                                 const QList<copie::ResultatDossier::Element>& seulement)
    {
        if (d.voie == Destination::Locale)
            return copie::copierdossier(source, d.chemin, conduite, resultat, seulement);
        if (d.voie == Destination::Reseau)
            return Erreur::de(Cause::CopieurIndisponible, QStringLiteral("aucun copieur réseau"));
        return d.refus;
    }

    // Brings back from the line `d` what matches `motifs` into the new folder `nom` inside
    // the folder `vers` of this system, as ramassage::ramasser does.
    virtual Erreur ramasser(const Destination& d, const QStringList& motifs, const QString& vers,
                            const QString& nom, const Conduite& conduite,
                            copie::ResultatDossier& resultat)
    {
        if (d.voie == Destination::Locale)
            return ramassage::ramasser(d, motifs, vers, nom, conduite, resultat);
        if (d.voie == Destination::Reseau)
            return Erreur::de(Cause::CopieurIndisponible, QStringLiteral("aucun copieur réseau"));
        return d.refus;
    }

    // Whether the destination's folder exists and would take a new file, found without
    // copying anything nor asking the user anything.
    virtual Erreur verifier(const Destination& d, const Conduite& conduite)
    {
        if (d.voie == Destination::Locale)
            return copie::verifierdossier(d.chemin, conduite);
        if (d.voie == Destination::Reseau)
            return Erreur::de(Cause::CopieurIndisponible, QStringLiteral("aucun copieur réseau"));
        return d.refus;
    }

    // Which machine a destination's station is: two station names that reach one machine
    // must not have copies running into it at once. The answer may take a while (a name
    // server), so it stands on its own, apart from the transport; once `arret` is asked it
    // is given up at once (the station's own name then), or a copy that ends would wait
    // for a name server that may take its time. By default the station's own name; for a
    // local folder, the folder.
    using Machine = std::function<Station(const Destination&, Arret& arret)>;
    virtual Machine machine() const
    {
        return [](const Destination& d, Arret&) {
            return d.voie == Destination::Locale ? dossierlocal(d) : d.station;
        };
    }
};
