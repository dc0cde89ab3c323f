// Bringing work back from the stations, inside the private network of tests/smb/reseau.sh,
// on the loopback link shaped to a classroom's (a rate, and a delay each way through
// bench/nfdelay):
//  1. a file of --dix MiB from each of ten stations at once, against ten `smbclient -c get`
//     in parallel; then the memory of both (peak RSS summed over every process, and the
//     largest sum of PSS seen);
//  2. a lesson's folder (--petits files of 4 KiB in ten sub-folders, --grosdossier files of
//     10 MiB) from one station, against `smbclient` and its `prompt; recurse; mget`; the
//     memory of the collection with the folder's files, and with ten times as many.
//   bench_ramassage [--dix MiB] [--debit R] [--retard us] [--petits N] [--grosdossier N]
//                   [--tours N] [--parties 12]
// Every figure is a median of alternated rounds, with the fastest and slowest round.
#include "../tests/support/bride.h"
#include "copy/copietous.h"
#include "mediane.h"
#include "memoire.h"
#include "network/reseau.h"
#include "retard.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray etendue(const std::vector<double>& v)
{
    const auto [a, b] = std::minmax_element(v.begin(), v.end());
    return QString("%1 s (%2 to %3)")
        .arg(mediane(v), 0, 'f', 3)
        .arg(*a, 0, 'f', 3)
        .arg(*b, 0, 'f', 3)
        .toLatin1();
}

void ecrire(const QString& chemin, qint64 octets)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    f.open(QIODevice::WriteOnly);
    QByteArray bloc(std::min<qint64>(std::max<qint64>(octets, 4), 1 << 20), Qt::Uninitialized);
    for (qint64 fait = 0; fait < octets; fait += bloc.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bloc.data()),
                                              bloc.size() / 4);
        f.write(bloc.constData(), std::min<qint64>(bloc.size(), octets - fait));
    }
}

