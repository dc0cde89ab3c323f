#include "rapport.h"

#include "invisibles.h"
#include "plan.h"

#include <algorithm>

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

LigneRapport LigneRapport::de(const Tache& tache, const Erreur& resultat, const QStringList& remis)
{
    // A destination's invisible characters are shown: the report shows what is stored.
    LigneRapport l{tache.ligne + 1,   tache.nom,         invisibles::apparent(tache.affichage),
                   !resultat.echec(), resultat.raison(), false};
    if (!resultat.echec() && !tache.dest.ecrit.isEmpty()) {
        l.avertissement = true;
        l.resultat = QStringLiteral("copié sous le nom « %1 » (la ligne ne finit pas par « %2 »)")
                         .arg(tache.dest.ecrit, tache.dest.separateur);
    }
    l.resultat += remarqueremis(remis);
    return l;
}

int RapportCopie::reussis() const
{
    return static_cast<int>(std::count_if(lignes.begin(), lignes.end(),
                                          [](const LigneRapport& l) { return l.reussi; }));
}

bool RapportCopie::complet() const
{
    return std::all_of(lignes.begin(), lignes.end(),
                       [](const LigneRapport& l) { return l.reussi && !l.avertissement; });
}

QString RapportCopie::resume() const
{
    const int n = reussis();
    const int total = static_cast<int>(lignes.size());
    if (n == 0)
        return QStringLiteral("Aucune copie n'a réussi (%1 tentée%2).")
            .arg(total)
            .arg(total > 1 ? QStringLiteral("s") : QString());
    return QStringLiteral("%1 copie%2 réussie%2 sur %3.")
        .arg(n)
        .arg(n > 1 ? QStringLiteral("s") : QString())
        .arg(total);
}

QString messagesource(const QString& source, const Erreur& e, const QString& conseil)
{
    const QString fin = conseil.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + conseil;
    const auto nature = [&]() -> QString {
        switch (e.cause) {
        case Cause::Dossier:
            return QStringLiteral("un dossier");
        case Cause::Tube:
            return QStringLiteral("un tube");
        case Cause::Prise:
            return QStringLiteral("une prise réseau");
        case Cause::Peripherique:
            return QStringLiteral("un périphérique");
        default:
            return {};
        }
    }();
    // What is wrong with the file itself, around its path.
    const auto phrase = [&]() -> QString {
        switch (e.cause) {
        case Cause::SourceIntrouvable:
            return QStringLiteral("Le fichier à copier est introuvable :\r\n%1");
        case Cause::NomSourceIllisible:
            return QStringLiteral("Le nom du fichier à copier n'est pas écrit en UTF-8 : ce "
                                  "programme ne peut pas le lire, ni l'écrire sur les postes.\r\n"
                                  "%1\r\nRenommez-le (les caractères illisibles sont montrés "
                                  "« \uFFFD »).");
        case Cause::NomSourceControle:
            return QStringLiteral("Le nom du fichier à copier contient un caractère de contrôle "
                                  "(une touche invisible), qu'aucun poste ne prendrait :\r\n%1"
                                  "\r\nRenommez-le.");
        default:
            return {};
        }
    }();
    // A name holding a control character is shown with its sign: a line break in it
    // would split the message, an escape sequence would reach a terminal.
    if (!phrase.isEmpty())
        return phrase.arg(e.cause == Cause::NomSourceControle ? invisibles::apparent(source)
                                                              : source) +
               fin;
    if (!nature.isEmpty())
        return QStringLiteral("Le fichier à copier est %1, pas un fichier ordinaire :\r\n%2")
                   .arg(nature, source) +
               fin;
    return QStringLiteral("Le fichier à copier ne peut pas être lu :\r\n%1\r\n\r\nRaison : %2 — "
                          "code d'erreur %3.")
        .arg(source, e.description())
        .arg(e.numero());
}
