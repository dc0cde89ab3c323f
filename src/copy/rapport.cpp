/*
 * Turns the outcome of each copy or collection into a report row, and sums the rows into a
 * report's title and summary. LigneRapport::de builds a file's row. dedossier starts from de and
 * rewrites the text from a folder's counts. deramassage builds a collection's row on its own.
 * RapportCopie reads only the rows' flags (reussi, avertissement, ajour, renomme, partiel,
 * eteinte, details) to choose its title and summary, so each row's flags must agree with its text.
 * messagesource and messagecasse word a refusal made before anything is copied.
 */
#include "rapport.h"

#include "invisibles.h"
#include "plan.h"

#include <algorithm>

// An empty list gives an empty string, so callers can append it unconditionally; with {"a", "b"}
// the text is « ; « a », « b » remis en place (…) ».
QString remarqueremis(const QStringList& remis)
{
    if (remis.isEmpty())
        return {};
    QStringList noms;
    for (const QString& n : remis)
        noms << QStringLiteral("« %1 »").arg(n);
    return QStringLiteral(" ; %1 remis en place (une copie interrompue l'avait mis de côté)")
        .arg(noms.join(QStringLiteral(", ")));
}

namespace {
// Copied, but without the source's dates: the user should know, the copy stands.
void sansdates(LigneRapport& l)
{
    l.avertissement = true;
    l.resultat += QStringLiteral(" ; date non gardée par la station");
}
} // namespace

// reussi comes from !echec and resultat from the error's reason; the text is then rewritten in
// order: glued name, then up-to-date replacing it wholesale, then missing dates, then the put-back
// note. A failure keeps its reason, touched only by that last note.
LigneRapport LigneRapport::de(const Tache& tache, const Erreur& resultat, const QStringList& remis,
                              bool sansdate, bool ajour)
{
    // A destination's invisible characters are shown: the report shows what is stored.
    LigneRapport l{tache.ligne + 1,   tache.nom,         invisibles::apparent(tache.affichage),
                   !resultat.echec(), resultat.raison(), false};
    // A non-empty dest.ecrit means the line did not end with its separator, so the file took the
    // name written on the line; this rewrites the text of a success only.
    if (!resultat.echec() && !tache.dest.ecrit.isEmpty()) {
        l.avertissement = true;
        l.renomme = true;
        l.resultat = QStringLiteral("copié sous le nom « %1 » (la ligne ne finit pas par « %2 »)")
                         .arg(invisibles::apparent(tache.dest.ecrit), tache.dest.separateur);
    }
    // Up-to-date overrides the rename warning: avertissement is cleared while renomme stays set,
    // and the glued name is repeated in brackets instead; sansdate is ignored because nothing was
    // written.
    if (ajour && !resultat.echec()) {
        // Nothing was written: the file there is the one the copy would have left.
        l.ajour = true;
        l.avertissement = false;
        l.resultat = QStringLiteral("déjà à jour");
        if (!tache.dest.ecrit.isEmpty())
            l.resultat +=
                QStringLiteral(" (sous le nom « %1 »)").arg(invisibles::apparent(tache.dest.ecrit));
    } else if (sansdate && !resultat.echec()) {
        sansdates(l);
    }
    l.resultat += remarqueremis(remis);
    l.eteinte = resultat.eteinte();
    // A failure carries the cause's key and leaves fichiers at 0; a success counts files sent, 1
    // for a copy and 0 when already up to date.
    if (resultat.echec())
        l.cle = resultat.cle();
    else
        l.fichiers = l.ajour ? 0 : 1;
    return l;
}

// True as soon as one row failed on a station that could not be reached; an empty report gives
// false.
bool RapportCopie::eteintes() const
{
    return std::any_of(lignes.begin(), lignes.end(),
                       [](const LigneRapport& l) { return l.eteinte; });
}

bool RapportCopie::ajours() const
{
    return std::any_of(lignes.begin(), lignes.end(),
                       [](const LigneRapport& l) { return ajour(l); });
}

