#include "plan.h"

#include <QSet>

namespace {
QString nomdefichier(const QString& source)
{
    return source.section(QLatin1Char('/'), -1);
}
} // namespace

QList<Tache> planifier(const Lignes& lignes, const QStringList& sources)
{
    QList<Tache> taches;
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i) {
        const QString& ligne = lignes[i];
        if (ligne.trimmed().isEmpty())
            continue;
        for (const QString& source : sources) {
            const QString nom = nomdefichier(source);
            taches.append({i, source, nom, ligne + nom, destination(ligne, nom)});
        }
    }
    return taches;
}

QString nomendouble(const QStringList& sources)
{
    QSet<QString> vus;
    for (const QString& source : sources) {
        const QString nom = nomdefichier(source);
        if (vus.contains(nom))
            return nom;
        vus.insert(nom);
    }
    return {};
}
