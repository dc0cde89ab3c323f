#pragma once

#include "copy/conduite.h"
#include "copy/transport.h"

#include <optional>

class Carnet;
class Identites;

// Copies onto a network share (smb://station/share/folders/name). Each copy runs in a
// process of its own, the network copier, so that several stations can be reached at
// once and a station that never answers holds up nothing else.
namespace reseau {

// The network copier's program, beside this one or where it is installed.
QString programme();

// How the network copier is started and stopped.
struct Copieur {
    QString programme = reseau::programme();
    // How long a copier told to stop may take before it is stopped by force.
    int delaiarret = 15000;
    // The same, while it waits for its turn and has written nothing yet; none: delaiarret.
    std::optional<int> delaiavantdonnees;
    // How long a copier at work may say nothing: a station is given 5 s for each reply,
    // the rest is a margin. Past it, the copier is stopped by force and its copy fails.
    int silence = 15000;
};

Erreur copier(const QString& source, const QString& url, const Conduite& conduite,
              Identites* identites, const Copieur& copieur = {});

// Copies the folder `source` as the folder of `url`, by one network copier for the whole
// folder, as copie::copierdossier copies into a folder of this system.
Erreur copierdossier(const QString& source, const QString& url, const Conduite& conduite,
                     Identites* identites, copie::ResultatDossier& resultat,
                     const QList<copie::ResultatDossier::Element>& seulement = {},
                     const Copieur& copieur = {});

// Whether the folder of `url` exists and takes a new file: with the credentials already
// known, never asking for any, and leaving nothing behind.
Erreur verifier(const QString& url, const Conduite& conduite, Identites* identites,
                const Copieur& copieur = {});

// Brings back from the station folder `url` what matches `motifs` into the new folder
// `nom` inside `vers`, by one network copier, as ramassage::ramasser does for a folder of
// this system.
Erreur ramasser(const QString& url, const QStringList& motifs, const QString& vers,
                const QString& nom, const Conduite& conduite, Identites* identites,
                copie::ResultatDossier& resultat, const Copieur& copieur = {});

} // namespace reseau

// Both roads: folders of this system, and network shares through the network copier.
class TransportReseau : public Transport {
public:
    explicit TransportReseau(Identites* identites = nullptr) : identites(identites) {}
    Erreur copier(const QString& source, const Destination& d, const Conduite& conduite) override;
    Erreur copierdossier(const QString& source, const Destination& d, const Conduite& conduite,
                         copie::ResultatDossier& resultat,
                         const QList<copie::ResultatDossier::Element>& seulement) override;
    Erreur verifier(const Destination& d, const Conduite& conduite) override;
    Erreur ramasser(const Destination& d, const QStringList& motifs, const QString& vers,
                    const QString& nom, const Conduite& conduite,
                    copie::ResultatDossier& resultat) override;
    // A network station is the machine its name resolves to.
    Machine machine() const override;

    // The run's credentials for shares; none means shares are tried as a guest only.
    Identites* identites = nullptr;
    // Where the hardware address of each station reached is kept; none: not learned.
    Carnet* carnet = nullptr;
    reseau::Copieur copieur;

private:
    // A station that answered: its hardware address, from the neighbour table.
    void retenir(const Destination& d, const Erreur& e, const QString& adresse) const;
};
