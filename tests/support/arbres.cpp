/*
 * Turns folder trees into maps from relative path to bytes and back, so that tests can write a
 * source tree, predict what a copy must leave and compare that with what it left. Folders are
 * marked by dossiermarque and links by their target. releve records metadata instead of content,
 * to check that a tree was left untouched.
 */
#include "arbres.h"

#include "fichiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

const QByteArray dossiermarque = QByteArrayLiteral("<dossier>");
const QString lecon = QStringLiteral("lecon-07");

Tache tache(const QString& source, const QString& ligne)
{
    // lecon is appended to ligne with no separator added, and the task is marked as one for a
    // folder.
    Tache t{0, source, lecon, ligne + lecon, destination(ligne, lecon)};
    t.dossier = true;
    return t;
}

// What a folder holds, every level: a file's content, a folder's mark, a link's target.
Arbre lirearbre(const QString& racine, const QString& ici)
{
    Arbre a;
    const QDir d(ici.isEmpty() ? racine : racine + "/" + ici);
    for (const QString& n : contenu(d.path())) {
        const QString relatif = ici.isEmpty() ? n : ici + "/" + n;
        const QFileInfo f(d.filePath(n));
        // A link is recorded, not followed, even when it points to a folder.
        if (f.isSymLink()) {
            a.insert(relatif, "-> " + QFile::encodeName(f.symLinkTarget()));
        } else if (f.isDir()) {
            a.insert(relatif, dossiermarque);
            a.insert(lirearbre(racine, relatif));
        } else {
            a.insert(relatif, lire(d.filePath(n)));
        }
    }
    return a;
}

// Writes a tree: a name ending with "/" is an empty folder.
void ecrirearbre(const QString& racine, const Arbre& arbre)
{
    for (auto it = arbre.cbegin(); it != arbre.cend(); ++it) {
        const QString chemin = racine + "/" + it.key();
        if (it.key().endsWith('/')) {
            QVERIFY(QDir().mkpath(chemin));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(chemin).path()));
        ecrire(chemin, it.value());
    }
}

// The tree as a copy must leave it: each folder marked, the empty ones included.
Arbre attendu(const Arbre& source)
{
    Arbre a;
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        QString chemin = it.key();
        const bool dossier = chemin.endsWith('/');
        if (dossier)
            chemin.chop(1);
        else
            a.insert(chemin, it.value());
        // Every ancestor folder gets a mark, and so does the path itself when it names a folder:
        // "a/b/c.txt" adds a and a/b, "x/y/" adds x and x/y, "d/" adds only d.
        for (qsizetype barre = chemin.indexOf('/'); barre >= 0 || dossier;
             barre = chemin.indexOf('/', barre + 1)) {
            a.insert(barre < 0 ? chemin : chemin.left(barre), dossiermarque);
            if (barre < 0)
                break;
        }
    }
    return a;
}

QStringList details(const copie::ResultatDossier& r)
{
    QStringList l;
    // Failures come before the entries left out, each as "path : reason".
    for (const auto& e : r.echecs)
        l << e.chemin + " : " + e.erreur.raison();
    for (const auto& e : r.ecartes)
        l << e.chemin + " : " + e.erreur.raison();
    return l;
}

// Names that the copy's own temporary files take, anywhere in the tree.
QStringList temporaires(const Arbre& a)
{
    QStringList t;
    for (const QString& c : a.keys())
        if (QFileInfo(c).fileName().startsWith(".vitrane-"))
            t << c;
    return t;
}

Arbre releve(const QString& racine)
{
    Arbre a;
    std::function<void(const QString&)> parcourir = [&](const QString& ici) {
        const QString dossier = ici.isEmpty() ? racine : racine + "/" + ici;
        for (const QString& n : contenu(dossier)) {
            const QString relatif = ici.isEmpty() ? n : ici + "/" + n;
            // lstat does not follow links, so a link is described itself and only real folders are
            // walked into. Mode, size, modification and change times to the nanosecond and inode
            // number are kept, so a file rewritten or replaced shows up even when its content is
            // unchanged.
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(racine + "/" + relatif).constData(), &st), 0);
            a.insert(relatif, QByteArray::number(st.st_mode) + ' ' +
                                  QByteArray::number(qint64(st.st_size)) + ' ' +
                                  QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                                  QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' +
                                  QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' +
                                  QByteArray::number(qint64(st.st_ctim.tv_nsec)) + ' ' +
                                  QByteArray::number(quint64(st.st_ino)));
            if (S_ISDIR(st.st_mode))
                parcourir(relatif);
        }
    };
    parcourir({});
    return a;
}
