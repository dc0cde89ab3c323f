/*
 * Turns the ten destination lines and the chosen sources into tasks, and finds source names that
 * would collide. planifier crosses every filled line with every source, line first, so one line's
 * tasks stay together in source order. planifierramassage makes one task per filled line, with no
 * source. A file's name is the last "/" segment of its path, so a source ending in "/" would give
 * an empty name, which cheminsource prevents.
 */
#include "plan.h"

#include "ramassage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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
    QList<bool> dossiers;
    // Each source is asked once, before the loop: with 3 lines and 2 sources the file system is
    // queried 2 times, not 6.
    for (const QString& source : sources)
        dossiers << QFileInfo(source).isDir();
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i) {
        const QString& ligne = lignes[i];
        // The index i is kept even across skipped lines, so Tache::ligne stays the line's own
        // number.
        if (ligne.trimmed().isEmpty())
            continue;
        for (qsizetype s = 0; s < sources.size(); ++s) {
            const QString nom = nomdefichier(sources[s]);
            Tache t{i, sources[s], nom, ligne + nom, destination(ligne, nom)};
            t.dossier = dossiers[s];
            taches.append(t);
        }
    }
    return taches;
}

QList<Tache> planifierramassage(const Lignes& lignes, const QStringList& motifs,
                                const QString& vers)
{
    QList<Tache> taches;
    QStringList pris;
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i) {
        const QString& ligne = lignes[i];
        if (ligne.trimmed().isEmpty())
            continue;
        // pris grows with each name taken, so nomligne can tell a later line apart from one that
        // already has the same name.
        Tache t{i, {}, ramassage::nomligne(i, ligne, pris), ligne, destination(ligne, {})};
        pris << t.nom;
        t.motifs = motifs;
        t.vers = vers;
        taches.append(t);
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

QStringList nomsencasse(const QStringList& sources)
{
    QHash<QString, QString> vus;
    for (const QString& source : sources) {
        const QString nom = nomdefichier(source);
        const QString cle = nom.toCaseFolded();
        // Only names that fold alike yet differ count: "Note.txt" then "note.TXT" returns both;
        // the same name twice is nomendouble's case.
        if (const auto it = vus.constFind(cle); it != vus.cend() && *it != nom)
            return {*it, nom};
        vus.insert(cle, nom);
    }
    return {};
}

QString cheminsource(const QString& chemin)
{
    return QDir::cleanPath(QFileInfo(chemin).absoluteFilePath());
}
