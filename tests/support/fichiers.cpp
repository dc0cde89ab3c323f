/*
 * Reads, writes and clears files and folders for fixtures, and builds the parameter file's
 * fixed-width fields; a failure inside ecrire, vider or remplir fails the running test and returns
 * from the helper.
 */
#include "fichiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <cstring>

QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ecrire(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(chemin));
    QCOMPARE(f.write(octets), octets.size());
}

QStringList contenu(const QString& dossier)
{
    return QDir(dossier).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void vider(const QString& dossier)
{
    QDir d(dossier);
    for (const QString& n : contenu(dossier))
        QVERIFY2(QFileInfo(d.filePath(n)).isDir() ? QDir(d.filePath(n)).removeRecursively()
                                                  : d.remove(n),
                 qPrintable(d.filePath(n)));
}

void remplir(const QString& fichier)
{
    QFile bouche(fichier);
    QVERIFY(bouche.open(QIODevice::WriteOnly));
    const QByteArray bloc(4096, 'f');
    // Each block is flushed, so a full filesystem shows as a failed flush at once instead of
    // staying in the buffer.
    while (bouche.write(bloc) == bloc.size() && bouche.flush()) {
    }
}

QByteArray aleatoire(qint64 taille)
{
    QByteArray b(taille, Qt::Uninitialized);
    // Seeded by the size: two calls with the same size fill the same words.
    QRandomGenerator g(42 + taille);
    for (qint64 i = 0; i + 4 <= taille; i += 4) {
        const quint32 v = g.generate();
        std::memcpy(b.data() + i, &v, 4);
    }
    return b;
}

Lignes lignes(const QStringList& l)
{
    Lignes r;
    for (int i = 0; i < l.size() && i < 10; ++i)
        r[i] = l[i];
    return r;
}

QByteArray champ(const QByteArray& texte)
{
    return texte + QByteArray(50 - texte.size(), ' ');
}

QByteArray record(const QList<QByteArray>& champs)
{
    QByteArray r;
    // Exactly ten fields: missing ones are blank, extra ones dropped; record({"a"}) is "a" and 49
    // spaces, then 450 spaces, 500 bytes.
    for (int i = 0; i < 10; ++i)
        r += champ(i < champs.size() ? champs[i] : QByteArray());
    return r;
}
