/*
 * Builds the report objects the command line prints for a script. Every station object starts from
 * the four keys that poste sets; copy and collection lines then add their result keys through
 * resultat and their measures through mesures. Each command ends with a bilan object that holds
 * the exit status and its two counts. ligne serialises one object in compact form and ends it with
 * a newline, so each object takes exactly one output line.
 */
#include "json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace json {

namespace {

QJsonObject poste(const char* commande, int numero, const QString& texte)
{
    return {{QStringLiteral("objet"), QStringLiteral("poste")},
            {QStringLiteral("commande"), QString::fromLatin1(commande)},
            {QStringLiteral("poste"), numero},
            {QStringLiteral("ligne"), texte}};
}

// The summing up, with two counts of its own.
QJsonObject bilan(const char* commande, int statut, const char* cle1 = nullptr, int n1 = 0,
                  const char* cle2 = nullptr, int n2 = 0)
{
    QJsonObject o{{QStringLiteral("objet"), QStringLiteral("bilan")},
                  {QStringLiteral("commande"), QString::fromLatin1(commande)},
                  {QStringLiteral("statut"), statut}};
    // A null key leaves its count out, so a bilan may carry zero, one or two counts.
    for (const auto& [cle, n] : {std::pair{cle1, n1}, std::pair{cle2, n2}})
        if (cle)
            o.insert(QString::fromLatin1(cle), n);
    return o;
}

// A line's result: `reussi` its key when it succeeded, then the cause, the flags and the
// sentence.
void resultat(QJsonObject& o, const LigneRapport& l, const char* reussi)
{
    o.insert(QStringLiteral("resultat"),
             l.reussi ? QString::fromLatin1(reussi) : QStringLiteral("echec"));
    // The cause's key appears only on a failed line, and only when the line has one.
    if (!l.cle.isEmpty() && !l.reussi)
        o.insert(QStringLiteral("cause"), QString::fromLatin1(l.cle));
    o.insert(QStringLiteral("avertissement"), l.avertissement);
    o.insert(QStringLiteral("partiel"), l.partiel);
    o.insert(QStringLiteral("texte"), l.resultat);
}

// The bytes moved, the time taken, and what was left out, one sentence each.
void mesures(QJsonObject& o, const LigneRapport& l)
{
    o.insert(QStringLiteral("octets"), l.octets);
    // A negative duration is left out; milliseconds become seconds, so 2500 gives 2.5.
    if (l.duree >= 0)
        o.insert(QStringLiteral("duree"), double(l.duree) / 1000.0);
    if (!l.details.isEmpty())
        o.insert(QStringLiteral("details"), QJsonArray::fromStringList(l.details));
}

} // namespace

// The compact form keeps the whole object on one line, as the one-object-a-line format needs.
QByteArray ligne(const QJsonObject& o)
{
    // Control characters come out escaped: a name cannot drive the terminal here either.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject copie(const LigneRapport& l, const QString& texte)
{
    // The station number is the report line's own, which counts from 1.
    QJsonObject o = poste("copier", l.poste, texte);
    o.insert(QStringLiteral("destination"), l.destination);
    o.insert(QStringLiteral("fichier"), l.fichier);
    o.insert(QStringLiteral("dossier"), l.dossier);
    // "a-jour" replaces "copie" as the result when the station already held the file; the "a-jour"
    // count is added only for folders.
    resultat(o, l, l.ajour ? "a-jour" : "copie");
    o.insert(QStringLiteral("fichiers"), l.fichiers);
    if (l.dossier)
        o.insert(QStringLiteral("a-jour"), l.ajoures);
    mesures(o, l);
    return o;
}

QJsonObject ramassage(const LigneRapport& l, const QString& texte)
{
    QJsonObject o = poste("ramasser", l.poste, texte);
    // A collection's patterns go under "motifs", taken from the line's fichier field.
    o.insert(QStringLiteral("motifs"), l.fichier);
    resultat(o, l, l.rien ? "rien" : "ramasse");
    if (!l.ou.isEmpty())
        o.insert(QStringLiteral("vers"), l.ou);
    o.insert(QStringLiteral("fichiers"), l.fichiers);
    mesures(o, l);
    return o;
}

QJsonObject bilancopie(const RapportCopie& r, int statut)
{
    // A collection's summary also names the folder it landed in.
    if (r.ramassage) {
        QJsonObject o = bilan("ramasser", statut, "reussis", r.reussis(), "echecs", r.echecs());
        o.insert(QStringLiteral("vers"), r.vers);
        o.insert(QStringLiteral("texte"), r.resume());
        return o;
    }
    QJsonObject o = bilan("copier", statut, "reussies", r.reussis(), "echecs", r.echecs());
    o.insert(QStringLiteral("texte"), r.resume());
    return o;
}

QJsonObject verification(int numero, const QString& texte, const Verdict& v)
{
    QJsonObject o = poste("verifier", numero, texte);
    // The names follow Verdict's states in order, and the state indexes this array directly.
    static const char* const etats[] = {"attente", "pret", "avertissement", "echec"};
    o.insert(QStringLiteral("resultat"), QString::fromLatin1(etats[v.etat]));
    // A cause is given only for a refusal that holds an actual failure.
    if (v.etat == Verdict::Refus && v.cause.echec())
        o.insert(QStringLiteral("cause"), QString::fromLatin1(v.cause.cle()));
    o.insert(QStringLiteral("texte"), v.texte);
    return o;
}

QJsonObject bilanverification(int prets, int lignes, int statut)
{
    return bilan("verifier", statut, "prets", prets, "lignes", lignes);
}

QJsonObject allumage(int numero, const QString& texte, const Reveil::Poste& p)
{
    QJsonObject o = poste("allumer", numero, texte);
    using E = Reveil::Etat;
    // "Already on" and "woken" both count as switched on; every other state is a failure and gets
    // a cause.
    const bool allume = p.etat == E::DejaAllume || p.etat == E::Reveille;
    o.insert(QStringLiteral("station"), p.hote.nom);
    o.insert(QStringLiteral("resultat"), p.etat == E::DejaAllume ? QStringLiteral("deja-allume")
                                         : allume                ? QStringLiteral("allume")
                                                                 : QStringLiteral("echec"));
    if (!allume) {
        // Any state other than the three named here reads as "sans-reponse".
        const char* cause = p.etat == E::Inconnue ? "adresse-inconnue"
                            : p.etat == E::Annule ? "annule"
                            : p.etat == E::Echec  ? "envoi-impossible"
                                                  : "sans-reponse";
        o.insert(QStringLiteral("cause"), QString::fromLatin1(cause));
    }
    o.insert(QStringLiteral("texte"), Reveil::texte(p, true));
    o.insert(QStringLiteral("secondes"), p.secondes);
    return o;
}

QJsonObject bilanallumage(int allumes, int postes, int statut)
{
    return bilan("allumer", statut, "allumes", allumes, "postes", postes);
}

} // namespace json
