#include "messageserreur.h"

#include "messages/textes.h"

#include <QFileInfo>

namespace {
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
    return textes::francais(
               QStringLiteral("Impossible de lire les chemins dans le fichier « %1 »\r\n(%2).\r\n"))
               .arg(QFileInfo(chemin).fileName(), chemin) +
           erreur(e);
}

QString messagemodifie(const QString& chemin)
{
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
