// The program's two roads, as the copy sees them: folders of this system, and shares
// through the network copier; each station reached teaches the room's address book.
#include "reseau.h"

#include "noms.h"
#include "wake/allumage.h"
#include "wake/carnet.h"

Erreur TransportReseau::ramasser(const Destination& d, const QStringList& motifs,
                                 const QString& vers, const QString& nom, const Conduite& conduite,
                                 copie::ResultatDossier& resultat)
{
    if (d.voie != Destination::Reseau)
        return Transport::ramasser(d, motifs, vers, nom, conduite, resultat);
    QString adresse;
    Conduite suivie = conduite;
    suivie.atteinte = [&adresse](const QString& a) { adresse = a; };
    const ramassage::Lieu l = ramassage::lieu(d);
    QStringList complets;
    for (const QString& m : motifs)
        complets << l.prefixe + m;
    const Erreur e =
        reseau::ramasser(l.dossier, complets, vers, nom, suivie, identites, resultat, copieur);
    retenir(d, e, adresse);
    return e;
}

Erreur TransportReseau::verifier(const Destination& d, const Conduite& conduite)
{
    QString adresse;
    Conduite suivie = conduite;
    suivie.atteinte = [&adresse](const QString& a) { adresse = a; };
    Erreur e;
    if (d.voie != Destination::Reseau) {
        e = Transport::verifier(d, suivie);
    } else {
        // A check stopped before it made its probe file has nothing to undo: its copier
        // goes at once. Once the probe may exist, the copier is given the time to delete it.
        reseau::Copieur sansattente = copieur;
        sansattente.delaiavantdonnees = 0;
        e = reseau::verifier(d.chemin, suivie, identites, sansattente);
    }
    retenir(d, e, adresse);
    return e;
}

Erreur TransportReseau::copier(const QString& source, const Destination& d,
                               const Conduite& conduite)
{
    QString adresse;
    Conduite suivie = conduite;
    suivie.atteinte = [&adresse](const QString& a) { adresse = a; };
    const Erreur e = d.voie == Destination::Reseau
                         ? reseau::copier(source, d.chemin, suivie, identites, copieur)
                         : Transport::copier(source, d, suivie);
    retenir(d, e, adresse);
    return e;
}

Erreur TransportReseau::copierdossier(const QString& source, const Destination& d,
                                      const Conduite& conduite, copie::ResultatDossier& resultat,
                                      const QList<copie::ResultatDossier::Element>& seulement)
{
    if (d.voie != Destination::Reseau)
        return Transport::copierdossier(source, d, conduite, resultat, seulement);
    QString adresse;
    Conduite suivie = conduite;
    suivie.atteinte = [&adresse](const QString& a) { adresse = a; };
    const Erreur e =
        reseau::copierdossier(source, d.chemin, suivie, identites, resultat, seulement, copieur);
    retenir(d, e, adresse);
    return e;
}

void TransportReseau::retenir(const Destination& d, const Erreur& e, const QString& adresse) const
{
    if (!carnet || e.injoignable() || e.cause == Cause::Annulee)
        return;
    const std::optional<allumage::Hote> h = allumage::hote(d);
    if (!h)
        return;
    // The address the copier reached, or else the one the name resolves to here.
    if (const std::optional<allumage::Adresse> a =
            adresse.isEmpty() ? allumage::apprendre(h->nom) : allumage::apprendre(h->nom, adresse))
        carnet->retenir(h->nom, *a);
}

Transport::Machine TransportReseau::machine() const
{
    return [](const Destination& d, Arret& arret) -> Station {
        if (d.voie != Destination::Reseau || d.station.genre() != Station::Genre::Nom)
            return d.voie == Destination::Locale ? dossierlocal(d) : d.station;
        const std::vector<std::string> adresses =
            reseau::resoudre(d.station.cle().toStdString(), arret);
        if (adresses.empty())
            return d.station;
        return Station::adresse(QString::fromStdString(adresses.front()));
    };
}
