#include "messageserreur.h"

#include <QFileInfo>

namespace {
QString erreur(const Erreur& e)
{
    return QStringLiteral("Erreur %1 : %2").arg(e.numero()).arg(e.description());
}
} // namespace

QString messagelecture(const QString& chemin, const Erreur& e)
{
    return QStringLiteral("Impossible de lire les chemins dans le fichier « %1 »\r\n(%2).\r\n")
               .arg(QFileInfo(chemin).fileName(), chemin) +
           erreur(e);
}

QString messageecriture(const QString& chemin, const Erreur& e)
{
    return QStringLiteral(
               "Impossible d'enregistrer les chemins dans le fichier « %1 »\r\n(%2).\r\n")
               .arg(QFileInfo(chemin).fileName(), chemin) +
           erreur(e) +
           QStringLiteral("\r\n\r\nRevenir quand même à la fenêtre principale ?\r\n"
                          "« Oui » : les chemins tapés servent aux copies jusqu'à la fin du "
                          "programme, mais ils ne sont pas enregistrés.\r\n"
                          "« Non » : rester ici, corriger le problème, puis cliquer de nouveau "
                          "sur « Retour ».");
}
