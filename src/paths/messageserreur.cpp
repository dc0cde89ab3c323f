/*
 * Builds the French texts the paths window shows when the parameter file cannot be read or saved,
 * or was changed by another program. The read and save texts end with the error's description and
 * number, through erreur. Every text goes through textes::francais and breaks lines with "\r\n".
 */
#include "messageserreur.h"

#include "messages/textes.h"

#include <QFileInfo>

namespace {
// Gives "Raison : <description> — code d'erreur <numero>."
QString erreur(const Erreur& e)
{
    // The words first, for the teacher; the number after, for whoever keeps the network.
    return textes::francais(QStringLiteral("Raison : %1 — code d'erreur %2."))
        .arg(e.description())
        .arg(e.numero());
}
} // namespace

QString messagelecture(const QString& chemin, const Erreur& e)
{
    // Opening for reading creates a missing file: a refusal then is about creating it, in
    // a folder that cannot take it, not about reading a file that is not there.
    const QFileInfo fichier(chemin);
    // These four causes are the ones taken to come from creating the file, not from reading it.
    const bool creation = e.cause == Cause::AccesRefuse || e.cause == Cause::LectureSeule ||
                          e.cause == Cause::DisquePlein || e.cause == Cause::QuotaDepasse;
    // A symbolic link at that path, even a dangling one, falls back to the general reading
    // message.
    if (creation && !fichier.exists() && !fichier.isSymLink())
        return textes::francais(
                   QStringLiteral("Le fichier des chemins « %1 » n'existe pas dans le dossier "
                                  "« %2 », et il ne peut pas y être créé.\r\n"))
                   .arg(fichier.fileName(), fichier.absolutePath()) +
               erreur(e) +
               textes::francais(QStringLiteral(
                   "\r\n\r\nLes chemins tapés dans la fenêtre des chemins ne pourront pas être "
                   "enregistrés ; « Retour » proposera de revenir quand même à la fenêtre "
                   "principale : ils serviront alors aux copies jusqu'à la fin du programme."));
    // Names the file, then its path as the caller gave it.
    return textes::francais(
               QStringLiteral("Impossible de lire les chemins dans le fichier « %1 »\r\n(%2).\r\n"))
               .arg(QFileInfo(chemin).fileName(), chemin) +
           erreur(e);
}

QString messagemodifie(const QString& chemin)
{
    // %1 takes the file's name and %2 its path as given; the yes and no answers are spelled out in
    // the question itself.
    return textes::francais(
               QStringLiteral("Le fichier « %1 »\r\n(%2)\r\na été modifié par un autre programme "
                              "depuis l'ouverture de cette fenêtre.\r\n\r\n"
                              "Le remplacer par les chemins affichés ?\r\n"
                              "« Oui » : enregistrer les chemins affichés à la place des siens.\r\n"
                              "« Non » : garder le fichier tel qu'il est et afficher ses chemins."))
        .arg(QFileInfo(chemin).fileName(), chemin);
}

QString messageecriture(const QString& chemin, const Erreur& e)
{
    // Unlike the read message, this one ends with a yes-or-no question on whether to return to the
    // main window unsaved.
    return textes::francais(
               QStringLiteral(
                   "Impossible d'enregistrer les chemins dans le fichier « %1 »\r\n(%2).\r\n"))
               .arg(QFileInfo(chemin).fileName(), chemin) +
           erreur(e) +
           textes::francais(
               QStringLiteral("\r\n\r\nRevenir quand même à la fenêtre principale ?\r\n"
                              "« Oui » : les chemins tapés servent aux copies jusqu'à la fin du "
                              "programme, mais ils ne sont pas enregistrés.\r\n"
                              "« Non » : rester ici, corriger le problème, puis cliquer de nouveau "
                              "sur « Retour »."));
}
