#include "verification.h"

#include "invisibles.h"
#include "plan.h"
#include "rapport.h"

#include <algorithm>

#include <QFileInfo>

namespace {

Verdict verdict(const Tache& tache, const Erreur& resultat)
{
    if (resultat)
        return {Verdict::Refus, resultat.raison(), resultat};
    if (tache.dest.ecrit.isEmpty())
        return {Verdict::Pret,
                QStringLiteral("prêt : le dossier existe et prend un nouveau fichier"),
                {}};
    const QString ligne = tache.affichage.left(tache.affichage.size() - tache.nom.size());
    const QString dossier = ligne.left(ligne.lastIndexOf(tache.dest.separateur) + 1);
    const QString nom = tache.nom.isEmpty()
                            ? QStringLiteral("« %1 » suivi du nom du fichier").arg(tache.dest.ecrit)
                            : QStringLiteral("« %1 »").arg(tache.dest.ecrit);
    return {Verdict::Avertissement,
            QStringLiteral("la ligne ne finit pas par « %1 » : le fichier sera écrit dans « %2 » "
                           "sous le nom %3")
                .arg(tache.dest.separateur, dossier, nom),
            {}};
}

} // namespace

Verdict Verdict::de(const Tache& tache, const Erreur& resultat, const QStringList& remis,
                    bool ajour)
{
    Verdict v = verdict(tache, resultat);
    if (ajour && v.etat == Verdict::Pret)
        v.texte = QStringLiteral("déjà à jour : le poste a déjà ce fichier, il ne sera pas "
                                 "envoyé de nouveau");
    else if (ajour && v.etat == Verdict::Avertissement)
        v.texte += QStringLiteral(" ; déjà à jour");
    // A character that shows as nothing may be a slip of the keyboard: the line works, but
    // the user is told, and shown where it is.
    // Refused, it may be the very reason (a folder "missing" for a no-break space typed in
    // its name): said too, unless the refusal already names it.
    const auto invisible =
        std::find_if(tache.affichage.begin(), tache.affichage.end(), &invisibles::invisible);
    if (invisible != tache.affichage.end() && v.cause.cause != Cause::CaractereControle) {
        const QString note =
            QStringLiteral("la ligne contient un caractère invisible, montré "
                           "« %1 » (%2) : vérifiez qu'il est voulu")
                .arg(invisibles::apparent(QString(*invisible)), invisibles::nom(*invisible));
        if (v.etat == Verdict::Refus)
            v.texte += QStringLiteral(" ; ") + note;
        else
            v = {Verdict::Avertissement,
                 v.etat == Verdict::Avertissement ? v.texte + QStringLiteral(" ; ") + note : note,
                 {}};
    }
    v.texte = invisibles::apparent(v.texte) + remarqueremis(remis);
    return v;
}

Tache tacheverification(int ligne, const QString& texte, const QString& source)
{
    // A folder is checked as no file is: whatever it holds, the line's folder must take new
    // files, and the folder of its name already there is no obstacle.
    const bool dossier = QFileInfo(source).isDir();
    const QString fichier = dossier ? QString() : source;
    const QString nom = fichier.isEmpty() ? QString() : QFileInfo(fichier).fileName();
    Destination d = destination(texte, nom);
    if (nom.isEmpty() && !d.ecrit.isEmpty())
        d.chemin.chop(d.ecrit.size());
    Tache t{ligne, fichier, nom, texte + nom, d};
    // The folder is kept to be told from the line's own: a line inside it is refused.
    if (dossier) {
        t.source = source;
        t.dossier = true;
    }
    return t;
}