bool fini(QProcess* p)
{
    const bool ok =
        p->waitForFinished(600000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    delete p;
    return ok;
}

// The files under `dossier` and their bytes.
std::pair<int, qint64> compter(const QString& dossier)
{
    int n = 0;
    qint64 o = 0;
    QDirIterator it(dossier, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
        o += it.fileInfo().size();
    }
    return {n, o};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 dix = 64;
    int tours = 3, petits = 1000, grosdossier = 10, retard = 250;
    QByteArray debit = "1gbit";
    QString parties = "12";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--dix")
            dix = args[i + 1].toLongLong();
        else if (args[i] == "--tours")
            tours = args[i + 1].toInt();
        else if (args[i] == "--debit")
            debit = args[i + 1].toLatin1();
        else if (args[i] == "--retard")
            retard = args[i + 1].toInt();
        else if (args[i] == "--petits")
            petits = args[i + 1].toInt();
        else if (args[i] == "--grosdossier")
            grosdossier = args[i + 1].toInt();
        else if (args[i] == "--parties")
            parties = args[i + 1];
    }
    const QString partages = qEnvironmentVariable("VITRANE_SMB_RACINE");
    if (partages.isEmpty()) {
        std::fprintf(stderr, "run through tests/smb/reseau.sh\n");
        return 2;
    }
    QTemporaryDir local;
    TransportReseau t;
    QElapsedTimer chrono;
    // Alternate rounds after one uncounted round of each; `apres` empties what landed.
    auto comparer = [&](const char* quoi, const std::function<bool()>& lui,
                        const std::function<bool()>& autre, const char* nom,
                        const std::function<void()>& apres) {
        std::vector<double> v, p;
        for (int r = 0; r <= tours; ++r)
            for (int k = 0; k < 2; ++k) {
                const bool vitrane = (r + k) % 2 == 0;
                apres();
                chrono.restart();
                if (!(vitrane ? lui() : autre())) {
                    std::fprintf(stderr, "%s: %s failed\n", quoi, vitrane ? "vitrane" : nom);
                    std::exit(1);
                }
                const double s = chrono.nsecsElapsed() / 1e9;
                if (r > 0)
                    (vitrane ? v : p).push_back(s);
            }
        apres();
        std::printf("  %-40s vitrane %s, %s %s, ratio %.2f\n", quoi, etendue(v).constData(), nom,
                    etendue(p).constData(), mediane(v) / mediane(p));
        std::fflush(stdout);
    };
    const QString vers = local.filePath("ramassage");
    const QString recus = local.filePath("smbclient");
    auto vider = [&] {
        QDir(vers).removeRecursively();
        QDir(recus).removeRecursively();
        QDir().mkpath(recus);
    };
    Bride bride(debit);
    Retard lent(retard);
    if (!bride.ok() || !lent.ok())
        return 1;
    std::printf("shaped link at %s, delayed %d us each way, medians of %d alternated rounds:\n",
                debit.constData(), retard, tours);

    if (parties.contains('1')) {
        Lignes classe;
        for (int i = 0; i < 10; ++i) {
            classe[i] = QString("\\\\classe%1\\c\\p%1\\").arg(i + 1);
            ecrire(partages + QString("/c/p%1/cr.bin").arg(i + 1), dix << 20);
        }
        auto ramasser = [&] {
            CopieTous c(planifierramassage(classe, {"cr.bin"}, vers), t, 10,
                        CopieTous::Travail::Ramassage);
            c.executer();
            const auto [n, o] = compter(vers);
            return c.rapport().reussis() == 10 && n == 10 && o == 10 * (dix << 20);
        };
        auto get = [&] {
            std::vector<QProcess*> p;
            for (int i = 0; i < 10; ++i) {
                auto* q = new QProcess;
                q->start("smbclient",
                         {QString("//classe%1/c").arg(i + 1), "-N", "-D", QString("p%1").arg(i + 1),
                          "-c", QString("get cr.bin \"%1/%2.bin\"").arg(recus).arg(i)});
                p.push_back(q);
            }
            bool ok = true;
            for (QProcess* q : p)
                ok = fini(q) && ok;
            return ok && compter(recus).second == 10 * (dix << 20);
        };
        comparer(qPrintable(QString("%1 MiB from ten stations").arg(dix)), ramasser, get, "ten get",
                 vider);
        double m[2][2];
        for (int k = 0; k < 2; ++k) {
            vider();
            Memoire mem;
            if (!(k == 0 ? ramasser() : get()))
                return 1;
            mem.arreter();
            m[k][0] = mem.pic();
            m[k][1] = mem.pss();
        }
        vider();
        std::printf("  memory, ten stations: vitrane peak RSS %.0f MiB, PSS %.0f MiB; ten "
                    "smbclient peak RSS %.0f MiB, PSS %.0f MiB\n",
                    m[0][0], m[0][1], m[1][0], m[1][1]);
    }
    if (parties.contains('2')) {
        const QString lecon = partages + "/c/lecon";
        QDir(lecon).removeRecursively();
        for (int i = 0; i < petits; ++i)
            ecrire(lecon + QString("/partie%1/p%2.txt").arg(i % 10).arg(i), 4096);
        for (int i = 0; i < grosdossier; ++i)
            ecrire(lecon + QString("/gros/g%1.bin").arg(i), 10 << 20);
        const auto attendu = compter(lecon);
        Lignes une;
        une[0] = "\\\\poste1\\c\\";
        auto ramasser = [&] {
            CopieTous c(planifierramassage(une, {"lecon"}, vers), t, 4,
                        CopieTous::Travail::Ramassage);
            c.executer();
            return c.rapport().reussis() == 1 && compter(vers) == attendu;
        };
        auto mget = [&] {
            auto* q = new QProcess;
            q->setStandardOutputFile(QProcess::nullDevice());
            q->start("smbclient", {"//poste1/c", "-N", "-c",
                                   QString("prompt; recurse; lcd \"%1\"; mget lecon").arg(recus)});
            return fini(q) && compter(recus) == attendu;
        };
        comparer(
            qPrintable(QString("folder (%1 + %2 files) from one").arg(petits).arg(grosdossier)),
            ramasser, mget, "mget", vider);
        // Memory that does not grow with the files: the folder, then ten times its small
        // files.
        for (int fois : {1, 10}) {
            if (fois == 10)
                for (int i = petits; i < 10 * petits; ++i)
                    ecrire(lecon + QString("/partie%1/p%2.txt").arg(i % 10).arg(i), 4096);
            vider();
            Memoire mem;
            CopieTous c(planifierramassage(une, {"lecon"}, vers), t, 4,
                        CopieTous::Travail::Ramassage);
            c.executer();
            mem.arreter();
            std::printf("  memory, folder of %d files: peak RSS %.0f MiB, PSS %.0f MiB\n",
                        compter(lecon).first, mem.pic(), mem.pss());
        }
        vider();
        QDir(lecon).removeRecursively();
    }
    return 0;
}