namespace {
// Plural only above one: 0 and 1 give « 0 fichier » and « 1 fichier », 2 gives « 2 fichiers ».
QString nfichiers(int n)
{
    return QStringLiteral("%1 fichier%2").arg(n).arg(n > 1 ? QStringLiteral("s") : QString());
}

// "3 fichiers sur 5 copiés — the first failure": a folder done in part.
QString enpartie(const copie::ResultatDossier& d, const QString& participe, const QString& premier)
{
    // The three-argument arg fills %3, %4 and %5 at once: copies 3 of fichiers 5 with « copié »
    // gives « 3 fichiers sur 5 copiés — … », the participle agreeing with copies.
    return QStringLiteral("%1 sur %2 %3%4 — %5")
        .arg(nfichiers(d.copies))
        .arg(d.fichiers)
        .arg(participe, d.copies > 1 ? QStringLiteral("s") : QString(), premier);
}
} // namespace

// Built on de without sansdate or ajour, so de's text survives only when the whole folder failed;
// every other path overwrites resultat and appends the put-back note again at the end, so the note
// appears once.
LigneRapport LigneRapport::dedossier(const Tache& tache, const Erreur& resultat,
                                     const copie::ResultatDossier& dossier,
                                     const QStringList& remis, bool sansdate)
{
    LigneRapport l = de(tache, resultat, remis);
    l.dossier = true;
    // Counts files actually sent: copies 5 with ajour 2 gives fichiers 3 and ajoures 2.
    l.fichiers = dossier.copies - dossier.ajour;
    l.ajoures = dossier.ajour;
    // Names each failed or set-aside item by the chosen folder's name plus its path inside it,
    // with invisible characters made visible.
    const auto element = [&](const copie::ResultatDossier::Element& e) {
        return invisibles::apparent(tache.nom + QLatin1Char('/') + e.chemin) +
               QStringLiteral(" : ") + e.erreur.raison();
    };
    // details lists every failure before every item set aside, so infobulle shows the failures
    // first.
    for (const copie::ResultatDossier::Element& e : dossier.echecs)
        l.details << element(e);
    for (const copie::ResultatDossier::Element& e : dossier.ecartes)
        l.details << element(e);
    // A failure of the folder as a whole (the line's folder missing...) says only that.
    if (resultat.echec() && dossier.echecs.isEmpty())
        return l;
    // Here the row is a success, because a failed resultat with no item failure returned above.
    // For example, copies 5 and ajour 5 give « déjà à jour : 5 fichiers »; copies 5 and ajour 2
    // give « copié : 3 fichiers, <size>, 2 déjà à jour ».
    if (dossier.echecs.isEmpty()) {
        // What reached the station, whatever was counted before; what was already there
        // as it is, apart.
        const int envoyes = dossier.copies - dossier.ajour;
        l.ajour = envoyes == 0 && dossier.ajour > 0;
        if (l.ajour)
            l.resultat = QStringLiteral("déjà à jour : %1").arg(nfichiers(dossier.ajour));
        else
            l.resultat = QStringLiteral("copié : %1, %2")
                             .arg(nfichiers(envoyes), copie::taille(dossier.octets));
        if (!l.ajour && dossier.ajour > 0)
            l.resultat += QStringLiteral(", %1 déjà à jour").arg(dossier.ajour);
    } else {
        // One failed item makes the row fail, whatever resultat said; partiel records that some
        // files still arrived, and the first failure gives both the key and the text.
        l.reussi = false;
        l.avertissement = false;
        l.partiel = dossier.copies > 0;
        l.cle = dossier.echecs.first().erreur.cle();
        l.resultat = enpartie(dossier, QStringLiteral("copié"), element(dossier.echecs.first()));
    }
    // renomme comes from de and survives the failure branch; the name note is added only when
    // something landed under that name, or when the folder held no file at all.
    if (l.renomme && (dossier.copies > 0 || dossier.fichiers == 0)) {
        // What lands, lands under the glued name: said as for a file.
        l.avertissement = true;
        l.resultat += QStringLiteral(" ; sous le nom « %1 » (la ligne ne finit pas par « %2 »)")
                          .arg(invisibles::apparent(tache.dest.ecrit), tache.dest.separateur);
    }
    // A single set-aside item is named inline; several send the reader to details through
    // voirdetail, as « 3 éléments non copiés (… : voir le détail) ».
    if (const qsizetype n = dossier.ecartes.size(); n > 0) {
        // Copied, but not all of it: the user should look.
        l.avertissement = true;
        l.resultat += n == 1 ? QStringLiteral(" ; non copié : %1").arg(element(dossier.ecartes[0]))
                             : QStringLiteral(" ; %1 éléments non copiés (liens, tubes, "
                                              "périphériques : %2)")
                                   .arg(n)
                                   .arg(voirdetail());
    }
    // The missing-dates note needs copies > 0; sansdates also raises the warning.
    if (sansdate && dossier.copies > 0)
        sansdates(l);
    l.resultat += remarqueremis(remis);
    return l;
}

