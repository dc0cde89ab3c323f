#include "main_window/copietous.h"
#include "platform/copiefichier.h"
#include "platform/transport.h"
#include "support/fichiers.h"
#include "support/montages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <utime.h>

namespace {

QByteArray aleatoire(qint64 taille)
{
    QByteArray b(taille, Qt::Uninitialized);
    QRandomGenerator g(42 + taille);
    for (qint64 i = 0; i + 4 <= taille; i += 4) {
        const quint32 v = g.generate();
        memcpy(b.data() + i, &v, 4);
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

RapportCopie executer(const Lignes& l, const QStringList& sources)
{
    Transport t;
    CopieTous c(planifier(l, sources), t);
    c.executer();
    return c.rapport();
}

} // namespace

class TestCopie : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cas_data();
    void cas();
    void destinations_data();
    void destinations();
    void plusieursfichiers();
    void remplaceetgardelesdroits();
    void lien();
    void sources_data();
    void sources();
    void annulationamicopie();
    void annulationdesrestantes();
    void copietuee();
    void stationsenparallele();
    void quatretransfertsauplus();

private:
    std::unique_ptr<QTemporaryDir> racine;
    QString source;
    QByteArray donnees;
    QString ancienrepertoire;
};

void TestCopie::init()
{
    racine = std::make_unique<QTemporaryDir>();
    QDir().mkpath(racine->filePath("origine"));
    source = racine->filePath("origine/notes de classe.txt");
    donnees = aleatoire(300 * 1024 + 17);
    ecrire(source, donnees);
    // An old date, to see it kept.
    const utimbuf dates{1000000000, 1000000000};
    QCOMPARE(::utime(QFile::encodeName(source).constData(), &dates), 0);
    ancienrepertoire = QDir::currentPath();
    QDir().mkpath(racine->filePath("courant"));
    QDir::setCurrent(racine->filePath("courant"));
}

void TestCopie::cleanup()
{
    QDir::setCurrent(ancienrepertoire);
    racine.reset();
}

void TestCopie::cas_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("resultat");
    QTest::newRow("three lines filled, seven empty") << "trois"
                                                     << "copié";
    QTest::newRow("the same folder twice") << "deuxfois"
                                           << "copié";
    QTest::newRow("a line without its final separator") << "sansbarre"
                                                        << "copié";
    QTest::newRow("a missing folder") << "absent"
                                      << "dossier introuvable";
    QTest::newRow("the destination is an existing folder") << "dossier"
                                                           << "la destination est un dossier";
    QTest::newRow("a parent that is a regular file")
        << "parentfichier"
        << "dossier introuvable (un élément du chemin n'est pas un dossier)";
    QTest::newRow("a read-only filesystem") << "lectureseule"
                                            << "accès refusé (support en lecture seule)";
    QTest::newRow("a full filesystem") << "plein"
                                       << "disque plein";
    QTest::newRow("the source's own folder") << "identique"
                                             << "destination identique au fichier d'origine";
    QTest::newRow("a Windows drive line")
        << "windows"
        << "chemin non disponible sur ce système (lecteur « C: » de Windows)";
    QTest::newRow("a Windows-style relative line")
        << "barreinverse"
        << "chemin non disponible sur ce système (chemin écrit à la manière de Windows)";
}

