// Copies one folder (many small files and a few large ones) to ten folders with the
// program's own copy, and with `cp -r` ten times followed by `sync` of that filesystem,
// alternately over several rounds; prints the median times, their ratio and the peak
// memory of each, so that memory can be compared across numbers of files.
//
//   bench_dossier [--petits N] [--gros N] [--tours N] [--dossier DIR]
//
// By default 1,000 files of 4 KiB and 10 of 10 MiB. A first round of each is run and not
// counted.
//
//   bench_dossier --ajour 1 [--petits N] [--gros N] [--tours N] [--dossier DIR]
//
// The same folder already in the ten folders, as a second copy finds it: the whole
// program, `vitrane --copier` (next to this program, ten lines in a Vitrane.vtq), against
// `rsync -a` run ten times, on identical trees; nothing is sent by either.
#include "copy/copietous.h"
#include "copy/transport.h"
#include "mediane.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

bool ecrire(const QString& chemin, qint64 octets)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bloc(std::min<qint64>(octets, 1 << 20), Qt::Uninitialized);
    for (qint64 fait = 0; fait < octets; fait += bloc.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bloc.data()),
                                              bloc.size() / 4);
        if (f.write(bloc) != bloc.size())
            return false;
    }
    return true;
}

// The ten lines as Vitrane.vtq keeps them: 50 bytes each, padded with spaces.
bool vtq(const QString& chemin, const QStringList& lignes)
{
    QByteArray octets;
    for (const QString& l : lignes) {
        const QByteArray b = l.toLatin1();
        if (b.size() > 50)
            return false;
        octets += b + QByteArray(50 - b.size(), ' ');
    }
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(octets) == 500;
}

// Runs `programme` in `dossier`, its output to `sortie`, and says whether it succeeded.
bool lancer(const QString& dossier, const QString& programme, const QStringList& args,
            QByteArray* sortie = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dossier);
    if (!sortie)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(sortie ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p.start(programme, args);
    const bool ok =
        p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (sortie)
        *sortie = p.readAllStandardOutput();
    return ok;
}

// Whether the output of `vitrane --copier --format json` says that each of the ten lines
// already held every one of the folder's `n` files, and that none was sent.
bool toutajour(const QByteArray& json, int n)
{
    int postes = 0;
    for (const QByteArray& ligne : json.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(ligne).object();
        if (o.contains("poste"))
            postes += o.value("resultat").toString() == "a-jour" &&
                      o.value("a-jour").toInt() == n && o.value("fichiers").toInt() == 0 &&
                      o.value("octets").toInt() == 0;
    }
    return postes == 10;
}

