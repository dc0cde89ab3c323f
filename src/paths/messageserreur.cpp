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
           QStringLiteral("\r\n\r\nLes chemins tapés restent affichés : corrigez le problème, "
                          "puis cliquez de nouveau sur « Retour ».");
}