void TestCopie::cas()
{
    QFETCH(QString, cas);
    QFETCH(QString, resultat);
    const QString nom = "notes de classe.txt";
    const QString poste = racine->filePath("poste") + "/";
    QDir().mkpath(poste);
    QString ligne = poste;
    QString attendu = poste + nom; // where the copy should land, or be left untouched
    QByteArray ancien;             // a file already there
    const bool monte = cas == "lectureseule" || cas == "plein";
    if (monte) {
        if (!montages::disponibles())
            QSKIP("mounting a filesystem needs root");
        QVERIFY(montages::tmpfs(poste, cas == "plein" ? 1 << 20 : 4 << 20));
        ancien = "the old copy, which must survive";
        ecrire(attendu, ancien);
    }
    if (cas == "lectureseule")
        QVERIFY(montages::lectureseule(poste, true));
    if (cas == "plein") {
        donnees = aleatoire(3 << 20);
        ecrire(source, donnees);
    }
    if (cas == "sansbarre") {
        ligne = racine->filePath("poste/garvel");
        attendu = racine->filePath("poste/garvel") + nom;
    }
    if (cas == "absent")
        ligne = racine->filePath("poste/absent/");
    if (cas == "dossier")
        QVERIFY(QDir().mkpath(attendu));
    if (cas == "parentfichier") {
        ecrire(racine->filePath("poste/fichier"), "x");
        ligne = racine->filePath("poste/fichier/");
    }
    if (cas == "identique") {
        ligne = racine->filePath("origine/");
        attendu = source;
    }
    if (cas == "windows")
        ligne = "c:\\educatif\\garvel\\";
    if (cas == "barreinverse")
        ligne = "educatif\\garvel\\";

    QStringList l = {ligne};
    if (cas == "trois") {
        QDir().mkpath(racine->filePath("p2"));
        QDir().mkpath(racine->filePath("p3"));
        l = {ligne, racine->filePath("p2/"), racine->filePath("p3/"), "", "   ", "", "", "", "",
             ""};
    }
    if (cas == "deuxfois")
        l = {ligne, "", ligne};

    const QStringList avantcourant = contenu(QDir::currentPath());
    const RapportCopie r = executer(lignes(l), {source});

    const int filled = cas == "trois" ? 3 : cas == "deuxfois" ? 2 : 1;
    QCOMPARE(r.lignes.size(), filled);
    const LigneRapport& premier = r.lignes[0];
    QCOMPARE(premier.poste, 1);
    QCOMPARE(premier.fichier, nom);
    QCOMPARE(premier.destination, ligne + nom);
    QCOMPARE(premier.resultat, resultat);
    QCOMPARE(premier.reussi, resultat == "copié");

    if (premier.reussi) {
        QCOMPARE(lire(attendu), donnees);
        QCOMPARE(QFileInfo(attendu).lastModified().toSecsSinceEpoch(), 1000000000);
    }
    if (cas == "trois") {
        QCOMPARE(r.reussis(), 3);
        QCOMPARE(r.lignes[1].poste, 2);
        QCOMPARE(r.lignes[2].poste, 3);
        QCOMPARE(lire(racine->filePath("p2/") + nom), donnees);
        QCOMPARE(lire(racine->filePath("p3/") + nom), donnees);
    }
    if (cas == "deuxfois") {
        QCOMPARE(r.lignes[1].poste, 3);
        QVERIFY(r.lignes[1].reussi);
    }
    if (cas == "identique")
        QCOMPARE(lire(source), donnees); // the source is intact, byte for byte
    if (cas == "dossier")
        QVERIFY(QFileInfo(attendu).isDir());
    if (!ancien.isEmpty())
        QCOMPARE(lire(attendu), ancien);

    // Nothing else anywhere: no temporary file, no stray file in the current folder.
    QStringList attendus;
    if (cas == "trois" || cas == "deuxfois" || cas == "plein" || cas == "lectureseule")
        attendus << nom;
    if (cas == "sansbarre")
        attendus << "garvel" + nom;
    if (cas == "dossier")
        attendus << nom;
    if (cas == "parentfichier")
        attendus << "fichier";
    QCOMPARE(contenu(poste), attendus);
    QCOMPARE(contenu(QDir::currentPath()), avantcourant);
    QCOMPARE(contenu(racine->filePath("origine")), QStringList{nom});
    if (monte)
        QVERIFY(montages::demonter(poste));
}

void TestCopie::destinations_data()
{
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<int>("voie");
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<QString>("station");
    QTest::newRow("local folder") << "/mnt/p1/garvel/" << int(Destination::Locale)
                                  << "/mnt/p1/garvel/a.txt"
                                  << "";
    QTest::newRow("relative folder") << "copies/" << int(Destination::Locale) << "copies/a.txt"
                                     << "";
    QTest::newRow("network path") << "\\\\Poste1\\c\\educatif\\garvel\\" << int(Destination::Reseau)
                                  << "smb://Poste1/c/educatif/garvel/a.txt"
                                  << "smb:poste1";
    QTest::newRow("smb address") << "smb://poste2/c/garvel/" << int(Destination::Reseau)
                                 << "smb://poste2/c/garvel/a.txt"
                                 << "smb:poste2";
    QTest::newRow("network path without share")
        << "\\\\poste1\\" << int(Destination::Indisponible) << "\\\\poste1\\a.txt"
        << "";
    QTest::newRow("drive letter") << "d:\\garvel\\" << int(Destination::Indisponible)
                                  << "d:\\garvel\\a.txt"
                                  << "";
    QTest::newRow("drive letter with a forward slash")
        << "C:/garvel/" << int(Destination::Indisponible) << "C:/garvel/a.txt"
        << "";
}

void TestCopie::destinations()
{
    QFETCH(QString, ligne);
    QFETCH(int, voie);
    QFETCH(QString, chemin);
    QFETCH(QString, station);
    const Destination d = destination(ligne, "a.txt");
    QCOMPARE(int(d.voie), voie);
    QCOMPARE(d.chemin, chemin);
    QCOMPARE(d.station, station);
    QCOMPARE(d.raison.isEmpty(), voie != Destination::Indisponible);
}