// The folder already in the ten folders: `vitrane --copier` against `rsync -a` ten times.
int dejala(const QString& base, int petits, int gros, int tours)
{
    const QString vitrane = QCoreApplication::applicationDirPath() + "/vitrane";
    QTemporaryDir dossier(base + "/bench-ajour-XXXXXX");
    const QString source = dossier.filePath("lecon");
    for (int i = 0; i < petits; ++i) {
        const QString sous = source + QString("/partie%1").arg(i / 100);
        QDir().mkpath(sous);
        if (!ecrire(sous + QString("/f%1.dat").arg(i), 4096))
            return 1;
    }
    QDir().mkpath(source + "/gros");
    for (int i = 0; i < gros; ++i)
        if (!ecrire(source + QString("/gros/g%1.bin").arg(i), 10 << 20))
            return 1;
    QStringList lignes;
    for (int i = 0; i < 10; ++i) {
        lignes << dossier.filePath(QString("poste%1/").arg(i + 1));
        QDir().mkpath(lignes.last());
    }
    if (!vtq(dossier.filePath("Vitrane.vtq"), lignes)) {
        std::fprintf(stderr, "the folders' paths are longer than a line keeps\n");
        return 1;
    }
    const int n = petits + gros;
    const QStringList copier{"--copier", "lecon"};
    const QStringList json{"--copier", "--format", "json", "lecon"};
    QStringList cmd;
    for (const QString& d : lignes)
        cmd << QString("rsync -a '%1' '%2' || exit 1").arg(source, d);
    const QStringList rsync{"-c", cmd.join('\n')};
    // The trees made by each, then each passes once over the other's: identical trees.
    QByteArray dit;
    if (!lancer(dossier.path(), vitrane, copier) || !lancer(dossier.path(), "sh", rsync) ||
        !lancer(dossier.path(), vitrane, json, &dit) || !toutajour(dit, n)) {
        std::fprintf(stderr, "the trees are not the same: %s\n", dit.constData());
        return 1;
    }
    ::sync();

    std::vector<double> tv, tr;
    std::printf("%d files of 4 KiB and %d of 10 MiB already in 10 folders in %s, %d rounds\n",
                petits, gros, qPrintable(dossier.path()), tours);
    QElapsedTimer chrono;
    for (int r = 0; r <= tours; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool lui = (r + k) % 2 == 0;
            chrono.start();
            const bool ok =
                lui ? lancer(dossier.path(), vitrane, copier) : lancer(dossier.path(), "sh", rsync);
            const double s = chrono.nsecsElapsed() / 1e9;
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", lui ? "vitrane" : "rsync");
                return 1;
            }
            if (r == 0)
                continue;
            (lui ? tv : tr).push_back(s);
            std::printf("  round %d  %-14s %7.3f s\n", r, lui ? "vitrane" : "rsync -a x10", s);
            std::fflush(stdout);
        }
    }
    // Still nothing sent: the rounds measured what they claim to.
    if (!lancer(dossier.path(), vitrane, json, &dit) || !toutajour(dit, n)) {
        std::fprintf(stderr, "the last copy sent files: %s\n", dit.constData());
        return 1;
    }
    auto etendue = [](const std::vector<double>& v) {
        const auto [a, b] = std::minmax_element(v.begin(), v.end());
        return QString("%1 s (%2 to %3)")
            .arg(mediane(v), 0, 'f', 3)
            .arg(*a, 0, 'f', 3)
            .arg(*b, 0, 'f', 3)
            .toLatin1();
    };
    std::printf("median: vitrane --copier %s, rsync -a x10 %s, ratio %.3f\n",
                etendue(tv).constData(), etendue(tr).constData(), mediane(tv) / mediane(tr));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int petits = 1000;
    int gros = 10;
    int tours = 5;
    QString base = QDir::tempPath();
    bool ajour = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--petits")
            petits = args[i + 1].toInt();
        else if (args[i] == "--gros")
            gros = args[i + 1].toInt();
        else if (args[i] == "--tours")
            tours = args[i + 1].toInt();
        else if (args[i] == "--dossier")
            base = args[i + 1];
        else if (args[i] == "--ajour")
            ajour = args[i + 1] == "1";
    }
    if (ajour)
        return dejala(base, petits, gros, tours);

    QTemporaryDir dossier(base + "/bench-dossier-XXXXXX");
    const QString source = dossier.filePath("lecon");
    // Small files spread over sub-folders of a hundred, as a lesson's pictures are.
    for (int i = 0; i < petits; ++i) {
        const QString sous = source + QString("/partie%1").arg(i / 100);
        QDir().mkpath(sous);
        if (!ecrire(sous + QString("/f%1.dat").arg(i), 4096))
            return 1;
    }
    QDir().mkpath(source + "/gros");
    for (int i = 0; i < gros; ++i)
        if (!ecrire(source + QString("/gros/g%1.bin").arg(i), 10 << 20))
            return 1;
    ::sync();

    Lignes lignes;
    QStringList dests;
    for (int i = 0; i < 10; ++i) {
        const QString d = dossier.filePath(QString("poste%1").arg(i + 1));
        QDir().mkpath(d);
        lignes[i] = d + "/";
        dests << d;
    }
    auto vider = [&] {
        for (const QString& d : dests)
            QDir(d + "/lecon").removeRecursively();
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
            cmd << QString("cp -r '%1' '%2' || exit 1").arg(source, d);
        cmd << "sync -f '" + dests.first() + "'";
        const QByteArray script = cmd.join('\n').toLocal8Bit();
        ::execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        return false;
    };

    vider();
    mesurer(produit);
    vider();
    mesurer(reference);

    std::vector<double> tp, tr;
    long mp = 0, mr = 0;
    std::printf("%d files of 4 KiB and %d of 10 MiB to 10 folders in %s, %d rounds\n", petits, gros,
                qPrintable(dossier.path()), tours);
    for (int r = 0; r < tours; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool lui = (r + k) % 2 == 0;
            vider();
            const Mesure m = lui ? mesurer(produit) : mesurer(reference);
            (lui ? tp : tr).push_back(m.secondes);
            long& pic = lui ? mp : mr;
            pic = std::max(pic, m.picko);
            std::printf("  round %d  %-10s %7.2f s  peak %6ld KiB\n", r + 1,
                        lui ? "vitrane" : "cp -r + sync", m.secondes, m.picko);
            std::fflush(stdout);
        }
    }
    vider();
    const double a = mediane(tp), b = mediane(tr);
    std::printf("median: vitrane %.2f s, cp -r + sync %.2f s, ratio %.3f\n", a, b, a / b);
    std::printf("peak memory: vitrane %.1f MiB, cp -r + sync %.1f MiB\n", mp / 1024.0, mr / 1024.0);
    return 0;
}
