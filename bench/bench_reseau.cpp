// Network copies, inside the private network of tests/smb/reseau.sh:
//  1. ten stations of which six never answer: one after the other, as a plain loop
//     would, against the program's own way (every station sought at once);
//  2. one large file onto a share on loopback: the program's copy against
//     `smbclient -c put`, alternately over several rounds;
//  3. on the loopback link shaped to a classroom's: a rate (a token bucket) and a delay
//     each way (bench/nfdelay, --retard microseconds), a file of --gros MiB, then a 4 KiB
//     file, to one station, against `put`, and the 4 KiB file's sends on the SMB
//     connection, counted with strace;
//  5. ten stations at once at --debitdix delayed by --retarddix, against ten `put` in
//     parallel, counting time-outs;
//  6. the memory of the ten copies of part 5 (peak RSS summed over every process of the
//     copy, and the largest sum of PSS seen), against ten `put`, on the link of part 3;
//  7. on the link of part 3, the copier against bench/prototype_fils (its children as
//     threads): --gros MiB to one station, --dix MiB to ten, the lesson's folder, and
//     the memory of the ten;
//  4. on the link shaped at --debit, a lesson's folder (--petits files of 4 KiB and
//     --grosdossier files of 10 MiB) to one station, against `smbclient` and its
//     `prompt; recurse; mput`.
//  8. on the link of part 3, --gros MiB to ten stations, then again once they hold it
//     ("déjà à jour"): the second copy against the first;
//  9. on the link of part 3, the lesson's folder to ten stations, then again: the second
//     copy against the first, and against ten `smbclient -c 'recurse; ls'` in parallel
//     on the same shares; the sends on the SMB connections of each, and the CPU time of
//     the copiers (or smbclients) and of this program's side. --ensemble N: the
//     copies that may move data at once (the program's 4 by default); --repetitions N:
//     second copies and listings after each first copy; --postes N: that many stations
//     instead of ten.
//  a. on the link of part 3, this build's network copier against another (--ancien
//     PATH, a vitrane-reseau built from other sources): --gros MiB to one station, --dix
//     MiB to ten, the lesson's folder to one, and the memory of the ten.
//
//   bench_reseau [--taille MiB] [--tours N] [--gros MiB] [--debit R] [--debitdix R]
//                [--retard us] [--retarddix us] [--dix MiB] [--petits N] [--grosdossier N]
//                [--ensemble N] [--repetitions N] [--postes N] [--parties 123456789a]
//                [--ancien PATH]
// Every figure is a median of alternated rounds, with the fastest and slowest round.
#include "../tests/support/bride.h"
#include "../tests/support/muet.h"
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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// CPU time (user + system, s) of the children waited for so far: the copiers, the
// smbclients; or, RUSAGE_SELF, of this process: the program's side of the copies.
double processeurenfants(int qui = RUSAGE_CHILDREN)
{
    rusage u{};
    ::getrusage(qui, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
void vider(const QString& dossier)
{
    QDir d(dossier);
    for (const QString& n : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        QFileInfo(d.filePath(n)).isDir() ? QDir(d.filePath(n)).removeRecursively()
                                         : QFile::remove(d.filePath(n));
}
// "median (fastest to slowest)"
QByteArray etendue(const std::vector<double>& v)
{
    if (v.empty()) // --tours 0: the round that warms up only
        return "-";
    const auto [a, b] = std::minmax_element(v.begin(), v.end());
    return QString("%1 s (%2 to %3)")
        .arg(mediane(v), 0, 'f', 3)
        .arg(*a, 0, 'f', 3)
        .arg(*b, 0, 'f', 3)
        .toLatin1();
}

// The sends on SMB connections (port 445) of this process and its children while `faire`
// runs, counted by strace: one per request or compound of requests the client sends.
int envois(const std::function<bool()>& faire)
{
    QTemporaryFile journal;
    if (!journal.open())
        return -1;
    QProcess s;
    s.setReadChannel(QProcess::StandardError);
    s.start("strace", {"-f", "-yy", "-e", "trace=write,writev,sendmsg,sendto", "-o",
                       journal.fileName(), "-p", QString::number(::getpid())});
    // It says on its error channel when it holds every thread of this process.
    QByteArray dit;
    while (!dit.contains("attached") && s.waitForReadyRead(10000))
        dit += s.readAllStandardError();
    if (!dit.contains("attached"))
        return -1;
    const bool ok = faire();
    s.terminate();
    s.waitForFinished(10000);
    if (!ok)
        return -1;
    int n = 0;
    static const QRegularExpression envoi(
        R"(^\d+ +(write|writev|sendmsg|sendto)\(\d+<TCP:\[[^\]]*->[0-9.]+:445\]>)");
    for (const QByteArray& ligne : journal.readAll().split('\n'))
        n += envoi.match(QString::fromLatin1(ligne)).hasMatch();
    return n;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 mio = 1024, moyen = 256, dix = 64;
    int tours = 3, petits = 1000, grosdossier = 10, parallele = 4, repetitions = 1, npostes = 10;
    QString parties = "123456";
    QString ancien; // another build of the network copier, for part a
    QByteArray debit = "1gbit", debitdix = "100mbit";
    int retard = 250, retarddix = 500;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--taille")
            mio = args[i + 1].toLongLong();
        else if (args[i] == "--tours")
            tours = args[i + 1].toInt();
        else if (args[i] == "--gros")
            moyen = args[i + 1].toLongLong();
        else if (args[i] == "--dix")
            dix = args[i + 1].toLongLong();
        else if (args[i] == "--debit")
            debit = args[i + 1].toLatin1();
        else if (args[i] == "--debitdix")
            debitdix = args[i + 1].toLatin1();
        else if (args[i] == "--retard")
            retard = args[i + 1].toInt();
        else if (args[i] == "--retarddix")
            retarddix = args[i + 1].toInt();
        else if (args[i] == "--petits")
            petits = args[i + 1].toInt();
        else if (args[i] == "--grosdossier")
            grosdossier = args[i + 1].toInt();
        else if (args[i] == "--postes")
            npostes = std::clamp(args[i + 1].toInt(), 1, 10);
        else if (args[i] == "--repetitions")
            repetitions = args[i + 1].toInt();
        else if (args[i] == "--ensemble")
            parallele = args[i + 1].toInt();
        else if (args[i] == "--parties")
            parties = args[i + 1];
        else if (args[i] == "--ancien")
            ancien = args[i + 1];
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

    TransportReseau t;
    QElapsedTimer chrono;
    if (parties.contains('1')) {
        // 1. Ten stations, six switched off.
        Lignes lignes;
        for (int i = 0; i < 4; ++i) {
            QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
            lignes[i] = QString("\\\\poste%1\\c\\p%1\\").arg(i + 1);
        }
        for (int i = 0; i < 6; ++i)
            lignes[4 + i] = QString("\\\\muet%1\\c\\").arg(i + 1);
        const QList<Tache> taches = planifier(lignes, {petit});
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
        std::printf("  vitrane              %6.2f s (%d copied)\n", ensemble,
                    c.rapport().reussis());
    }

    if (parties.contains('2')) {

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
                    p.start("smbclient",
                            {"//poste1/c", "-N", "-c", "put \"" + gros + "\" gros.bin"});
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
        std::printf(
            "%lld MiB over SMB on loopback, median: vitrane %.2f s (%.0f MiB/s), smbclient put "
            "%.2f s (%.0f MiB/s), ratio %.2f\n",
            static_cast<long long>(mio), a, mio / a, b, mio / b, a / b);
    }

    // 3. On a shaped link.
    auto fichier = [&](const QString& nom, qint64 octets) {
        const QString chemin = local.filePath(nom);
        QFile f(chemin);
        f.open(QIODevice::WriteOnly);
        QByteArray bloc(std::min<qint64>(octets, 1 << 20), Qt::Uninitialized);
        for (qint64 fait = 0; fait < octets; fait += bloc.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bloc.data()),
                                                  bloc.size() / 4);
            f.write(bloc.constData(), std::min<qint64>(bloc.size(), octets - fait));
        }
        return chemin;
    };
    auto put = [](const QString& station, const QString& source, const QString& nom) {
        QProcess* p = new QProcess;
        p->start("smbclient", {"//" + station + "/c", "-N", "-c", "put \"" + source + "\" " + nom});
        return p;
    };
    auto fini = [](QProcess* p) {
        const bool ok = p->waitForFinished(600000) && p->exitStatus() == QProcess::NormalExit &&
                        p->exitCode() == 0;
        delete p;
        return ok;
    };
    // Alternate rounds of the program and of `put` after one uncounted round of each; the
    // ratio of the medians.
    auto comparer = [&](const char* quoi, const std::function<bool()>& lui,
                        const std::function<bool()>& autre, const char* nom = "put") {
        std::vector<double> v, p;
        for (int r = 0; r <= tours; ++r)
            for (int k = 0; k < 2; ++k) {
                const bool vitrane = (r + k) % 2 == 0;
                vider(partages + "/c");
                ::sync();
                chrono.restart();
                if (!(vitrane ? lui() : autre())) {
                    std::fprintf(stderr, "%s: a copy failed (%s)\n", quoi,
                                 vitrane ? "vitrane" : nom);
                    std::exit(1);
                }
                const double s = chrono.nsecsElapsed() / 1e9;
                if (r > 0)
                    (vitrane ? v : p).push_back(s);
            }
        vider(partages + "/c");
        const double a = mediane(v), b = mediane(p);
        std::printf("  %-40s vitrane %s, %s %s, ratio %.2f\n", quoi, etendue(v).constData(), nom,
                    etendue(p).constData(), a / b);
        std::fflush(stdout);
    };
    if (parties.contains('3')) {
        Bride bride(debit);
        Retard lent(retard);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, medians of %d alternated rounds:\n",
                    debit.constData(), retard, tours);
        const QString source = fichier("moyen.bin", moyen << 20);
        const Destination dmoyen = destination("\\\\poste1\\c\\", "moyen.bin");
        comparer(
            qPrintable(QString("%1 MiB to one station").arg(moyen)),
            [&] { return !t.copier(source, dmoyen, {}); },
            [&] { return fini(put("poste1", source, "moyen.bin")); });
        const QString minuscule = fichier("petit4k.txt", 4096);
        const Destination pt = destination("\\\\poste1\\c\\", "petit4k.txt");
        comparer(
            "4 KiB to one station", [&] { return !t.copier(minuscule, pt, {}); },
            [&] { return fini(put("poste1", minuscule, "petit4k.txt")); });
        vider(partages + "/c");
        const int lui = envois([&] { return !t.copier(minuscule, pt, {}); });
        vider(partages + "/c");
        const int autre = envois([&] { return fini(put("poste1", minuscule, "petit4k.txt")); });
        vider(partages + "/c");
        std::printf("  sends on the SMB connection for 4 KiB: vitrane %d, put %d\n", lui, autre);
    }
    if (parties.contains('5')) {
        Bride bride(debitdix);
        Retard lent(retarddix);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, ten stations at once, medians of "
                    "%d alternated rounds:\n",
                    debitdix.constData(), retarddix, tours);
        const QString source = fichier("dix.bin", dix << 20);
        Lignes classe;
        for (int i = 0; i < 10; ++i)
            classe[i] = QString("\\\\classe%1\\c\\p%1\\").arg(i + 1);
        int delais = 0, echecs = 0;
        comparer(
            qPrintable(QString("%1 MiB to ten stations").arg(dix)),
            [&] {
                for (int i = 0; i < 10; ++i)
                    QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
                CopieTous c(planifier(classe, {source}), t);
                c.executer();
                for (const Erreur& e : c.resultats()) {
                    delais += e.cause == Cause::DelaiDepasse;
                    echecs += bool(e);
                }
                // Failures are counted below, not fatal: they are what this part looks for.
                return true;
            },
            [&] {
                std::vector<QProcess*> p;
                for (int i = 0; i < 10; ++i)
                    p.push_back(put(QString("classe%1").arg(i + 1), source,
                                    QString("dix%1.bin").arg(i + 1)));
                bool ok = true;
                for (QProcess* q : p)
                    ok = fini(q) && ok;
                return ok;
            });
        std::printf("  vitrane's copies that failed, all rounds: %d, of which time-outs: %d\n",
                    echecs, delais);
    }
    // A lesson's folder: many small files in a few sub-folders, and a few large ones.
    const QString parent = local.filePath("dossier");
    const QString lecon = parent + "/lecon";
    const int attendus = petits + grosdossier;
    auto fairelecon = [&] {
        if (QFileInfo::exists(lecon))
            return;
        for (int i = 0; i < petits; ++i) {
            const QString sous = lecon + QString("/partie%1").arg(i % 10);
            QDir().mkpath(sous);
            fichier(QString("dossier/lecon/partie%1/p%2.txt").arg(i % 10).arg(i), 4096);
        }
        QDir().mkpath(lecon + "/gros");
        for (int i = 0; i < grosdossier; ++i)
            fichier(QString("dossier/lecon/gros/g%1.bin").arg(i), 10 << 20);
    };
    auto arrives = [&] {
        int n = 0;
        QDirIterator it(partages + "/c/lecon", QDir::Files, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++n;
        return n;
    };
    if (parties.contains('4')) {
        fairelecon();
        Bride bride(debit);
        Retard lent(retard);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, a folder of %d files of 4 KiB "
                    "and %d of 10 MiB to one station, medians of %d alternated rounds:\n",
                    debit.constData(), retard, petits, grosdossier, tours);
        const Destination dd = destination("\\\\poste1\\c\\", "lecon");
        std::vector<double> v, p;
        for (int r = 0; r <= tours; ++r)
            for (int k = 0; k < 2; ++k) {
                const bool vitrane = (r + k) % 2 == 0;
                vider(partages + "/c");
                ::sync();
                chrono.restart();
                bool ok = false;
                if (vitrane) {
                    copie::ResultatDossier rd;
                    ok = !t.copierdossier(lecon, dd, {}, rd, {}) && rd.copies == attendus;
                } else {
                    QProcess q;
                    q.start("smbclient", {"//poste1/c", "-N", "-c",
                                          "prompt; recurse; lcd \"" + parent + "\"; mput lecon"});
                    ok = q.waitForFinished(600000) && q.exitCode() == 0;
                }
                const double sec = chrono.nsecsElapsed() / 1e9;
                const int n = arrives();
                if (!ok || n != attendus) {
                    std::fprintf(stderr, "folder: a copy failed (%s, %d files)\n",
                                 vitrane ? "vitrane" : "smbclient", n);
                    return 1;
                }
                if (r > 0)
                    (vitrane ? v : p).push_back(sec);
            }
        vider(partages + "/c");
        const double a = mediane(v), b = mediane(p);
        std::printf("  folder to one station                    vitrane %s, smbclient mput %s, "
                    "ratio %.2f\n",
                    etendue(v).constData(), etendue(p).constData(), a / b);
    }
    if (parties.contains('6')) {
        Bride bride(debit);
        Retard lent(retard);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, memory of %lld MiB to ten "
                    "stations, %d alternated rounds (MiB):\n",
                    debit.constData(), retard, static_cast<long long>(dix), tours);
        const QString source = fichier("dix.bin", dix << 20);
        Lignes classe;
        for (int i = 0; i < 10; ++i)
            classe[i] = QString("\\\\classe%1\\c\\p%1\\").arg(i + 1);
        std::vector<double> vr, vp, pr, pp;
        int nv = 0, np = 0;
        for (int r = 0; r < tours; ++r)
            for (int k = 0; k < 2; ++k) {
                const bool vitrane = (r + k) % 2 == 0;
                vider(partages + "/c");
                for (int i = 0; i < 10; ++i)
                    QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
                Memoire m;
                bool ok = true;
                if (vitrane) {
                    CopieTous c(planifier(classe, {source}), t);
                    c.executer();
                    ok = c.rapport().reussis() == 10;
                } else {
                    std::vector<QProcess*> p;
                    for (int i = 0; i < 10; ++i)
                        p.push_back(put(QString("classe%1").arg(i + 1), source,
                                        QString("dix%1.bin").arg(i + 1)));
                    for (QProcess* q : p)
                        ok = fini(q) && ok;
                }
                m.arreter();
                if (!ok) {
                    std::fprintf(stderr, "memory: a copy failed (%s)\n",
                                 vitrane ? "vitrane" : "put");
                    return 1;
                }
                (vitrane ? vr : pr).push_back(m.pic());
                (vitrane ? vp : pp).push_back(m.pss());
                (vitrane ? nv : np) = m.processus();
            }
        vider(partages + "/c");
        auto mio = [](const std::vector<double>& v) {
            const auto [a, b] = std::minmax_element(v.begin(), v.end());
            return QString("%1 (%2 to %3)")
                .arg(mediane(v), 0, 'f', 1)
                .arg(*a, 0, 'f', 1)
                .arg(*b, 0, 'f', 1)
                .toLatin1();
        };
        std::printf("  peak RSS summed   vitrane %s over %d processes, ten put %s over %d\n",
                    mio(vr).constData(), nv, mio(pr).constData(), np);
        std::printf("  largest PSS sum   vitrane %s, ten put %s\n", mio(vp).constData(),
                    mio(pp).constData());
    }
    if (parties.contains('7')) {
        // The copier's children as threads (bench/prototype_fils), one process a station
        // as the copier, against the copier itself.
        const QString prototype = QCoreApplication::applicationDirPath() + "/prototype_fils";
        auto fil = [&](const QStringList& a) {
            QProcess* p = new QProcess;
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(prototype, a);
            return p;
        };
        fairelecon();
        Bride bride(debit);
        Retard lent(retard);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, the copier against its children "
                    "as threads, medians of %d alternated rounds:\n",
                    debit.constData(), retard, tours);
        const QString source = fichier("moyen.bin", moyen << 20);
        const Destination dmoyen = destination("\\\\poste1\\c\\", "moyen.bin");
        comparer(
            qPrintable(QString("%1 MiB to one station").arg(moyen)),
            [&] { return !t.copier(source, dmoyen, {}); },
            [&] {
                return fini(fil({"gros", source, "smb://poste1/c/moyen.bin"}));
            },
            "threads");
        const QString sdix = fichier("dix.bin", dix << 20);
        Lignes classe;
        for (int i = 0; i < 10; ++i)
            classe[i] = QString("\\\\classe%1\\c\\p%1\\").arg(i + 1);
        auto dixcopieur = [&] {
            for (int i = 0; i < 10; ++i)
                QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
            CopieTous c(planifier(classe, {sdix}), t);
            c.executer();
            return c.rapport().reussis() == 10;
        };
        auto dixfils = [&] {
            for (int i = 0; i < 10; ++i)
                QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
            std::vector<QProcess*> p;
            for (int i = 0; i < 10; ++i)
                p.push_back(
                    fil({"gros", sdix, QString("smb://classe%1/c/p%1/dix.bin").arg(i + 1)}));
            bool ok = true;
            for (QProcess* q : p)
                ok = fini(q) && ok;
            return ok;
        };
        comparer(qPrintable(QString("%1 MiB to ten stations").arg(dix)), dixcopieur, dixfils,
                 "threads");
        const Destination dd = destination("\\\\poste1\\c\\", "lecon");
        comparer(
            "folder to one station",
            [&] {
                copie::ResultatDossier rd;
                return !t.copierdossier(lecon, dd, {}, rd, {}) && arrives() == attendus;
            },
            [&] {
                return fini(fil({"dossier", lecon, "smb://poste1/c/lecon"})) &&
                       arrives() == attendus;
            },
            "threads");
        // Memory, in rounds of their own: its reading takes a share of the processor.
        std::vector<double> pic[2], pss[2];
        for (int r = 0; r < tours; ++r)
            for (int k = 0; k < 2; ++k) {
                vider(partages + "/c");
                Memoire m;
                const bool ok = k == 0 ? dixcopieur() : dixfils();
                m.arreter();
                if (!ok)
                    return 1;
                pic[k].push_back(m.pic());
                pss[k].push_back(m.pss());
            }
        vider(partages + "/c");
        std::printf("  memory of ten stations, MiB: peak RSS summed vitrane %.1f, threads %.1f; "
                    "largest PSS sum vitrane %.1f, threads %.1f\n",
                    mediane(pic[0]), mediane(pic[1]), mediane(pss[0]), mediane(pss[1]));
    }
    if (parties.contains('a')) {
        if (ancien.isEmpty()) {
            std::fprintf(stderr, "part a: --ancien PATH, another build's vitrane-reseau\n");
            return 2;
        }
        // Another build may predate a word of the conversation: only those it knows.
        struct Ancien : TransportReseau {
            Erreur copier(const QString& source, const Destination& d,
                          const Conduite& conduite) override
            {
                Conduite c = conduite;
                c.ensemble = 0;
                return TransportReseau::copier(source, d, c);
            }
        } autre;
        autre.copieur.programme = ancien;
        fairelecon();
        Bride bride(debit);
        Retard lent(retard);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, this network copier against %s, "
                    "medians of %d alternated rounds:\n",
                    debit.constData(), retard, qPrintable(ancien), tours);
        const QString source = fichier("moyen.bin", moyen << 20);
        const Destination dmoyen = destination("\\\\poste1\\c\\", "moyen.bin");
        comparer(
            qPrintable(QString("%1 MiB to one station").arg(moyen)),
            [&] { return !t.copier(source, dmoyen, {}); },
            [&] { return !autre.copier(source, dmoyen, {}); }, "other");
        const QString sdix = fichier("dix.bin", dix << 20);
        Lignes classe;
        for (int i = 0; i < 10; ++i)
            classe[i] = QString("\\\\classe%1\\c\\p%1\\").arg(i + 1);
        auto dixavec = [&](TransportReseau& par) {
            for (int i = 0; i < 10; ++i)
                QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
            CopieTous c(planifier(classe, {sdix}), par);
            c.executer();
            return c.rapport().reussis() == 10;
        };
        comparer(
            qPrintable(QString("%1 MiB to ten stations").arg(dix)), [&] { return dixavec(t); },
            [&] { return dixavec(autre); }, "other");
        const Destination dd = destination("\\\\poste1\\c\\", "lecon");
        auto leconavec = [&](TransportReseau& par) {
            copie::ResultatDossier rd;
            return !par.copierdossier(lecon, dd, {}, rd, {}) && arrives() == attendus;
        };
        comparer(
            "folder to one station", [&] { return leconavec(t); }, [&] { return leconavec(autre); },
            "other");
        // Memory, in rounds of their own: its reading takes a share of the processor.
        std::vector<double> pic[2], pss[2];
        int processus[2] = {};
        for (int r = 0; r < tours; ++r)
            for (int k = 0; k < 2; ++k) {
                const bool ici = (r + k) % 2 == 0;
                vider(partages + "/c");
                Memoire m;
                const bool ok = dixavec(ici ? t : autre);
                m.arreter();
                if (!ok)
                    return 1;
                pic[ici].push_back(m.pic());
                pss[ici].push_back(m.pss());
                processus[ici] = m.processus();
            }
        vider(partages + "/c");
        std::printf("  memory of ten stations, MiB: peak RSS summed this %.1f (%d processes), "
                    "other %.1f (%d); largest PSS sum this %.1f, other %.1f\n",
                    mediane(pic[1]), processus[1], mediane(pic[0]), processus[0], mediane(pss[1]),
                    mediane(pss[0]));
    }
    // A second copy of what the stations already hold ("déjà à jour": nothing is sent),
    // against the first copy of it onto empty shares. Each round makes both, the first
    // then the second; the ratio of the medians.
    Lignes classe;
    for (int i = 0; i < 10; ++i)
        classe[i] = QString("\\\\classe%1\\c\\p%1\\").arg(i + 1);
    auto postes = [&] {
        vider(partages + "/c");
        for (int i = 0; i < 10; ++i)
            QDir().mkpath(partages + QString("/c/p%1").arg(i + 1));
        ::sync();
    };
    if (parties.contains('8')) {
        // 8. A large file to ten stations, then again.
        Bride bride(debit);
        Retard lent(retard);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, %lld MiB to ten stations, then "
                    "again (already there), medians of %d rounds:\n",
                    debit.constData(), retard, static_cast<long long>(moyen), tours);
        const QString source = fichier("moyen.bin", moyen << 20);
        // `ajour`: every station must say it already held the file, none that it sent it.
        auto copier = [&](bool ajour) {
            CopieTous c(planifier(classe, {source}), t);
            c.executer();
            bool ok = c.rapport().reussis() == 10;
            for (int i = 0; i < 10; ++i)
                ok = ok && c.ajour(i) == ajour &&
                     QFileInfo(partages + QString("/c/p%1/moyen.bin").arg(i + 1)).size() ==
                         moyen << 20;
            return ok;
        };
        std::vector<double> v1, v2;
        for (int r = 0; r <= tours; ++r) {
            postes();
            chrono.restart();
            const bool un = copier(false);
            const double s1 = chrono.nsecsElapsed() / 1e9;
            chrono.restart();
            const bool deux = un && copier(true);
            const double s2 = chrono.nsecsElapsed() / 1e9;
            if (!deux) {
                std::fprintf(stderr, "large file to ten: a %s copy failed\n",
                             un ? "second" : "first");
                return 1;
            }
            std::printf("  round %d  first %7.3f s  second %6.3f s\n", r, s1, s2);
            std::fflush(stdout);
            if (r > 0) {
                v1.push_back(s1);
                v2.push_back(s2);
            }
        }
        // The shares still hold the last round's files.
        const int m = envois([&] { return copier(true); });
        vider(partages + "/c");
        std::printf("  %lld MiB to ten stations: first %s, second %s, ratio %.4f\n",
                    static_cast<long long>(moyen), etendue(v1).constData(), etendue(v2).constData(),
                    mediane(v2) / mediane(v1));
        std::printf("  sends on the SMB connections of the second copy: %d\n", m);
    }
    if (parties.contains('9')) {
        // 9. A lesson's folder to ten stations, then again, and ten listings of what the
        // shares hold (`smbclient -c 'recurse; ls'`, in parallel): the least a second copy
        // must do is to look at every file.
        fairelecon();
        Bride bride(debit);
        Retard lent(retard);
        if (!bride.ok() || !lent.ok())
            return 1;
        std::printf("shaped link at %s, delayed %d us each way, a folder of %d files of 4 KiB "
                    "and %d of 10 MiB to %d stations (%d moving data at once), then again, "
                    "and as many listings, medians of %d rounds:\n",
                    debit.constData(), retard, petits, grosdossier, npostes, parallele, tours);
        Lignes ici;
        for (int i = 0; i < npostes; ++i)
            ici[i] = classe[i];
        auto copier = [&](bool ajour) {
            CopieTous c(planifier(ici, {lecon}), t, parallele);
            c.executer();
            bool ok = c.rapport().reussis() == npostes;
            for (int i = 0; i < npostes; ++i) {
                const copie::ResultatDossier rd = c.dossier(i);
                ok = ok && rd.copies == attendus && rd.ajour == (ajour ? attendus : 0);
            }
            return ok;
        };
        auto lister = [&] {
            std::vector<QProcess*> p;
            for (int i = 0; i < npostes; ++i) {
                QProcess* q = new QProcess;
                q->setStandardOutputFile(QProcess::nullDevice());
                q->start("smbclient", {QString("//classe%1/c").arg(i + 1), "-N", "-D",
                                       QString("p%1").arg(i + 1), "-c", "recurse; ls"});
                p.push_back(q);
            }
            bool ok = true;
            for (QProcess* q : p)
                ok = fini(q) && ok;
            return ok;
        };
        auto tous = [&] {
            int n = 0;
            for (int i = 0; i < npostes; ++i) {
                QDirIterator it(partages + QString("/c/p%1/lecon").arg(i + 1), QDir::Files,
                                QDirIterator::Subdirectories);
                for (; it.hasNext(); it.next())
                    ++n;
            }
            return n == npostes * attendus;
        };
        std::vector<double> v1, v2, vl, c2, cl, p2, pl;
        for (int r = 0; r <= tours; ++r) {
            postes();
            chrono.restart();
            if (!copier(false) || !tous()) {
                std::fprintf(stderr, "folder to ten: a first copy failed\n");
                return 1;
            }
            const double s1 = chrono.nsecsElapsed() / 1e9;
            if (r > 0)
                v1.push_back(s1);
            // The second copy and the listings, in turn first, --repetitions times.
            for (int j = 0; j < repetitions; ++j) {
                double s2 = 0, sl = 0;
                for (int k = 0; k < 2; ++k) {
                    const bool copie = (r + j + k) % 2 == 0;
                    const double cpu = processeurenfants();
                    const double moi = processeurenfants(RUSAGE_SELF);
                    chrono.restart();
                    if (!(copie ? copier(true) : lister())) {
                        std::fprintf(stderr, "folder to ten: %s failed\n",
                                     copie ? "a second copy" : "a listing");
                        return 1;
                    }
                    (copie ? s2 : sl) = chrono.nsecsElapsed() / 1e9;
                    if (r > 0) {
                        (copie ? c2 : cl).push_back(processeurenfants() - cpu);
                        (copie ? p2 : pl).push_back(processeurenfants(RUSAGE_SELF) - moi);
                    }
                }
                std::printf("  round %d  first %7.3f s  second %6.3f s  listings %6.3f s\n", r, s1,
                            s2, sl);
                std::fflush(stdout);
                if (r > 0) {
                    v2.push_back(s2);
                    vl.push_back(sl);
                }
            }
        }
        const int n = envois([&] { return copier(true); });
        const int m = envois(lister);
        vider(partages + "/c");
        std::printf("  folder to the stations: first %s, second %s, listings %s\n",
                    etendue(v1).constData(), etendue(v2).constData(), etendue(vl).constData());
        std::printf("  second / first %.3f, second / listings %.2f\n", mediane(v2) / mediane(v1),
                    mediane(v2) / mediane(vl));
        std::printf("  CPU of the copiers and of the smbclients: second copy %s, listings %s\n",
                    etendue(c2).constData(), etendue(cl).constData());
        std::printf("  CPU of this program's side: second copy %s, listings %s\n",
                    etendue(p2).constData(), etendue(pl).constData());
        std::printf("  sends on the SMB connections: second copy %d, listings %d\n", n, m);
    }
    return 0;
}
