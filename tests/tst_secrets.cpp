// Where the password of a share may not go: into a core dump of the program or of its
// network copier; and the account file, read the way smbclient -A reads it.
#include "cli/compte.h"
#include "network/identites.h"
#include "support/fichiers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Etape = std::function<void()>;
Q_DECLARE_METATYPE(Etape)

namespace {

// Runs `etape` in a child process and tells whether that child could still dump core.
int vidableapres(const Etape& etape)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As a process that has held nothing yet, whatever this one did before.
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        etape();
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    }
    int statut = 0;
    ::waitpid(pid, &statut, 0);
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}

// Whether the process is waiting in poll(), which the copier does once it is ready.
bool enattente(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/syscall").arg(pid));
    return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("7 ");
}

// The core files a crash left in `dossier`.
QStringList coeurs(const QString& dossier)
{
    return QDir(dossier).entryList({"core*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void compte_data();
    void compte();

    void pasdevidage_data();
    void pasdevidage();
    void copieursansvidage();
};

void TestSecrets::compte_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("domaine");
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<QString>("motdepasse");
    QTest::newRow("spaced, lower case") << QByteArray("username = eleve\npassword = secret\n") << ""
                                        << "eleve"
                                        << "secret";
    QTest::newRow("keys in any case")
        << QByteArray("UserName=eleve\nPASSWORD=secret\nDomain=ECOLE") << "ECOLE"
        << "eleve"
        << "secret";
    QTest::newRow("spaces and tabs inside a key do not count")
        << QByteArray("\tuser name\t= eleve\npass word =secret\n") << ""
        << "eleve"
        << "secret";
    QTest::newRow("spaces ending a password are part of it")
        << QByteArray("username = eleve\npassword =  \t mot de passe  \n") << ""
        << "eleve"
        << "mot de passe  ";
    QTest::newRow("workgroup names the domain")
        << QByteArray("workgroup = ECOLE\nusername = eleve\npassword = x\n") << "ECOLE"
        << "eleve"
        << "x";
    QTest::newRow("an equals sign inside a password")
        << QByteArray("username = eleve\npassword = a=b=c\n") << ""
        << "eleve"
        << "a=b=c";
    QTest::newRow("lines ending in CR LF")
        << QByteArray("username = eleve\r\npassword = secret\r\n") << ""
        << "eleve"
        << "secret";
}

void TestSecrets::compte()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, domaine);
    QFETCH(QString, utilisateur);
    QFETCH(QString, motdepasse);
    QTemporaryDir d;
    const QString fichier = d.filePath("compte");
    ecrire(fichier, contenu);
    QCOMPARE(::chmod(QFile::encodeName(fichier).constData(), 0600), 0);
    QString erreur;
    const std::optional<Identite> id = compte::lire(fichier, erreur);
    QVERIFY2(id, qPrintable(erreur));
    QCOMPARE(id->domaine, domaine);
    QCOMPARE(id->utilisateur, utilisateur);
    QCOMPARE(id->motdepasse, motdepasse);
}

void TestSecrets::pasdevidage_data()
{
    QTest::addColumn<Etape>("etape");
    QTest::newRow("an account read from a file") << Etape([] {
        QTemporaryDir d;
        const QString fichier = d.filePath("compte");
        ecrire(fichier, "username = eleve\npassword = secret\n");
        ::chmod(QFile::encodeName(fichier).constData(), 0600);
        QString erreur;
        (void)compte::lire(fichier, erreur);
    });
    QTest::newRow("an account known from the start") << Etape([] {
        Identites ids;
        ids.setconnue({"", "eleve", "secret"});
    });
    QTest::newRow("an account given when asked") << Etape([] {
        Identites ids;
        ids.setdemande([](const QString&, const QString&, bool) {
            return std::optional<Identite>(Identite{"", "eleve", "secret"});
        });
        (void)ids.obtenir("poste1", "c");
    });
}

void TestSecrets::pasdevidage()
{
    // The control: a process that holds nothing may dump core.
    QCOMPARE(vidableapres([] {}), 1);
    QFETCH(Etape, etape);
    QCOMPARE(vidableapres(etape), 0);
}

void TestSecrets::copieursansvidage()
{
    // A network copier killed by a crash leaves no core, where any other process would.
    rlimit illimite{RLIM_INFINITY, RLIM_INFINITY};
    rlimit avant{};
    ::getrlimit(RLIMIT_CORE, &avant);
    if (::setrlimit(RLIMIT_CORE, &illimite) != 0)
        QSKIP("core dumps cannot be allowed here");
    QFile motif("/proc/sys/kernel/core_pattern");
    if (!motif.open(QIODevice::ReadOnly) || motif.readAll().startsWith('|'))
        QSKIP("core dumps go to a program here, not to the working folder");

    auto tuer = [](const QString& programme, const QStringList& arguments, const QString& dossier) {
        QProcess p;
        p.setWorkingDirectory(dossier);
        p.start(programme, arguments);
        [&] { QVERIFY(p.waitForStarted()); }();
        // Waiting for its first instruction: its memory is set as it will be.
        QTRY_VERIFY_WITH_TIMEOUT(enattente(p.processId()), 20000);
        ::kill(static_cast<pid_t>(p.processId()), SIGSEGV);
        [&] { QVERIFY(p.waitForFinished()); }();
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    };

    QTemporaryDir temoin, copieur;
    tuer("python3",
         {"-c", "import select; p = select.poll(); p.register(0, select.POLLIN); p.poll()"},
         temoin.path());
    if (coeurs(temoin.path()).isEmpty()) {
        ::setrlimit(RLIMIT_CORE, &avant);
        QSKIP("this system keeps no core file in the working folder");
    }
    tuer(VITRANE_RESEAU, {"--verifier", "smb://poste1/c/garvel/"}, copieur.path());
    ::setrlimit(RLIMIT_CORE, &avant);
    QCOMPARE(coeurs(copieur.path()), QStringList());
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