// A collection's row names the line's patterns joined by ", " in place of a file, and also keeps
// octets and ou, the folder the files were brought into.
LigneRapport LigneRapport::deramassage(const Tache& tache, const Erreur& resultat,
                                       const copie::ResultatDossier& dossier)
{
    LigneRapport l{tache.ligne + 1,
                   tache.motifs.join(QStringLiteral(", ")),
                   invisibles::apparent(tache.affichage),
                   !resultat.echec(),
                   resultat.raison(),
                   false};
    l.dossier = true;
    l.eteinte = resultat.eteinte();
    l.fichiers = dossier.copies;
    l.octets = dossier.octets;
    l.ou = dossier.ou;
    // Each thing named by its path inside the line's folder.
    const auto element = [](const copie::ResultatDossier::Element& e) {
        return invisibles::apparent(e.chemin) + QStringLiteral(" : ") + e.erreur.raison();
    };
    for (const copie::ResultatDossier::Element& e : dossier.echecs)
        l.details << element(e);
    for (const copie::ResultatDossier::Element& e : dossier.ecartes)
        l.details << element(e);
    // A failure of the collection as a whole keeps its reason and key, and stops before ou is
    // looked at.
    if (resultat.echec() && dossier.echecs.isEmpty()) {
        l.cle = resultat.cle();
        return l;
    }
    // An empty ou is read as nothing matched: it is reported through rien as « rien à ramasser »,
    // not as 0 files brought back.
    if (dossier.ou.isEmpty()) {
        l.rien = true;
        l.resultat = QStringLiteral("rien à ramasser");
        return l;
    }
    if (dossier.echecs.isEmpty()) {
        l.resultat = QStringLiteral("ramassé : %1, %2")
                         .arg(nfichiers(dossier.copies), copie::taille(dossier.octets));
    } else {
        // As for a folder: one failed item makes the row fail, and partiel marks that some files
        // were still brought back.
        l.reussi = false;
        l.partiel = dossier.copies > 0;
        l.cle = dossier.echecs.first().erreur.cle();
        l.resultat = enpartie(dossier, QStringLiteral("ramassé"), element(dossier.echecs.first()));
    }
    if (const qsizetype n = dossier.ecartes.size(); n > 0) {
        // The warning is raised only on a row that still succeeded; a failed row stays a plain
        // failure.
        l.avertissement = l.reussi;
        l.resultat += n == 1
                          ? QStringLiteral(" ; non ramassé : %1").arg(element(dossier.ecartes[0]))
                          : QStringLiteral(" ; %1 éléments non ramassés (liens, tubes, "
                                           "périphériques : %2)")
                                .arg(n)
                                .arg(voirdetail());
    }
    return l;
}

QString LigneRapport::voirdetail()
{
    return QStringLiteral("voir le détail");
}

