// Copies with credentials through a network copier, then looks through this process's own
// writable memory for the password as the line to the copier spells it, after the user's
// name; prints how many times it is found, then the copy's cause key. For tst_surete, run
// with support/garde.cpp preloaded, so that no freed buffer is overwritten.
#include "copy/cause.h"
#include "network/identites.h"
#include "network/reseau.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Occurrences of `avant` followed by the bytes of `secret`, never joined here into one
// buffer: this process would then hold the very bytes it looks for.
int chercher(const QByteArray& avant, const char* secret)
{
    QFile cartes(QStringLiteral("/proc/self/maps"));
    if (!cartes.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> zones = cartes.readAll().split('\n');
    const int memoire = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memoire < 0)
        return -1;
    const size_t n = std::strlen(secret);
    int trouves = 0;
    qint64 lus = 0;
    for (const QByteArray& z : zones) {
        const QList<QByteArray> champs = z.simplified().split(' ');
        if (champs.size() < 2 || !champs[1].startsWith("rw") || z.contains("[vvar") ||
            z.contains("[vsyscall"))
            continue;
        const QList<QByteArray> bornes = champs[0].split('-');
        const quint64 debut = bornes.value(0).toULongLong(nullptr, 16);
        const quint64 fin = bornes.value(1).toULongLong(nullptr, 16);
        QByteArray copie(qsizetype(fin - debut), Qt::Uninitialized);
        const ssize_t lu = ::pread(memoire, copie.data(), size_t(copie.size()), off_t(debut));
        if (lu <= 0)
            continue;
        lus += lu;
        copie.truncate(lu);
        for (qsizetype i = copie.indexOf(avant); i >= 0; i = copie.indexOf(avant, i + 1)) {
            const qsizetype m = i + avant.size();
            trouves += m + qsizetype(n) <= copie.size() &&
                       std::memcmp(copie.constData() + m, secret, n) == 0;
        }
        // The copy goes too, whatever it held.
        copie.fill('\0');
    }
    ::close(memoire);
    return lus > 0 ? trouves : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: surete_secret COPIER SOURCE USER PASSWORD\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString utilisateur = QString::fromUtf8(argv[3]);
    Erreur e;
    {
        Identites identites;
        identites.setconnue(Identite{QString(), utilisateur, QString::fromUtf8(argv[4])});
        reseau::Copieur copieur;
        copieur.programme = QString::fromLocal8Bit(argv[1]);
        const QString source = QString::fromLocal8Bit(argv[2]);
        e = reseau::copier(source, QStringLiteral("smb://poste1/lent/devoir.txt"), {}, &identites,
                           copieur);
        QFile porte(source + QStringLiteral(".porte"));
        porte.open(QIODevice::WriteOnly);
    }
    std::printf("%d %s\n", chercher('\t' + utilisateur.toUtf8() + '\t', argv[4]),
                e.cle().constData());
    return 0;
}
