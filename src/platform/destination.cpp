/*
 * Sorts a destination folder line, joined with a file name, into a local path, an SMB network
 * path, or a path this system cannot reach, each with a reason. Network paths also carry a key
 * built from the station name, which decides which copies may run together.
 */
#include "destination.h"

#include <QRegularExpression>

namespace {
Destination indisponible(const QString& ligne, const QString& nom, const QString& pourquoi)
{
    // The unreachable path is reported as written, line and name simply joined.
    return {Destination::Indisponible, ligne + nom, QString(),
            QStringLiteral("chemin non disponible sur ce système (%1)").arg(pourquoi)};
}

Destination reseau(QString adresse)
{
    // smb://station/share/...: the station's name decides which copies may run together.
    const QString reste = adresse.mid(6);
    const QString station = reste.section(QLatin1Char('/'), 0, 0).toLower();
    return {Destination::Reseau, adresse, QStringLiteral("smb:") + station, QString()};
}
} // namespace

Destination destination(const QString& ligne, const QString& nom)
{
    const bool unc = ligne.startsWith(QLatin1String("\\\\"));
    if (unc || ligne.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive)) {
        QString reste = ligne.mid(unc ? 2 : 6);
        if (unc)
            reste.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Both a station and a share are needed before the folders.
        if (reste.section(QLatin1Char('/'), 0, 0).isEmpty() ||
            reste.section(QLatin1Char('/'), 1, 1).isEmpty())
            return indisponible(ligne, nom, QStringLiteral("chemin réseau incomplet"));
        return reseau(QStringLiteral("smb://") + reste + nom);
    }
    static const QRegularExpression lecteur(QStringLiteral("^([A-Za-z]):"));
    const QRegularExpressionMatch m = lecteur.match(ligne);
    // "C:\\Données\\" is refused with the drive « C: », whatever the case of the letter written.
    if (m.hasMatch())
        return indisponible(
            ligne, nom, QStringLiteral("lecteur « %1: » de Windows").arg(m.captured(1).toUpper()));
    // Any other backslash marks a Windows-style path; only lines without one are taken as local.
    if (ligne.contains(QLatin1Char('\\')))
        return indisponible(ligne, nom, QStringLiteral("chemin écrit à la manière de Windows"));
    return {Destination::Locale, ligne + nom, QString(), QString()};
}
