/*
 * Turns the Filter string into name/pattern pairs and Qt name filters, and records a confirmed
 * choice into FileName, FileTitle, FileNames and InitDir.
 */
#include "commondialog.h"

#include <QFileInfo>

QList<CommonDialog::Filtre> CommonDialog::filtres() const
{
    QList<Filtre> liste;
    const QStringList morceaux = Filter.split(QLatin1Char('|'));
    // Reads pairs; an odd trailing piece is ignored. "Textes|*.txt|Tous fichiers|*.*" gives
    // {"Textes", ["*.txt"]} and {"Tous fichiers", ["*"]}.
    for (qsizetype i = 0; i + 1 < morceaux.size(); i += 2) {
        Filtre f{morceaux[i], {}};
        for (QString m : morceaux[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            m = m.trimmed();
            f.motifs << (m == QLatin1String("*.*") ? QStringLiteral("*") : m);
        }
        liste << f;
    }
    return liste;
}

QStringList CommonDialog::filtresqt() const
{
    QStringList liste;
    for (const Filtre& f : filtres())
        liste << QStringLiteral("%1 (%2)").arg(f.nom, f.motifs.join(QLatin1Char(' ')));
    return liste;
}

void CommonDialog::confirmer(const QStringList& fichiers)
{
    // An empty choice leaves every field as it was.
    if (fichiers.isEmpty())
        return;
    FileNames = fichiers;
    FileName = fichiers.first();
    const QFileInfo info(FileName);
    FileTitle = info.fileName();
    InitDir = info.absolutePath();
}
