// Copies one large file to ten folders with the program's own copy, and with `cp`
// ten times followed by `sync` of the copies, alternately over several rounds; prints
// the median times, their ratio and the peak memory of each.
//
//   bench_copie [--taille MiB] [--tours N] [--dossier DIR]
//
// A first round of each is run and not counted.
#include "copy/copietous.h"
#include "copy/transport.h"
#include "mediane.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Mesure {
    double secondes;
    long picko; // peak resident memory, KiB
};

// Runs `travail` in a child process: its own peak memory, not the parent's.
template <typename F> Mesure mesurer(F travail)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(travail() ? 0 : 1);
    int statut = 0;
    struct rusage ru {};
    ::wait4(pid, &statut, 0, &ru);
    const double s = t.nsecsElapsed() / 1e9;
    if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0) {
        std::fprintf(stderr, "a copy failed\n");
        std::exit(1);
    }
    return {s, ru.ru_maxrss};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 mio = 1024;
    int tours = 5;
    QString base = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--taille")
            mio = args[i + 1].toLongLong();
        else if (args[i] == "--tours")
            tours = args[i + 1].toInt();
        else if (args[i] == "--dossier")
            base = args[i + 1];
    }

    QTemporaryDir dossier(base + "/bench-copie-XXXXXX");
    const QString source = dossier.filePath("source.bin");
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray bloc(1 << 20, Qt::Uninitialized);
        for (qint64 i = 0; i < mio; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bloc.data()),
                                                  bloc.size() / 4);
            f.write(bloc);
        }
        f.flush();
        ::fsync(f.handle());
    }
    Lignes lignes;
    QStringList dests;
    for (int i = 0; i < 10; ++i) {
        const QString d = dossier.filePath(QString("poste%1").arg(i + 1));
        QDir().mkpath(d);
        lignes[i] = d + "/";
        dests << d + "/source.bin";
    }
    auto vider = [&] {
        for (const QString& d : dests)
            QFile::remove(d);
        ::sync();
    };

    auto produit = [&] {
        Transport t;
        CopieTous c(planifier(lignes, {source}), t);
        c.executer();
        return c.rapport().complet();
    };
    auto reference = [&] {
        QStringList cmd;
        for (const QString& d : lignes)
            cmd << QString("cp '%1' '%2' || exit 1").arg(source, d);
        cmd << "sync '" + dests.join("' '") + "'";
        const QByteArray script = cmd.join('\n').toLocal8Bit();
        ::execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        return false;
    };

    // One round of each first, uncounted: the disk and the caches settle.
    vider();
    mesurer(produit);
    vider();
    mesurer(reference);

    std::vector<double> tp, tr;
    long mp = 0, mr = 0;
    std::printf("%lld MiB to 10 folders in %s, %d rounds\n", static_cast<long long>(mio),
                qPrintable(dossier.path()), tours);
    for (int r = 0; r < tours; ++r) {
        // Alternate which goes first, so that neither always finds a warmer disk.
        for (int k = 0; k < 2; ++k) {
            const bool lui = (r + k) % 2 == 0;
            vider();
            const Mesure m = lui ? mesurer(produit) : mesurer(reference);
            (lui ? tp : tr).push_back(m.secondes);
            long& pic = lui ? mp : mr;
            pic = std::max(pic, m.picko);
            std::printf("  round %d  %-10s %7.2f s  peak %6ld KiB\n", r + 1,
                        lui ? "vitrane" : "cp + sync", m.secondes, m.picko);
            std::fflush(stdout);
        }
    }
    vider();
    const double a = mediane(tp), b = mediane(tr);
    std::printf("median: vitrane %.2f s, cp + sync %.2f s, ratio %.3f\n", a, b, a / b);
    std::printf("peak memory: vitrane %.1f MiB, cp + sync %.1f MiB\n", mp / 1024.0, mr / 1024.0);
    return 0;
}
