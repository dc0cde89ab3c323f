// Network copies, inside the private network of tests/smb/reseau.sh:
//  1. ten stations of which six never answer: one after the other, as a plain loop
//     would, against the program's own way (every station sought at once);
//  2. one large file onto a share on loopback: the program's copy against
//     `smbclient -c put`, alternately over several rounds.
//
//   bench_reseau [--taille MiB] [--tours N]
#include "../tests/support/muet.h"
#include "copy/copietous.h"
#include "mediane.h"
#include "network/reseau.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 mio = 1024;
    int tours = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--taille")
            mio = args[i + 1].toLongLong();
        else if (args[i] == "--tours")
            tours = args[i + 1].toInt();
    }
    const QString partages = qEnvironmentVariable("VITRANE_SMB_RACINE");
    if (partages.isEmpty()) {
        std::fprintf(stderr, "run through tests/smb/reseau.sh\n");
        return 2;
    }
    Muet muet("127.0.0.3");
    QTemporaryDir local;
    const QString petit = local.filePath("petit.txt");
    {
        QFile f(petit);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(64 * 1024, 'x'));
    }

    // 1. Ten stations, six switched off.
    Lignes lignes;
    for (int i = 0; i < 4; ++i) {
        QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
        lignes[i] = QString("\\\\poste%1\\c\\p%1\\").arg(i + 1);
    }
    for (int i = 0; i < 6; ++i)
        lignes[4 + i] = QString("\\\\muet%1\\c\\").arg(i + 1);
    TransportReseau t;
    const QList<Tache> taches = planifier(lignes, {petit});
    QElapsedTimer chrono;
    chrono.start();
    int reussis = 0;
    for (const Tache& tache : taches)
        reussis += !t.copier(tache.source, tache.dest, {}).echec();
    const double sequentiel = chrono.nsecsElapsed() / 1e9;
    chrono.restart();
    CopieTous c(taches, t);
    c.executer();
    const double ensemble = chrono.nsecsElapsed() / 1e9;
    std::printf("ten stations, six never answering:\n");
    std::printf("  one after the other  %6.2f s (%d copied)\n", sequentiel, reussis);
    std::printf("  vitrane              %6.2f s (%d copied)\n", ensemble, c.rapport().reussis());

    // 2. One large file over the network, against smbclient.
    const QString gros = local.filePath("gros.bin");
    {
        QFile f(gros);
        f.open(QIODevice::WriteOnly);
        QByteArray bloc(1 << 20, Qt::Uninitialized);
        for (qint64 i = 0; i < mio; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bloc.data()),
                                                  bloc.size() / 4);
            f.write(bloc);
        }
    }
    const Destination d = destination("\\\\poste1\\c\\", "gros.bin");
    std::vector<double> tv, ts;
    // Round 0 of each is not counted: the caches and the disk settle.
    for (int r = 0; r <= tours; ++r) {
        for (int k = 0; k < 2; ++k) {
            QFile::remove(partages + "/c/gros.bin");
            ::sync();
            const bool lui = (r + k) % 2 == 0;
            chrono.restart();
            bool ok = false;
            if (lui) {
                ok = !t.copier(gros, d, {});
            } else {
                QProcess p;
                p.start("smbclient", {"//poste1/c", "-N", "-c", "put \"" + gros + "\" gros.bin"});
                ok = p.waitForFinished(600000) && p.exitCode() == 0;
            }
            const double s = chrono.nsecsElapsed() / 1e9;
            if (!ok || QFileInfo(partages + "/c/gros.bin").size() != mio << 20) {
                std::fprintf(stderr, "a copy failed\n");
                return 1;
            }
            if (r == 0)
                continue;
            (lui ? tv : ts).push_back(s);
            std::printf("  round %d  %-15s %6.2f s  %7.1f MiB/s\n", r,
                        lui ? "vitrane" : "smbclient put", s, mio / s);
            std::fflush(stdout);
        }
    }
    QFile::remove(partages + "/c/gros.bin");
    const double a = mediane(tv), b = mediane(ts);
    std::printf("%lld MiB over SMB on loopback, median: vitrane %.2f s (%.0f MiB/s), smbclient put "
                "%.2f s (%.0f MiB/s), ratio %.2f\n",
                static_cast<long long>(mio), a, mio / a, b, mio / b, a / b);
    return 0;
}
