#include "plan.h"

QList<Tache> planifier(const Lignes& lignes, const QStringList& sources)
{
    QList<Tache> taches;
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i) {
        const QString& ligne = lignes[i];
        if (ligne.trimmed().isEmpty())
            continue;
        for (const QString& source : sources) {
            const QString nom = source.section(QLatin1Char('/'), -1);
            taches.append({i, source, nom, ligne + nom, destination(ligne, nom)});
        }
    }
    return taches;
}