// With 45 details and maximum 40, the text is the result, a blank line, the first 40 details, then
// « … et 5 de plus ». With no details it is the result alone, with no blank line.
QString LigneRapport::infobulle(int maximum) const
{
    if (details.isEmpty())
        return resultat;
    QStringList l{resultat, QString()};
    l += details.mid(0, maximum);
    if (details.size() > maximum)
        l << QStringLiteral("… et %1 de plus").arg(details.size() - maximum);
    return l.join(QLatin1Char('\n'));
}

// A collection checks total failure before partial failure; an empty report has neither, so it
// gets the success sentence.
QString RapportCopie::titre() const
{
    if (ramassage) {
        if (!lignes.isEmpty() && reussis() == 0)
            return QStringLiteral("Rien n'a été ramassé.");
        if (echecs() > 0)
            return QStringLiteral("Le ramassage n'a pas réussi sur tous les postes.");
        return QStringLiteral("Le travail a été ramassé dans « %1 ».").arg(vers);
    }
    QStringList sources;
    bool dossiers = false, fichiers = false, nom = false, ecartes = false, tousajour = true,
         avertis = false, ajourvu = false;
    // One pass gathers the distinct chosen names and, from successful rows only: any renamed, any
    // folder with set-aside items, any warned, any that sent nothing, and whether every row
    // succeeded up to date.
    for (const LigneRapport& l : lignes) {
        if (!sources.contains(l.fichier))
            sources << l.fichier;
        (l.dossier ? dossiers : fichiers) = true;
        nom = nom || (l.reussi && l.renomme);
        ecartes = ecartes || (l.reussi && l.dossier && l.avertissement && !l.details.isEmpty());
        tousajour = tousajour && l.reussi && l.ajour;
        avertis = avertis || (l.reussi && l.avertissement);
        ajourvu = ajourvu || ajour(l);
    }
    // What was chosen: one file, one folder, several of one kind, or both kinds.
    const bool un = sources.size() <= 1;
    const QString sujet =
        dossiers && fichiers ? QStringLiteral("Tout")
        : un ? (dossiers ? QStringLiteral("Le dossier") : QStringLiteral("Le fichier"))
             : (dossiers ? QStringLiteral("Les dossiers") : QStringLiteral("Les fichiers"));
    // Agreement follows the distinct names: the same file on three lines counts as one source and
    // keeps « Le fichier a été copié »; two files give « Les fichiers ont été copiés »; a file and
    // a folder give « Tout a été copié ».
    const bool pluriel = !un && !(dossiers && fichiers);
    const QString accord = pluriel ? QStringLiteral("s") : QString();
    // Total failure is tested before partial failure, and both before the remarks below, so one
    // failed line hides every warning.
    if (!lignes.isEmpty() && reussis() == 0)
        return dossiers && fichiers
                   ? QStringLiteral("Rien n'a été copié.")
                   : QStringLiteral("%1 n'%2 été copié%3 nulle part.")
                         .arg(sujet, pluriel ? QStringLiteral("ont") : QStringLiteral("a"), accord);
    if (echecs() > 0)
        return QStringLiteral("%1 n'%2 pas pu être copié%3 partout.")
            .arg(sujet, pluriel ? QStringLiteral("ont") : QStringLiteral("a"), accord);
    const QString copie =
        QStringLiteral("%1 %2 été copié%3 partout")
            .arg(sujet, pluriel ? QStringLiteral("ont") : QStringLiteral("a"), accord);
    // Renames and set-aside items together get one general remark; set-aside items alone are named
    // by their kinds.
    if (nom && ecartes)
        return copie + QStringLiteral(", avec des remarques à lire.");
    if (ecartes)
        return copie + QStringLiteral(", sauf ce qui ne se copie pas (liens, tubes, "
                                      "périphériques).");
    if (nom || avertis || !ajourvu)
        return copie + QStringLiteral(", mais pas toujours sous le nom attendu.");
    // Shown only for what the stations already held: said as it is.
    if (tousajour)
        return QStringLiteral("%1 %2 déjà à jour partout : rien n'a été envoyé.")
            .arg(sujet, pluriel ? QStringLiteral("étaient") : QStringLiteral("était"));
    return copie + (dossiers && fichiers ? QStringLiteral(" où ce n'était pas déjà à jour.")
                    : pluriel            ? QStringLiteral(" où ils n'étaient pas déjà à jour.")
                                         : QStringLiteral(" où il n'était pas déjà à jour."));
}

