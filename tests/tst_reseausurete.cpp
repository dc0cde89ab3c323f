// The password of a share never shows outside the program: any user of the machine can
// read every process's command line, and root its environment. Copies onto the password
// share of the private network (run by smb/reseau.sh) while every process is watched.
#include "copy/copietous.h"
#include "network/identites.h"
#include "network/reseau.h"
#include "support/fichiers.h"
#include "support/salle.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray lireproc(const QByteArray& chemin)
{
    QByteArray tout;
    const int fd = ::open(chemin.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return tout;
    char morceau[4096];
    for (ssize_t n; (n = ::read(fd, morceau, sizeof morceau)) > 0;)
        tout.append(morceau, n);
    ::close(fd);
    return tout;
}

// Looks at every process about once a millisecond; of each running `programme`, reads
// the command line and the environment and notes where `secret` shows. The copiers fork
// children of their own (the Samba library's), which are read as well.
class Guet {
public:
    Guet(const QString& programme, const QByteArray& secret)
        : programme_(QFile::encodeName(programme)), secret_(secret), fil_([this] { tourner(); })
    {
    }
    ~Guet() { arreter(); }
    void arreter()
    {
        fin_ = true;
        if (fil_.joinable())
            fil_.join();
    }
    // Once stopped: the copiers started by this program that were read whole, and where
    // the secret showed.
    QSet<int> vus;
    QSet<QString> fuites;

private:
    void tourner()
    {
        while (!fin_) {
            DIR* d = ::opendir("/proc");
            if (!d)
                return;
            while (const dirent* e = ::readdir(d)) {
                const int pid = std::atoi(e->d_name);
                if (pid <= 0)
                    continue;
                const QByteArray racine = "/proc/" + QByteArray(e->d_name) + "/";
                char exe[4096];
                const ssize_t n = ::readlink((racine + "exe").constData(), exe, sizeof exe);
                if (n <= 0 || QByteArray(exe, n) != programme_)
                    continue;
                const QByteArray ligne = lireproc(racine + "cmdline");
                const QByteArray env = lireproc(racine + "environ");
                // Read before it ended, and after it became the copier.
                if (ligne.isEmpty() || env.isEmpty() || !ligne.startsWith(programme_))
                    continue;
                // Counted, the copiers this program started; their own children are read too.
                const QByteArray etat = lireproc(racine + "stat");
                const QList<QByteArray> champs = etat.mid(etat.lastIndexOf(')') + 2).split(' ');
                if (champs.value(1).toInt() == ::getpid())
                    vus.insert(pid);
                if (ligne.contains(secret_))
                    fuites.insert(QStringLiteral("the command line of %1").arg(pid));
                if (env.contains(secret_))
                    fuites.insert(QStringLiteral("the environment of %1").arg(pid));
            }
            ::closedir(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const QByteArray programme_, secret_;
    std::atomic<bool> fin_{false};
    std::thread fil_;
};

} // namespace

class TestReseauSurete : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void secret_data();
    void secret();

private:
    Salle salle;
    std::unique_ptr<QTemporaryDir> local;
    QString source;
};

void TestReseauSurete::initTestCase()
{
    const std::optional<Salle> s = Salle::ouverte();
    if (!s)
        QSKIP(Salle::absente);
    salle = *s;
    QVERIFY(!salle.eleve.motdepasse.isEmpty());
    // The program is never given the password this way; the copiers inherit what it has.
    qunsetenv("VITRANE_SMB_MOTDEPASSE");
}

void TestReseauSurete::init()
{
    salle.vider({"prive"});
    QDir prive(salle.partages + "/prive");
    QVERIFY(prive.mkpath("un") && prive.mkpath("deux"));
    local = std::make_unique<QTemporaryDir>();
    source = local->filePath("bulletin.txt");
    ecrire(source, QByteArray("Trimestre 1\r\n").repeated(10000));
}

void TestReseauSurete::secret_data()
{
    QTest::addColumn<QStringList>("chemins");
    QTest::addColumn<bool>("juste");       // the user gives the right password, or a wrong one
    QTest::addColumn<bool>("connue");      // given at an earlier copy, so known from the start
    QTest::addColumn<QString>("resultat"); // of every line

    const QStringList une = {"\\\\poste1\\prive\\"};
    const QStringList trois = {"\\\\poste1\\prive\\", "\\\\poste2\\prive\\un\\",
                               "\\\\poste3\\prive\\deux\\"};
    QTest::newRow("the right password, asked during the copy") << une << true << false << "copié";
    QTest::newRow("the right password, known from an earlier copy")
        << une << true << true << "copié";
    QTest::newRow("a wrong password, asked during the copy")
        << une << false << false << "mot de passe refusé";
    QTest::newRow("a wrong password, known from an earlier copy")
        << une << false << true << "mot de passe refusé";
    QTest::newRow("three stations at once, asked during the copy")
        << trois << true << false << "copié";
    QTest::newRow("three stations at once, known from an earlier copy")
        << trois << true << true << "copié";
}

void TestReseauSurete::secret()
{
    QFETCH(QStringList, chemins);
    QFETCH(bool, juste);
    QFETCH(bool, connue);
    QFETCH(QString, resultat);
    const Identite compte{QString(), salle.eleve.utilisateur,
                          juste ? salle.eleve.motdepasse : QStringLiteral("Pas-le-bon-Cahier-17")};
    Identites identites;
    identites.setdemande([&](const QString&, const QString&, bool) { return compte; });
    if (connue)
        QVERIFY(identites.obtenir("poste1", "prive"));
    identites.nouvellecopie();
    TransportReseau t(&identites);

    Guet guet(t.copieur.programme, compte.motdepasse.toUtf8());
    CopieTous c(planifier(lignes(chemins), {source}), t);
    c.executer();
    guet.arreter();

    QVERIFY2(guet.fuites.isEmpty(),
             qPrintable("the password showed in " + guet.fuites.values().join(", ")));
    // A watch that saw no copier would prove nothing.
    QVERIFY2(guet.vus.size() >= chemins.size(),
             qPrintable(QStringLiteral("%1 copiers seen").arg(guet.vus.size())));
    const RapportCopie r = c.rapport();
    QCOMPARE(r.lignes.size(), chemins.size());
    for (const LigneRapport& l : r.lignes)
        QCOMPARE(l.resultat, resultat);
}

QTEST_GUILESS_MAIN(TestReseauSurete)
#include "tst_reseausurete.moc"