void TestCopie::plusieursfichiers()
{
    const QString autre = racine->filePath("origine/deuxieme.doc");
    const QByteArray deux = aleatoire(5000);
    ecrire(autre, deux);
    QDir().mkpath(racine->filePath("p1"));
    QDir().mkpath(racine->filePath("p2"));
    const RapportCopie r =
        executer(lignes({racine->filePath("p1/"), "", racine->filePath("p2/")}), {source, autre});
    QCOMPARE(r.lignes.size(), 4);
    QCOMPARE(r.reussis(), 4);
    QCOMPARE(r.lignes[0].poste, 1);
    QCOMPARE(r.lignes[1].poste, 1);
    QCOMPARE(r.lignes[1].fichier, "deuxieme.doc");
    QCOMPARE(r.lignes[2].poste, 3);
    for (const char* p : {"p1/", "p2/"}) {
        QCOMPARE(lire(racine->filePath(p) + "notes de classe.txt"), donnees);
        QCOMPARE(lire(racine->filePath(p) + "deuxieme.doc"), deux);
        QCOMPARE(contenu(racine->filePath(p)).size(), 2);
    }
}

void TestCopie::remplaceetgardelesdroits()
{
    const QString dest = racine->filePath("poste/notes de classe.txt");
    QDir().mkpath(racine->filePath("poste"));
    ecrire(dest, "old");
    QVERIFY(QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(!copie::copierfichier(source, dest));
    QCOMPARE(lire(dest), donnees);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dest).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void TestCopie::lien()
{
    // A link at the destination stays a link; the file it names is replaced.
    QDir().mkpath(racine->filePath("poste"));
    QDir().mkpath(racine->filePath("vrai"));
    ecrire(racine->filePath("vrai/cible.txt"), "old");
    const QString dest = racine->filePath("poste/notes de classe.txt");
    QVERIFY(QFile::link(racine->filePath("vrai/cible.txt"), dest));
    QVERIFY(!copie::copierfichier(source, dest));
    QVERIFY(QFileInfo(dest).isSymLink());
    QCOMPARE(lire(racine->filePath("vrai/cible.txt")), donnees);
    QCOMPARE(contenu(racine->filePath("vrai")), QStringList{"cible.txt"});
}

void TestCopie::sources_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<int>("numero");
    QTest::newRow("missing") << "absent" << copie::errintrouvable;
    QTest::newRow("a folder") << "dossier" << copie::errpasfichier;
    QTest::newRow("a pipe, which would block for ever") << "tube" << copie::errpasfichier;
    QTest::newRow("a device") << "peripherique" << copie::errpasfichier;
    QTest::newRow("a regular file") << "fichier" << 0;
}

void TestCopie::sources()
{
    QFETCH(QString, cas);
    QFETCH(int, numero);
    QString s = source;
    if (cas == "absent")
        s = racine->filePath("origine/absent.txt");
    if (cas == "dossier")
        s = racine->filePath("origine");
    if (cas == "tube") {
        s = racine->filePath("tube");
        QCOMPARE(::mkfifo(QFile::encodeName(s).constData(), 0600), 0);
    }
    if (cas == "peripherique")
        s = "/dev/zero";
    QElapsedTimer t;
    t.start();
    QCOMPARE(copie::verifiersource(s).numero, numero);
    const QString dest = racine->filePath("dest.txt");
    QCOMPARE(copie::copierfichier(s, dest).numero, numero);
    QCOMPARE(QFile::exists(dest), numero == 0);
    QVERIFY(t.elapsed() < 10000);
    if (numero)
        QVERIFY(!messagesource(s, copie::verifiersource(s)).isEmpty());
}

void TestCopie::annulationamicopie()
{
    // Stopped half way: the old file is intact and no temporary file is left.
    donnees = aleatoire(20 << 20);
    ecrire(source, donnees);
    QDir().mkpath(racine->filePath("poste"));
    const QString dest = racine->filePath("poste/notes de classe.txt");
    ecrire(dest, "old");
    int appels = 0;
    const Erreur e = copie::copierfichier(source, dest, [&](qint64 fait, qint64 total) {
        ++appels;
        return !(fait > 0 && fait < total);
    });
    QCOMPARE(e.numero, copie::errannulee);
    QCOMPARE(e.raison, "non copié (copie annulée)");
    QVERIFY(appels >= 2);
    QCOMPARE(lire(dest), QByteArray("old"));
    QCOMPARE(contenu(racine->filePath("poste")), QStringList{"notes de classe.txt"});
}