int RapportCopie::reussis() const
{
    return static_cast<int>(std::count_if(lignes.begin(), lignes.end(),
                                          [](const LigneRapport& l) { return l.reussi; }));
}

// An empty report counts as complete, since all_of holds on no rows.
bool RapportCopie::complet() const
{
    return std::all_of(lignes.begin(), lignes.end(),
                       [](const LigneRapport& l) { return l.reussi && !l.avertissement; });
}

// Partial rows are checked first, for copies and collections alike: 4 rows, none succeeded and 2
// partial, give « Aucune copie n'a réussi en entier (4 tentées) : 2 faites en partie. »
QString RapportCopie::resume() const
{
    const int n = reussis();
    const int total = static_cast<int>(lignes.size());
    const auto partiels = std::count_if(lignes.begin(), lignes.end(),
                                        [](const LigneRapport& l) { return l.partiel; });
    if (n == 0 && partiels > 0)
        return QStringLiteral("Aucune copie n'a réussi en entier (%1 tentée%2) : %3 faite%4 en "
                              "partie.")
            .arg(total)
            .arg(total > 1 ? QStringLiteral("s") : QString())
            .arg(partiels)
            .arg(partiels > 1 ? QStringLiteral("s") : QString());
    // %2 appears twice and one arg fills both: 3 of 5 give « 3 postes ramassés sur 5. »
    if (ramassage)
        return QStringLiteral("%1 poste%2 ramassé%2 sur %3.")
            .arg(n)
            .arg(n > 1 ? QStringLiteral("s") : QString())
            .arg(total);
    if (n == 0)
        return QStringLiteral("Aucune copie n'a réussi (%1 tentée%2).")
            .arg(total)
            .arg(total > 1 ? QStringLiteral("s") : QString());
    return QStringLiteral("%1 copie%2 réussie%2 sur %3.")
        .arg(n)
        .arg(n > 1 ? QStringLiteral("s") : QString())
        .arg(total);
}

// When the cause has its own sentence, that sentence is a template whose %1 takes the source;
// otherwise a generic sentence gives the cause's description and number. Any advice follows after
// a blank CRLF line.
QString messagesource(const QString& source, const Erreur& e, const QString& conseil)
{
    const QString fin = conseil.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + conseil;
    // A name holding a control character is shown with its sign: a line break in it
    // would split the message, an escape sequence would reach a terminal.
    if (const QString phrase = e.phrasesource(); !phrase.isEmpty())
        return phrase.arg(e.cause == Cause::NomSourceControle ? invisibles::apparent(source)
                                                              : source) +
               fin;
    return QStringLiteral("Le fichier à copier ne peut pas être lu :\r\n%1\r\n\r\nRaison : %2 — "
                          "code d'erreur %3.")
        .arg(source, e.description())
        .arg(e.numero());
}

// Only the first two names are quoted, each with its invisible characters made visible; the advice
// follows as in messagesource.
QString messagecasse(const QStringList& noms, const QString& conseil)
{
    const QString fin = conseil.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + conseil;
    return QStringLiteral("« %1 » et « %2 » ne diffèrent que par des majuscules ou des "
                          "minuscules : un poste qui ne les distingue pas (un partage réseau) "
                          "n'en garderait qu'un. Rien n'a été copié.")
               .arg(invisibles::apparent(noms.value(0)), invisibles::apparent(noms.value(1))) +
           fin;
}
