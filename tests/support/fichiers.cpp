#include "fichiers.h"

#include <QDir>
#include <QFile>
#include <QTest>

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

void remplir(const QString& fichier)
{
    QFile bouche(fichier);
    QVERIFY(bouche.open(QIODevice::WriteOnly));
    const QByteArray bloc(4096, 'f');
    while (bouche.write(bloc) == bloc.size() && bouche.flush()) {
    }
}