void TestCopie::annulationdesrestantes()
{
    // Lines not reached when the user stops are reported as not copied.
    for (int i = 1; i <= 3; ++i)
        QDir().mkpath(racine->filePath(QString("p%1").arg(i)));
    Transport t;
    QList<Tache> taches = planifier(
        lignes({racine->filePath("p1/"), racine->filePath("p2/"), racine->filePath("p3/")}),
        {source});
    CopieTous c(taches, t);
    c.annuler();
    c.executer();
    const RapportCopie r = c.rapport();
    QCOMPARE(r.reussis(), 0);
    for (const LigneRapport& l : r.lignes)
        QCOMPARE(l.resultat, "non copié (copie annulée)");
    for (int i = 1; i <= 3; ++i)
        QVERIFY(contenu(racine->filePath(QString("p%1").arg(i))).isEmpty());
}

void TestCopie::copietuee()
{
    // A copy killed half way leaves the old file whole; the next copy clears what it left.
    donnees = aleatoire(24 << 20);
    ecrire(source, donnees);
    QDir().mkpath(racine->filePath("poste"));
    const QString dest = racine->filePath("poste/notes de classe.txt");
    ecrire(dest, "old");
    QProcess aide;
    aide.start(QCoreApplication::applicationDirPath() + "/aide_copie", {source, dest});
    QVERIFY(aide.waitForFinished(30000));
    QCOMPARE(aide.exitStatus(), QProcess::CrashExit);
    QCOMPARE(lire(dest), QByteArray("old"));
    const QStringList laisses = contenu(racine->filePath("poste"));
    QCOMPARE(laisses.size(), 2);
    QVERIFY(std::any_of(laisses.begin(), laisses.end(), [](const QString& n) {
        return n.startsWith(copie::prefixetemporaire("notes de classe.txt"));
    }));

    QVERIFY(!copie::copierfichier(source, dest));
    QCOMPARE(lire(dest), donnees);
    QCOMPARE(contenu(racine->filePath("poste")), QStringList{"notes de classe.txt"});
}

namespace {
// Takes its time to reach a station (a switched-off one only answers after a delay),
// and notes how many transfers run at once, per station and in all.
class TransportCompteur : public Transport {
public:
    Erreur copier(const QString&, const Destination& d, const Suivi& suivi,
                  const Pret& pret) override
    {
        if (d.chemin.contains("eteint")) {
            QThread::msleep(400);
            return Erreur::systeme(ETIMEDOUT);
        }
        QThread::msleep(50);
        if (pret && !pret())
            return copie::annulee();
        {
            std::lock_guard g(m);
            ++encours;
            ++parstation[d.station];
            maximum = std::max(maximum, encours);
            maxstation = std::max(maxstation, parstation[d.station]);
            ordre << d.chemin;
        }
        QThread::msleep(150);
        suivi(1, 1);
        std::lock_guard g(m);
        --encours;
        --parstation[d.station];
        return {};
    }
    std::mutex m;
    int encours = 0, maximum = 0, maxstation = 0;
    QMap<QString, int> parstation;
    QStringList ordre;
};
} // namespace

void TestCopie::stationsenparallele()
{
    TransportCompteur t;
    // Ten lines: six switched-off stations, five live ones, one of them named twice.
    const Lignes l = {"\\\\p1\\c\\",        "\\\\eteint2\\c\\", "\\\\p3\\c\\", "\\\\eteint4\\c\\",
                      "\\\\p1\\c\\autre\\", "\\\\eteint6\\c\\", "\\\\p7\\c\\", "\\\\eteint8\\c\\",
                      "\\\\eteint9\\c\\",   "\\\\eteint10\\c\\"};
    CopieTous c(planifier(l, {source}), t);
    QElapsedTimer chrono;
    chrono.start();
    c.executer();
    const qint64 duree = chrono.elapsed();
    // The six silent stations are waited for together, not one after the other.
    QVERIFY2(duree < 1000, qPrintable(QString::number(duree)));
    QCOMPARE(t.maxstation, 1);
    QVERIFY(t.maximum <= 4);
    QVERIFY(t.maximum >= 2);
    // The station named twice got its two copies in line order.
    QVERIFY(t.ordre.indexOf("smb://p1/c/notes de classe.txt") <
            t.ordre.indexOf("smb://p1/c/autre/notes de classe.txt"));
    const RapportCopie r = c.rapport();
    QCOMPARE(r.lignes.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(r.lignes[i].poste, i + 1);
    QCOMPARE(r.reussis(), 4);
    QCOMPARE(r.lignes[1].resultat, "délai dépassé");
}

void TestCopie::quatretransfertsauplus()
{
    // However many stations answer, the data of at most four copies moves at once.
    TransportCompteur t;
    Lignes l;
    for (int i = 0; i < 10; ++i)
        l[i] = QString("\\\\p%1\\c\\").arg(i + 1);
    CopieTous c(planifier(l, {source}), t);
    c.executer();
    QCOMPARE(t.maximum, 4);
    QCOMPARE(c.rapport().reussis(), 10);
}

QTEST_GUILESS_MAIN(TestCopie)
#include "tst_copie.moc"
