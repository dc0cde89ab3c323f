// The command line, on the real program run without a display in scratch folders: what
// it copies, what it says and with which status, what it refuses before touching
// anything, the check of the stations, and a copy stopped by a signal.
#include "copy/cause.h"
#include "lignedecommande_support.h"
#include "support/fichiers.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

const QString programme = QStringLiteral(VITRANE_PROGRAMME);
// Every run launches this binary, whose path the build supplies; the tests that go through
// prlimit, sh or env pass it on unchanged.
const QString nom = QStringLiteral("lecon du jour.txt");
// A second source file, used where a run copies two files at once and where copier tells the
// contents apart by name.
const QString autrenom = QStringLiteral("exercices.pdf");
// In every account file of these tests: it must never come out.
const QByteArray motdepasse = "Cahier-secret-42";
// One fixed modification time given to both source files, so copier and dossiers can check that
// each copy keeps the source's time and does not take the time of the copy.
constexpr qint64 date = 1000000000;

// The scratch folders of one case.
struct Banc {
    // The temporary folder of the current row; every other path in a case is built under it, and
    // it replaces "%r" in the tables.
    QString racine;
    QString travail; // where the program runs, with its Vitrane.vtq
    // Only these three folders are checked afterwards for stray files; the l1 to l10 folders of
    // peudefichiersouverts are made outside this list.
    QStringList postes = {"p1", "p2", "p3"};

    // Joins with a plain "/" and does no normalising, so a relative part holding ".." stays as
    // written.
    QString chemin(const QString& relatif) const { return racine + "/" + relatif; }
    // "%r" stands for the root, "%n" for the file's name.
    QString remplacer(QString s) const
    {
        // The root is substituted before the name, so a "%n" inside the root path would be
        // replaced as well; the expected lines of the tables go through this same substitution.
        return s.replace(QLatin1String("%r"), racine).replace(QLatin1String("%n"), nom);
    }
    // Keeps the order of the list, which matters because the expected output is compared line by
    // line.
    QStringList remplacer(const QStringList& l) const
    {
        QStringList r;
        for (const QString& s : l)
            r << remplacer(s);
        return r;
    }
};
using Preparation = std::function<void(Banc&)>;

// QCOMPARE inside a void helper returns only from the helper on failure, so the caller goes on;
// the failure is still recorded for the row.
void fixerdate(const QString& chemin)
{
    // The first field is the access time and the second the modification time; both get the same
    // value.
    const utimbuf dates{date, date};
    QCOMPARE(::utime(QFile::encodeName(chemin).constData(), &dates), 0);
}

// What every run must show: it ended by itself, and its output, going to a pipe here,
// carries no progress line.
void verifierexecution(const Execution& r)
{
    // False means the program had not ended by itself, and nothing else about the run is worth
    // checking then.
    QVERIFY2(r.fini, "the program did not end");
    // A carriage return is what rewrites the progress line in place (avancement looks for
    // "\rCopie"), so any '\r' in piped output means progress was drawn where only results belong.
    QVERIFY2(!r.sortie.contains('\r'), r.sortie.constData());
    // Checked on both outputs of every run, the refusals of a bad account file included, since
    // those messages are the likeliest place for the secret to leak.
    QVERIFY(!r.erreur.contains(motdepasse));
    QVERIFY(!r.sortie.contains(motdepasse));
}

} // namespace

// Lets a Preparation be a QTest column and be read back with QFETCH in dossiers and refus.
Q_DECLARE_METATYPE(Preparation)

class TestLigneDeCommande : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init before, and cleanup after, each test function and each of its data rows, so
    // every row starts from fresh folders and source files.
    void init();
    void cleanup();
    void manuel();

    void copier_data();
    void copier();
    void dossiers_data();
    void dossiers();
    void peudefichiersouverts_data();
    void peudefichiersouverts();
    void limiteleveeaudemarrage();
    void refus_data();
    void refus();
    void nomillisible();
    void dossiercourantillisible();
    void codage_data();
    void codage();
    void lecteurparti();
    void compteaccepte_data();
    void compteaccepte();
    void verifier_data();
    void verifier();
    void aide_data();
    void aide();
    void sansecran_data();
    void sansecran();
    void interruption_data();
    void interruption();
    void avancement_data();
    void avancement();
    void comptererenduperdu_data();
    void comptererenduperdu();

private:
    // Runs the program from the case's working folder; the optional callback is given the process
    // id while the program runs, which interruption uses to send its signal.
    Execution executer(const QStringList& arguments,
                       const std::function<void(qint64)>& pendant = {});

    // Held by pointer so that cleanup can destroy the temporary folder, removing everything under
    // it, and init can make a new one for the next row.
    std::unique_ptr<QTemporaryDir> racine;
    Banc b;
    // The bytes of the two source files, kept so that each copy can be compared with its source
    // byte for byte.
    QByteArray donnees;
    QByteArray autres;
};

void TestLigneDeCommande::init()
{
    // Each row gets its own root, so no copy, folder or paths file left by an earlier row can
    // satisfy a later one.
    racine = std::make_unique<QTemporaryDir>();
    QVERIFY(racine->isValid());
    // Resets the station list to its default and clears the paths of the previous row before the
    // new root is set.
    b = Banc{};
    b.racine = racine->path();
    b.travail = b.chemin("travail");
    // Makes p1, p2, p3, origine and travail, but writes no Vitrane.vtq: each case writes its own
    // paths file, or none in the refusals that need it absent.
    for (const QString& d : b.postes + QStringList{"origine", "travail"})
        QVERIFY(QDir().mkpath(b.chemin(d)));
    // That is 204,803 bytes, and 209,803 with the 5,000 of the second file; divided by 1,024 and
    // rounded, this gives the "205 Ko" that dossiers expects for the origine folder.
    donnees = aleatoire(200 * 1024 + 3);
    autres = aleatoire(5000);
    ecrire(b.chemin("origine/") + nom, donnees);
    ecrire(b.chemin("origine/") + autrenom, autres);
    // Set after the writes, because writing a file would give it the current time again.
    fixerdate(b.chemin("origine/") + nom);
    fixerdate(b.chemin("origine/") + autrenom);
}

void TestLigneDeCommande::cleanup()
{
    // Deleting the QTemporaryDir removes the whole tree, station copies included, and it happens
    // even when the row failed.
    racine.reset();
}

Execution TestLigneDeCommande::executer(const QStringList& arguments,
                                        const std::function<void(qint64)>& pendant)
{
    // Only the arguments are substituted here; the paths file is written by each case itself, with
    // its lines substituted there.
    return lancer(programme, b.remplacer(arguments), b.travail, pendant);
}

void TestLigneDeCommande::copier_data()
{
    QTest::addColumn<QStringList>("lignes");   // Vitrane.vtq
    QTest::addColumn<QStringList>("fichiers"); // after --copier
    QTest::addColumn<int>("statut");
    QTest::addColumn<QStringList>("sortie");   // every line, in order
    QTest::addColumn<QStringList>("arrivees"); // the copies, "folder/name"

    // Given as "%r/origine/%n" and substituted only at run time, so one table serves every row.
    const QString source = "%r/origine/%n";
    // Status 0 only when every filled line got its copy; the summary counts successes over
    // attempts.
    QTest::newRow("every line copied")
        << QStringList{"%r/p1/", "%r/p2/"} << QStringList{source} << 0
        << QStringList{"poste 1 : %r/p1/%n : copié", "poste 2 : %r/p2/%n : copié",
                       "2 copies réussies sur 2."}
        << QStringList{"p1/%n", "p2/%n"};
    // The missing folder keeps its own station number, 2, counts as an attempt in the total of 3,
    // and turns the status to 1 without stopping the copies after it.
    QTest::newRow("a missing folder among good ones")
        << QStringList{"%r/p1/", "%r/absent/", "%r/p2/"} << QStringList{source} << 1
        << QStringList{"poste 1 : %r/p1/%n : copié", "poste 2 : %r/absent/%n : dossier introuvable",
                       "poste 3 : %r/p2/%n : copié", "2 copies réussies sur 3."}
        << QStringList{"p1/%n", "p2/%n"};
    // Without a final "/", the last part of the line is glued to the file name, giving "garvel"
    // followed by the name inside p1, and the report says so on the same line.
    QTest::newRow("a line without its final separator, copied under the joined name")
        << QStringList{"%r/p1/garvel"} << QStringList{source} << 0
        << QStringList{"poste 1 : %r/p1/garvel%n : copié sous le nom « garvel%n » (la ligne ne "
                       "finit pas par « / »)",
                       "1 copie réussie sur 1."}
        << QStringList{"p1/garvel%n"};
    // The report draws the no-break space as "□", but the file on disk keeps the real character,
    // as the arrival shows.
    QTest::newRow("a glued name holding a no-break space, drawn by its sign")
        << QStringList{"%r/p1/gar\u00a0vel"} << QStringList{source} << 0
        << QStringList{"poste 1 : %r/p1/gar□vel%n : copié sous le nom « gar□vel%n » (la ligne ne "
                       "finit pas par « / »)",
                       "1 copie réussie sur 1."}
        << QStringList{"p1/gar\u00a0vel%n"};
    // Blank and space-only lines take no station number of their own, so the filled lines stay
    // numbered by their place in the file: 2 and 5 here, over a total of 2 attempts.
    QTest::newRow("blank lines skipped, the others keep their number")
        << QStringList{"", "%r/p2/", "   ", "", "%r/p3/"} << QStringList{source} << 0
        << QStringList{"poste 2 : %r/p2/%n : copié", "poste 5 : %r/p3/%n : copié",
                       "2 copies réussies sur 2."}
        << QStringList{"p2/%n", "p3/%n"};
    // The relative source is resolved against travail, the folder the program runs in; with two
    // stations and two files there are four attempts, reported station by station, file by file.
    QTest::newRow("two files, a source given relative to the current folder")
        << QStringList{"%r/p1/", "%r/p3/"} << QStringList{source, "../origine/" + autrenom} << 0
        << QStringList{"poste 1 : %r/p1/%n : copié", "poste 1 : %r/p1/" + autrenom + " : copié",
                       "poste 2 : %r/p3/%n : copié", "poste 2 : %r/p3/" + autrenom + " : copié",
                       "4 copies réussies sur 4."}
        << QStringList{"p1/%n", "p1/" + autrenom, "p3/%n", "p3/" + autrenom};
    // A relative destination is refused, not resolved against the current folder, and still counts
    // as one of the two attempts.
    QTest::newRow("a relative line, which would land in the current folder")
        << QStringList{"p1/", "%r/p2/"} << QStringList{source} << 1
        << QStringList{"poste 1 : p1/%n : chemin incomplet (il doit commencer par « / » ou par « "
                       "\\\\station\\ »)",
                       "poste 2 : %r/p2/%n : copié", "1 copie réussie sur 2."}
        << QStringList{"p2/%n"};
    // Lines from the file are shown, never obeyed: an escape sequence does not reach the
    // terminal, a line break does not split a station's line.
    QTest::newRow("control characters in the lines, shown by their signs")
        << QStringList{"%r/p1/\x1b[2J\x07", "%r/p2/a\nb/", "%r/p3/"} << QStringList{source} << 1
        << QStringList{"poste 1 : %r/p1/■[2J■%n : chemin refusé (il contient un caractère de "
                       "contrôle 1B, montré « ■ »)",
                       "poste 2 : %r/p2/a■b/%n : chemin refusé (il contient un caractère de "
                       "contrôle 0A, montré « ■ »)",
                       "poste 3 : %r/p3/%n : copié", "1 copie réussie sur 3."}
        << QStringList{"p3/%n"};
    // When no line succeeds the summary takes a different form, yet the status stays 1: a failed
    // copy is not a refusal, which refus marks with 2.
    QTest::newRow("nothing copied")
        << QStringList{"%r/absent/", "c:\\educatif\\"} << QStringList{source} << 1
        << QStringList{"poste 1 : %r/absent/%n : dossier introuvable",
                       "poste 2 : c:\\educatif\\%n : chemin non disponible sur ce système "
                       "(lecteur « c: » de Windows)",
                       "Aucune copie n'a réussi (2 tentées)."}
        << QStringList{};
}

void TestLigneDeCommande::copier()
{
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, fichiers);
    QFETCH(int, statut);
    QFETCH(QStringList, sortie);
    QFETCH(QStringList, arrivees);
    // The bytes of the paths file are read back right away so that, after the run, they can prove
    // the program did not rewrite it.
    ecrirevtq(b.travail, b.remplacer(lignes));
    const QByteArray vtq = lire(b.travail + "/Vitrane.vtq");

    // The sources are left unsubstituted here; executer replaces "%r" and "%n" in them.
    const Execution r = executer(QStringList{"--copier"} + fichiers);

    verifierexecution(r);
    QCOMPARE(r.statut, statut);
    QCOMPARE(lignesde(r.sortie), b.remplacer(sortie));
    // Failures at some stations go into the report on the standard output; the error output stays
    // empty even in the rows with status 1.
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QStringList partout;
    for (const QString& a : b.remplacer(arrivees)) {
        const QString copie = b.chemin(a);
        // Chooses the expected content by name: only the second file holds autres, and every other
        // arrival, "garvel" followed by the name included, must hold donnees.
        QCOMPARE(lire(copie), QFileInfo(copie).fileName() == autrenom ? autres : donnees);
        // Seconds are compared because the fixed source time has no finer part.
        QCOMPARE(QFileInfo(copie).lastModified().toSecsSinceEpoch(), date);
        partout << a;
    }
    // Nothing else anywhere: no temporary file, no folder made, the paths file as it was.
    QStringList trouves;
    // Gathered station by station in the order p1, p2, p3; the arrivals are sorted before the
    // comparison so that the two lists line up.
    for (const QString& p : b.postes)
        for (const QString& n : contenu(b.chemin(p)))
            trouves << p + "/" + n;
    partout.sort();
    QCOMPARE(trouves, partout);
    // Nothing is made next to the paths file either: no temporary file and no log.
    QCOMPARE(contenu(b.travail), QStringList{"Vitrane.vtq"});
    QCOMPARE(lire(b.travail + "/Vitrane.vtq"), vtq);
    // A missing destination folder is reported, never created.
    QVERIFY(!QFileInfo::exists(b.chemin("absent")));
}

void TestLigneDeCommande::dossiers_data()
{
    QTest::addColumn<QStringList>("options");  // after --copier, before the folder
    QTest::addColumn<QString>("dossier");      // how the folder is named
    QTest::addColumn<Preparation>("preparer"); // the stations before the copy
    QTest::addColumn<int>("statut");
    QTest::addColumn<QStringList>("sortie");

    // Two files because origine holds the lesson and the exercises; 205 Ko is their 209,803 bytes
    // over 1,024.
    const QString tout = "copié : 2 fichiers, 205 Ko";
    const QString echec = "1 fichier sur 2 copié — origine/%n : la destination est un dossier";
    // A folder where the station wants one of the files: that file alone fails.
    const Preparation bouche = [](Banc& b) {
        QVERIFY(QDir().mkpath(b.chemin("p1/origine/") + nom + "/garde"));
    };
    // The expected report when nothing is prepared: one line per station with its summary, then
    // the total.
    const QStringList partout = {"poste 1 : %r/p1/origine : " + tout,
                                 "poste 2 : %r/p2/origine : " + tout, "2 copies réussies sur 2."};
    QTest::newRow("a folder onto every line")
        << QStringList{} << "%r/origine" << Preparation([](Banc&) {}) << 0 << partout;
    // As the shell completes a folder's name.
    QTest::newRow("a folder named with a final /")
        << QStringList{} << "%r/origine/" << Preparation([](Banc&) {}) << 0 << partout;
    QTest::newRow("a folder named with a final /.")
        << QStringList{} << "%r/origine/." << Preparation([](Banc&) {}) << 0 << partout;
    QTest::newRow("a file failing, without the detail")
        << QStringList{} << "%r/origine" << bouche << 1
        << QStringList{"poste 1 : %r/p1/origine : " + echec, "poste 2 : %r/p2/origine : " + tout,
                       "1 copie réussie sur 2."};
    // Things that are never copied, named by --detail: the line says so.
    QTest::newRow("things left aside, without the detail")
        << QStringList{} << "%r/origine" << Preparation([](Banc& b) {
               for (const char* l : {"lien1", "lien2"})
                   QVERIFY(QFile::link(b.chemin("origine/") + nom, b.chemin("origine/") + l));
           })
        << 0
        << QStringList{"poste 1 : %r/p1/origine : " + tout +
                           " ; 2 éléments non copiés (liens, tubes, périphériques : voir --detail)",
                       "poste 2 : %r/p2/origine : " + tout +
                           " ; 2 éléments non copiés (liens, tubes, périphériques : voir --detail)",
                       "2 copies réussies sur 2."};
    // With --detail, each failed file gets an indented line of its own after its station's line.
    QTest::newRow("a file failing, with the detail")
        << QStringList{"--detail"} << "%r/origine" << bouche << 1
        << QStringList{"poste 1 : %r/p1/origine : " + echec,
                       "    origine/%n : la destination est un dossier",
                       "poste 2 : %r/p2/origine : " + tout, "1 copie réussie sur 2."};
}

// A folder named on the command line lands, with what it holds, in each station's folder;
// one line a station, and with --detail one more for each file that failed.
void TestLigneDeCommande::dossiers()
{
    QFETCH(QStringList, options);
    QFETCH(QString, dossier);
    QFETCH(Preparation, preparer);
    QFETCH(int, statut);
    QFETCH(QStringList, sortie);
    // Two stations only, so the expected reports of the table have two station lines.
    ecrirevtq(b.travail, {b.chemin("p1/"), b.chemin("p2/")});
    preparer(b);

    const Execution r = executer(QStringList{"--copier"} + options + QStringList{dossier});

    verifierexecution(r);
    QCOMPARE(r.statut, statut);
    QCOMPARE(lignesde(r.sortie), b.remplacer(sortie));
    // Station 2 is checked in full, but station 1 only for the exercises, because the rows using
    // bouche block the lesson there.
    QCOMPARE(lire(b.chemin("p2/origine/") + nom), donnees);
    QCOMPARE(lire(b.chemin("p2/origine/") + autrenom), autres);
    QCOMPARE(lire(b.chemin("p1/origine/") + autrenom), autres);
    // The kept time is checked inside a copied folder too, not only on single files.
    QCOMPARE(QFileInfo(b.chemin("p2/origine/") + nom).lastModified().toSecsSinceEpoch(), date);
}

void TestLigneDeCommande::peudefichiersouverts_data()
{
    // The limit of open files the program starts with, as prlimit gives it: soft:hard.
    QTest::addColumn<QString>("limite");
    QTest::newRow("a desktop session's 1,024, no higher allowed") << "1024:1024";
    QTest::newRow("fewer at start than allowed") << "512:1024";
}

// A folder of a thousand files onto ten lines under a desktop's limit of open files: the
// files waiting for their flush must not take every descriptor the program may open.
void TestLigneDeCommande::peudefichiersouverts()
{
    QFETCH(QString, limite);
    const QString cours = b.chemin("cours");
    QVERIFY(QDir().mkpath(cours));
    // File names run from f0000 to f0999; each holds its number in decimal, so 10 one-byte, 90
    // two-byte and 900 three-byte files make 2,890 bytes, the "2,8 Ko" of the expected lines.
    for (int i = 0; i < 1000; ++i)
        ecrire(cours + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
               QByteArray::number(i));
    QStringList lignes, sortie;
    // Ten stations, each a folder l1 to l10 made under the root; the folder's own path, ending in
    // "/", takes %2 so that "cours" follows directly.
    for (int p = 1; p <= 10; ++p) {
        const QString poste = b.chemin(QStringLiteral("l%1/").arg(p));
        QVERIFY(QDir().mkpath(poste));
        lignes << poste;
        sortie << QStringLiteral("poste %1 : %2cours : copié : 1000 fichiers, 2,8 Ko")
                      .arg(p)
                      .arg(poste);
    }
    sortie << "10 copies réussies sur 10.";
    ecrirevtq(b.travail, lignes);

    // prlimit sets the soft and hard limit of open files and then runs the program; lancer is
    // called directly, so nothing is substituted and every path must already be absolute.
    const Execution r =
        lancer(QStringLiteral("prlimit"),
               {"--nofile=" + limite, "--", programme, "--copier", cours}, b.travail);

    verifierexecution(r);
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(lignesde(r.sortie), sortie);
    QCOMPARE(r.statut, 0);
    // Every station ends with all thousand files, not only the first ones opened before the limit.
    for (const QString& l : lignes)
        QCOMPARE(contenu(l + "cours").size(), 1000);
}

// A soft limit of open files far below the hard one, as some sessions start programs: the
// program takes what it is allowed, so that a deep folder, a few descriptors held at each
// level, still copies.
void TestLigneDeCommande::limiteleveeaudemarrage()
{
    // Forty nested levels, n1 to n40, under "profond", with a single three-byte file at the
    // bottom.
    QString fond = b.chemin("profond");
    for (int i = 1; i <= 40; ++i)
        fond += QStringLiteral("/n%1").arg(i);
    QVERIFY(QDir().mkpath(fond));
    ecrire(fond + "/fond.txt", "bas");
    ecrirevtq(b.travail, {b.chemin("p1/")});

    // A soft limit of 48 under a hard limit of 4,096.
    const Execution r =
        lancer(QStringLiteral("prlimit"),
               {"--nofile=48:4096", "--", programme, "--copier", b.chemin("profond")}, b.travail);

    verifierexecution(r);
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(lignesde(r.sortie),
             b.remplacer({"poste 1 : %r/p1/profond : copié : 1 fichier, 3 octets",
                          "1 copie réussie sur 1."}));
    QCOMPARE(r.statut, 0);
    // Drops the root and its slash from the deep path, giving "profond/n1/…/n40", and looks for
    // the file at that place under p1.
    QCOMPARE(lire(b.chemin("p1/") + fond.mid(b.racine.size() + 1) + "/fond.txt"),
             QByteArray("bas"));
}

void TestLigneDeCommande::refus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Preparation>("preparer");
    // True for the one row that changes a file's owner; refus skips it when the test does not run
    // as root.
    QTest::addColumn<bool>("root");          // needs to give a file away
    QTest::addColumn<QStringList>("erreur"); // in this order on the error output

    const QString source = "%r/origine/%n";
    // No paths file at all, for the refusals that must come before the program reads it, or that
    // are about its absence.
    const Preparation sansvtq = [](Banc&) {};
    const Preparation lignes = [](Banc& b) { ecrirevtq(b.travail, {b.chemin("p1/")}); };
    // Captures the content and the mode by value, so each row's Preparation still holds them once
    // this data function has returned.
    auto compte = [](const QByteArray& contenu, int mode) {
        return Preparation([contenu, mode](Banc& b) {
            ecrirevtq(b.travail, {b.chemin("p1/")});
            ecrirecompte(b.chemin("compte"), contenu, mode);
        });
    };
    // An account file that is valid in itself; the rows refuse it only for its mode or its owner.
    const QByteArray bon = "username = eleve\npassword = " + motdepasse + "\n";
    // Expected after the message in the rows that are usage errors; refus checks that order.
    const QString usage =
        "Utilisation : vitrane --copier [--identification FICHIER_ID] [--detail]\n"
        "                      [--toujours | --comparer] [--format json]\n"
        "                      FICHIER_OU_DOSSIER...\n";

    // A value glued to an option that takes none: said so, not "unknown".
    QTest::newRow("--copier given a value")
        << QStringList{"--copier=" + source} << lignes << false
        << QStringList{"vitrane : --copier ne prend pas de valeur (« --copier=%r/origine/%n ») : "
                       "les fichiers à copier se donnent après lui, séparés par des espaces.",
                       usage};
    QTest::newRow("--detail given a value")
        << QStringList{"--copier", "--detail=oui", source} << lignes << false
        << QStringList{"vitrane : --detail ne prend pas de valeur (« --detail=oui »).", usage};
    QTest::newRow("an unknown option") << QStringList{"--copie", source} << sansvtq << false
                                       << QStringList{"option inconnue « --copie »", usage};
    QTest::newRow("--copier without a file")
        << QStringList{"--copier"} << sansvtq << false
        << QStringList{"--copier demande au moins un fichier ou un dossier à copier", usage};
    QTest::newRow("--copier and --verifier together")
        << QStringList{"--copier", source, "--verifier"} << sansvtq << false
        << QStringList{"--copier, --verifier, --allumer et --ramasser ne vont pas ensemble", usage};
    QTest::newRow("--allumer and --copier together")
        << QStringList{"--allumer", "--copier", source} << sansvtq << false
        << QStringList{"--copier, --verifier, --allumer et --ramasser ne vont pas ensemble", usage};
    QTest::newRow("--allumer given a file")
        << QStringList{"--allumer", source} << sansvtq << false
        << QStringList{"--allumer ne prend pas de fichier", usage};
    QTest::newRow("--attente without --allumer")
        << QStringList{"--verifier", "--attente", "30"} << lignes << false
        << QStringList{"--attente ne va qu'avec --allumer", usage};
    QTest::newRow("--attente not a number of seconds")
        << QStringList{"--allumer", "--attente", "bientot"} << lignes << false
        << QStringList{"--attente demande un nombre de secondes", usage};
    QTest::newRow("--attente of no time")
        << QStringList{"--allumer", "--attente=0"} << lignes << false
        << QStringList{"--attente demande un nombre de secondes", usage};
    QTest::newRow("--format of an unknown kind")
        << QStringList{"--copier", source, "--format", "xml"} << sansvtq << false
        << QStringList{"--format demande « texte » ou « json »", usage};
    QTest::newRow("--format without its kind")
        << QStringList{"--verifier", "--format"} << sansvtq << false
        << QStringList{"--format demande « texte » ou « json »", usage};
    QTest::newRow("--format given twice")
        << QStringList{"--verifier", "--format=json", "--format", "texte"} << sansvtq << false
        << QStringList{"--format est donné deux fois", usage};
    // Only local lines are in the paths file; this refusal is not a usage error, so no usage
    // follows it.
    QTest::newRow("--allumer, no station on the network")
        << QStringList{"--allumer"} << lignes << false
        << QStringList{"Aucun poste du réseau n'est indiqué dans Vitrane.vtq"};
    QTest::newRow("--identification without its file")
        << QStringList{"--verifier", "--identification"} << sansvtq << false
        << QStringList{"--identification demande le nom d'un fichier", usage};
    QTest::newRow("an empty argument, which names no file")
        << QStringList{"--copier", source, ""} << lignes << false
        << QStringList{"un argument est vide : il ne nomme aucun fichier.", usage};
    QTest::newRow("a file without --copier")
        << QStringList{source} << sansvtq << false << QStringList{"--copier est attendu", usage};
    QTest::newRow("--verifier given a file")
        << QStringList{"--verifier", source} << sansvtq << false
        << QStringList{"--verifier ne prend pas de fichier", usage};
    QTest::newRow("--ramasser without a pattern")
        << QStringList{"--ramasser", "--vers", "%r/retour"} << lignes << false
        << QStringList{"--ramasser demande au moins un nom ou un motif à ramasser", usage};
    QTest::newRow("--ramasser, a pattern that leaves the station's folder")
        << QStringList{"--ramasser", "../*.odt"} << lignes << false
        << QStringList{"motif refusé : « ../*.odt » contient « / » ou « \\ »", usage};
    QTest::newRow("--ramasser, the folder above")
        << QStringList{"--ramasser", ".."} << lignes << false
        << QStringList{"motif refusé : « .. » sortirait du dossier du poste", usage};
    QTest::newRow("--vers without --ramasser")
        << QStringList{"--copier", source, "--vers", "%r/retour"} << lignes << false
        << QStringList{"--vers ne va qu'avec --ramasser", usage};
    QTest::newRow("--toujours with --ramasser")
        << QStringList{"--ramasser", "--toujours", "cr.odt"} << lignes << false
        << QStringList{"--toujours ne va qu'avec --copier", usage};
    // A usage error is still reported as one when a valid paths file is there.
    QTest::newRow("bad usage, the paths file there")
        << QStringList{"--copier", "--inconnue", source} << lignes << false
        << QStringList{"option inconnue « --inconnue »", usage};

    // The message names the folder where the file was looked for, travail here.
    QTest::newRow("no Vitrane.vtq, --copier")
        << QStringList{"--copier", source} << sansvtq << false
        << QStringList{
               "Le fichier des chemins « Vitrane.vtq » est introuvable dans « %r/travail »."};
    QTest::newRow("no Vitrane.vtq, --verifier")
        << QStringList{"--verifier"} << sansvtq << false
        << QStringList{
               "Le fichier des chemins « Vitrane.vtq » est introuvable dans « %r/travail »."};
    // Three fragments in order: what could not be read, the full path in brackets, and why.
    QTest::newRow("Vitrane.vtq is a folder")
        << QStringList{"--copier", source}
        << Preparation([](Banc& b) { QVERIFY(QDir().mkpath(b.travail + "/Vitrane.vtq")); }) << false
        << QStringList{"Impossible de lire les chemins dans le fichier «\u00a0Vitrane.vtq\u00a0»",
                       "(%r/travail/Vitrane.vtq).", "(c'est un dossier)"};
    // A pipe in place of the paths file; opening it to read could wait forever for a writer, so
    // the run must end with a refusal instead.
    QTest::newRow("Vitrane.vtq is a pipe, which must not hold the program")
        << QStringList{"--verifier"} << Preparation([](Banc& b) {
               QCOMPARE(::mkfifo(QFile::encodeName(b.travail + "/Vitrane.vtq").constData(), 0600),
                        0);
           })
        << false
        << QStringList{"Impossible de lire les chemins dans le fichier «\u00a0Vitrane.vtq\u00a0»",
                       "(c'est un tube)"};
    QTest::newRow("no filled line")
        << QStringList{"--copier", source} << Preparation([](Banc& b) {
               ecrirevtq(b.travail, {"", "    "});
           })
        << false
        << QStringList{"Aucun dossier de destination n'est indiqué dans Vitrane.vtq : rien n'a été "
                       "copié."};

    QTest::newRow("no filled line, --verifier")
        << QStringList{"--verifier"} << Preparation([](Banc& b) { ecrirevtq(b.travail, {}); })
        << false
        << QStringList{"Aucun dossier de destination n'est indiqué dans Vitrane.vtq : rien n'a été "
                       "vérifié."};
    // A pipe named as a source is refused before any copy, so the good source given before it is
    // not copied either, as the empty stations show.
    QTest::newRow("a source that is a pipe")
        << QStringList{"--copier", source, "%r/origine/tube"} << Preparation([](Banc& b) {
               ecrirevtq(b.travail, {b.chemin("p1/")});
               QCOMPARE(::mkfifo(QFile::encodeName(b.chemin("origine/tube")).constData(), 0600), 0);
           })
        << false
        << QStringList{"Le fichier à copier est un tube, pas un fichier ordinaire :\n"
                       "%r/origine/tube\n"};
    // The missing source is named once resolved against travail, and the good source before it
    // stays uncopied.
    QTest::newRow("a missing source after a good one")
        << QStringList{"--copier", source, "absent.txt"} << lignes << false
        << QStringList{"Le fichier à copier est introuvable :\n%r/travail/absent.txt\n"};
    // Two different files of one base name from two folders: on a station the second would
    // overwrite the first, so the whole run is refused.
    QTest::newRow("two sources of one name, of which each station would keep one")
        << QStringList{"--copier", source, "%r/autre/%n"} << Preparation([](Banc& b) {
               ecrirevtq(b.travail, {b.chemin("p1/")});
               QVERIFY(QDir().mkpath(b.chemin("autre")));
               ecrire(b.chemin("autre/") + nom, "another lesson of the same name");
           })
        << false
        << QStringList{"Plusieurs fichiers à copier s'appellent « %n » : sur chaque poste, le "
                       "dernier remplacerait les autres."};
    // With a network line among the lines, two names that differ only by case are refused too,
    // because the share may not tell them apart.
    QTest::newRow("two names that differ by case only, a network line among the lines")
        << QStringList{"--copier", "%r/origine/Casse.txt", "%r/autre/casse.txt"}
        << Preparation([](Banc& b) {
               ecrirevtq(b.travail, {b.chemin("p1/"), "\\\\poste1\\c\\"});
               QVERIFY(QDir().mkpath(b.chemin("autre")));
               ecrire(b.chemin("origine/Casse.txt"), "majuscule");
               ecrire(b.chemin("autre/casse.txt"), "minuscule");
           })
        << false
        << QStringList{"« Casse.txt » et « casse.txt » ne diffèrent que par des majuscules ou "
                       "des minuscules : un poste qui ne les distingue pas (un partage réseau) "
                       "n'en garderait qu'un. Rien n'a été copié. Donnez-les un par un ou "
                       "renommez-l'un d'eux.\n"};
    // One file reached by two paths, absolute and relative, is still two sources of one name.
    QTest::newRow("one source given twice")
        << QStringList{"--copier", source, "../origine/%n"} << lignes << false
        << QStringList{"Plusieurs fichiers à copier s'appellent « %n »"};
    // The name on disk holds a real escape character; the message draws it as "■", so nothing is
    // passed to the terminal.
    QTest::newRow("a source whose name holds an escape sequence")
        << QStringList{"--copier", "%r/origine/le\x1b[31mcon.txt"} << Preparation([](Banc& b) {
               ecrirevtq(b.travail, {b.chemin("p1/")});
               ecrire(b.chemin("origine/le\x1b[31mcon.txt"), "lesson");
           })
        << false
        << QStringList{"Le nom du fichier à copier contient un caractère de contrôle",
                       "%r/origine/le■[31mcon.txt"};
    // A folder and a file of one name clash like two files would.
    QTest::newRow("a folder and a file of one name")
        << QStringList{"--copier", "%r/origine", "%r/autre/origine"} << Preparation([](Banc& b) {
               ecrirevtq(b.travail, {b.chemin("p1/")});
               QVERIFY(QDir().mkpath(b.chemin("autre")));
               ecrire(b.chemin("autre/origine"), "homonyme");
           })
        << false << QStringList{"Plusieurs fichiers à copier s'appellent « origine »"};
    QTest::newRow("--detail with --verifier")
        << QStringList{"--verifier", "--detail"} << lignes << false
        << QStringList{"--detail ne va qu'avec --copier", usage};
    // Nothing is copied: one option sends everything, the other reads back to send less.
    QTest::newRow("--comparer with --toujours")
        << QStringList{"--copier", "--comparer", "--toujours", source} << lignes << false
        << QStringList{"--toujours et --comparer ne vont pas ensemble : --toujours envoie tout, "
                       "--comparer n'envoie que ce qui diffère.",
                       usage};
    QTest::newRow("--comparer with --verifier")
        << QStringList{"--verifier", "--comparer"} << lignes << false
        << QStringList{"--comparer ne va qu'avec --copier", usage};
    QTest::newRow("--comparer given a value")
        << QStringList{"--copier", "--comparer=oui", source} << lignes << false
        << QStringList{"vitrane : --comparer ne prend pas de valeur (« --comparer=oui »).", usage};

    // Mode 0644 lets others read the account file, so it is refused, and the message gives the
    // chmod that would fix it.
    QTest::newRow("an account file others may read")
        << QStringList{"--copier", "--identification", "%r/compte", source} << compte(bon, 0644)
        << false
        << QStringList{"Le fichier d'identification « %r/compte » est ouvert à d'autres que son "
                       "propriétaire (mode 0644) : il est refusé.",
                       "chmod 600 %r/compte"};
    QTest::newRow("an account file the group may write")
        << QStringList{"--verifier", "--identification=%r/compte"} << compte(bon, 0620) << false
        << QStringList{"(mode 0620) : il est refusé."};
    // Changes the owner to an id other than the test's own; this needs root, which the row's root
    // column marks.
    QTest::newRow("an account file of another user")
        << QStringList{"--copier", "--identification", "%r/compte", source}
        << Preparation([bon](Banc& b) {
               ecrirevtq(b.travail, {b.chemin("p1/")});
               ecrirecompte(b.chemin("compte"), bon, 0600);
               QCOMPARE(::chown(QFile::encodeName(b.chemin("compte")).constData(), 65534, 65534),
                        0);
           })
        << true << QStringList{"appartient à un autre utilisateur : il est refusé."};
    QTest::newRow("an account file with a misspelt word")
        << QStringList{"--verifier", "--identification", "%r/compte"}
        << compte("username = eleve\npasword = " + motdepasse + "\n", 0600) << false
        << QStringList{"ne se lit pas, ligne 2 : « username », « password » ou « domain »"};
    QTest::newRow("an account file without a password")
        << QStringList{"--verifier", "--identification", "%r/compte"}
        << compte("# no password\nusername = eleve\n", 0600) << false
        << QStringList{"ne donne pas de mot de passe (« password = ... »)."};
    // The password comes both after "%" in the user name and on its own line; the double source is
    // refused rather than one of them chosen.
    QTest::newRow("an account file giving the password twice")
        << QStringList{"--verifier", "--identification", "%r/compte"}
        << compte("username = eleve%" + motdepasse + "\npassword = " + motdepasse + "\n", 0600)
        << false
        << QStringList{"donne deux fois le mot de passe : après « % » dans « username », et dans "
                       "« password »."};
    QTest::newRow("a missing account file")
        << QStringList{"--copier", "--identification", "%r/absent", source} << lignes << false
        << QStringList{"Le fichier d'identification « %r/absent » ne peut pas être lu : Chemin "
                       "d'accès introuvable."};
}

void TestLigneDeCommande::refus()
{
    QFETCH(QStringList, arguments);
    QFETCH(Preparation, preparer);
    QFETCH(bool, root);
    QFETCH(QStringList, erreur);
    // Skipped before anything is prepared, so the row leaves nothing behind.
    if (root && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    // A QVERIFY failing inside the lambda returns only from the lambda; the check below stops the
    // row before the program runs on a half-made case.
    preparer(b);
    if (QTest::currentTestFailed())
        return;
    // A snapshot of the working folder, compared after the run so that any file the program made
    // shows up.
    const QStringList avant = contenu(b.travail);
    // Read only if it is a file: a pipe would hold the test.
    const bool fichier = QFileInfo(b.travail + "/Vitrane.vtq").isFile();
    const QByteArray vtq = fichier ? lire(b.travail + "/Vitrane.vtq") : QByteArray();

    const Execution r = executer(arguments);

    verifierexecution(r);
    // Every refusal ends with status 2 and says nothing on the standard output.
    QCOMPARE(r.statut, 2);
    QCOMPARE(r.sortie, QByteArray());
    const QString dit = QString::fromUtf8(r.erreur);
    // Each fragment is looked for from the end of the previous match, so the fragments must come
    // in the table's order, with any text allowed between them.
    qsizetype depuis = 0;
    for (const QString& e : b.remplacer(erreur)) {
        const qsizetype ici = dit.indexOf(e, depuis);
        QVERIFY2(ici >= 0, qPrintable(dit));
        depuis = ici + e.size();
    }
    // Nothing was created nor copied, and the paths file is as it was.
    QCOMPARE(contenu(b.travail), avant);
    // The paths file keeps its kind too: a folder stays a folder, and a pipe is never replaced by
    // a regular file.
    QCOMPARE(QFileInfo(b.travail + "/Vitrane.vtq").isFile(), fichier);
    if (fichier)
        QCOMPARE(lire(b.travail + "/Vitrane.vtq"), vtq);
    // No station received anything, not even from the sources given before the one that was
    // refused.
    for (const QString& p : b.postes)
        QCOMPARE(contenu(b.chemin(p)), QStringList());
}

void TestLigneDeCommande::compteaccepte_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<int>("mode");
    QTest::newRow("spaced, with a domain")
        << "username = eleve\npassword = " + motdepasse + "\ndomain = ECOLE\n"
        << 0600;
    // Leading spaces, a comment, a blank line, CRLF line ends, no spaces around "=", and a
    // read-only mode are all accepted.
    QTest::newRow("without spaces, comments and blank lines, read-only")
        << "# the keeper's account\n\n  username=eleve\r\npassword=" + motdepasse + "\r\n"
        << 0400;
    // The password comes before the user name, is empty, and has no final end of line.
    QTest::newRow("an empty password, no final end of line")
        << QByteArray("password =\nusername = eleve") << 0600;
    // The password is taken from after the "%" in the user name, and no password line is needed
    // then.
    QTest::newRow("the password after a % in the user name, as smbclient takes it")
        << "username = eleve%" + motdepasse + "\ndomain = ECOLE\n"
        << 0600;
}

void TestLigneDeCommande::compteaccepte()
{
    // An account that is not needed does no harm: the local copy goes on.
    QFETCH(QByteArray, contenu);
    QFETCH(int, mode);
    ecrirevtq(b.travail, {b.chemin("p1/")});
    ecrirecompte(b.chemin("compte"), contenu, mode);
    // --identification is given before --copier here, so options are accepted in either order.
    const Execution r = executer({"--identification", "%r/compte", "--copier", "%r/origine/%n"});
    verifierexecution(r);
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(r.statut, 0);
    QCOMPARE(lignesde(r.sortie),
             b.remplacer(QStringList{"poste 1 : %r/p1/%n : copié", "1 copie réussie sur 1."}));
    QCOMPARE(lire(b.chemin("p1/") + nom), donnees);
}

void TestLigneDeCommande::verifier_data()
{
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QStringList>("sortie");

    // The words shown for a line whose folder is ready to take a file.
    const QString pret = "prêt : le dossier existe et prend un nouveau fichier";
    // Any line that is not ready turns the status to 1; the blank third line gives the last line
    // station number 4.
    QTest::newRow("a good folder, a missing one, a line without its separator")
        << QStringList{"%r/p1/", "%r/absent/", "", "%r/p2/garvel"} << 1
        << QStringList{"poste 1 : %r/p1/ : " + pret, "poste 2 : %r/absent/ : dossier introuvable",
                       "poste 4 : %r/p2/garvel : la ligne ne finit pas par « / » : le fichier sera "
                       "écrit dans « %r/p2/ » sous le nom « garvel » suivi du nom du fichier"};
    // A warning about the missing final separator leaves the line usable, so the status stays 0.
    QTest::newRow("only ready lines, a warning among them")
        << QStringList{"%r/p1/", "%r/p2/garvel", "%r/p3/"} << 0
        << QStringList{"poste 1 : %r/p1/ : " + pret,
                       "poste 2 : %r/p2/garvel : la ligne ne finit pas par « / » : le fichier sera "
                       "écrit dans « %r/p2/ » sous le nom « garvel » suivi du nom du fichier",
                       "poste 3 : %r/p3/ : " + pret};
    // A relative path and a Windows drive are both reported by --verifier, with the same words
    // copier gives them.
    QTest::newRow("lines this system cannot use")
        << QStringList{"p1/", "c:\\educatif\\", "%r/p1/"} << 1
        << QStringList{"poste 1 : p1/ : chemin incomplet (il doit commencer par « / » ou par « "
                       "\\\\station\\ »)",
                       "poste 2 : c:\\educatif\\ : chemin non disponible sur ce système (lecteur "
                       "« c: » de Windows)",
                       "poste 3 : %r/p1/ : " + pret};
    // Drawn by the signs the windows use, one for each character, and named where it may
    // be why the folder is not found.
    QTest::newRow("invisible characters, drawn by their signs")
        << QStringList{"%r/p1/\x1b[2J/", "%r/p1\u00a0/", "%r/p\u00ad2/", "%r/p2/"} << 1
        << QStringList{"poste 1 : %r/p1/■[2J/ : chemin refusé (il contient un caractère de "
                       "contrôle 1B, montré « ■ »)",
                       "poste 2 : %r/p1□/ : dossier introuvable ; la ligne contient un caractère "
                       "invisible, montré « □ » (espace insécable) : vérifiez qu'il est voulu",
                       "poste 3 : %r/p◊2/ : dossier introuvable ; la ligne contient un caractère "
                       "invisible, montré « ◊ » (césure conditionnelle) : vérifiez qu'il est voulu",
                       "poste 4 : %r/p2/ : " + pret};
}

void TestLigneDeCommande::verifier()
{
    QFETCH(QStringList, lignes);
    QFETCH(int, statut);
    QFETCH(QStringList, sortie);
    ecrirevtq(b.travail, b.remplacer(lignes));

    // No file is named: --verifier takes none.
    const Execution r = executer({"--verifier"});

    verifierexecution(r);
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(lignesde(r.sortie), b.remplacer(sortie));
    QCOMPARE(r.statut, statut);
    // Checked without leaving anything behind.
    for (const QString& p : b.postes)
        QCOMPARE(contenu(b.chemin(p)), QStringList());
    // Only the paths file is in travail afterwards.
    QCOMPARE(contenu(b.travail), QStringList{"Vitrane.vtq"});
}

void TestLigneDeCommande::aide_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sortie"); // in this order on the standard output
    // When true, the standard output must be exactly the fragments joined, with nothing before or
    // after them.
    QTest::addColumn<bool>("entiere");       // and nothing else
    // Folders are taken too, and the usage says so.
    const QString copier = "vitrane --copier [--identification FICHIER_ID] [--detail]\n"
                           "          FICHIER_OU_DOSSIER...\n"
                           "                           copie chaque fichier ou dossier";
    const QStringList aide = {"Utilisation :", copier,
                              "vitrane --verifier [--identification FICHIER_ID]",
                              "Statut de sortie"};
    QTest::newRow("--aide") << QStringList{"--aide"} << aide << false;
    QTest::newRow("--help") << QStringList{"--help"} << aide << false;
    // --aide given with a mode still prints the help, and nothing is copied.
    QTest::newRow("--aide wins over a mode") << QStringList{"--copier", "--aide"} << aide << false;
    // The expected version string is joined at compile time from the build's macro.
    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringList{"vitrane " VITRANE_VERSION_ATTENDUE "\n"} << true;
}

void TestLigneDeCommande::aide()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sortie);
    QFETCH(bool, entiere);
    const Execution r = executer(arguments);
    verifierexecution(r);
    QCOMPARE(r.statut, 0);
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    const QString dit = QString::fromUtf8(r.sortie);
    qsizetype depuis = 0;
    for (const QString& s : sortie) {
        const qsizetype ici = dit.indexOf(s, depuis);
        QVERIFY2(ici >= 0, qPrintable(dit));
        depuis = ici + s.size();
    }
    // Only --version sets this, so its whole output must be the one line.
    if (entiere)
        QCOMPARE(dit, sortie.join(QString()));
    // No paths file was written, and the help leaves nothing in travail.
    QVERIFY(contenu(b.travail).isEmpty());
}

void TestLigneDeCommande::sansecran_data()
{
    // An empty value leaves DISPLAY out of the environment.
    QTest::addColumn<QString>("display"); // DISPLAY, none when empty
    QTest::addColumn<QString>("pourquoi");
    QTest::newRow("no display at all, as over SSH")
        << QString() << QStringLiteral("vitrane : aucun écran (DISPLAY est vide) : ");
    // A display that nothing answers on here, so the window cannot connect.
    QTest::newRow("a display that does not answer")
        << QStringLiteral(":987") << QStringLiteral("vitrane : l'écran ne répond pas : ");
}

void TestLigneDeCommande::sansecran()
{
    // Without a display the window cannot open: the program says so in French, names the
    // command line, and ends with a status, not by an abort.
    QFETCH(QString, display);
    QFETCH(QString, pourquoi);
    // The base environment comes from the support code; DISPLAY is added only when the row gives
    // one.
    QProcessEnvironment env = environnementsansecran();
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    // No argument at all, which asks for the window.
    const Execution r = lancer(programme, {}, b.travail, {}, 120000, env);
    QVERIFY(r.fini);
    // A program that aborted would end by a signal; status 2 shows it ended by itself.
    QCOMPARE(r.statut, 2);
    QCOMPARE(r.sortie, QByteArray());
    const QString dit = QString::fromUtf8(r.erreur);
    QVERIFY2(dit.contains(pourquoi + "la fenêtre ne peut pas s'ouvrir.\n"), qPrintable(dit));
    // The message offers the command line as the way to go on.
    QVERIFY2(dit.contains("\n  vitrane --copier FICHIER..."), qPrintable(dit));
    QVERIFY2(dit.contains("\n  vitrane --aide "), qPrintable(dit));
    QVERIFY(contenu(b.travail).isEmpty());
}

void TestLigneDeCommande::interruption_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestLigneDeCommande::interruption()
{
    QFETCH(int, signal);
    // Large enough that the first copy is still writing when the signal comes; the second
    // line's copy has not started then.
    const QByteArray gros = aleatoire(qint64(300) << 20);
    ecrire(b.chemin("origine/gros.bin"), gros);
    const QByteArray ancien = "the old copy, which must survive";
    // Each station already holds an old copy under the same name; after the interruption, that old
    // copy must be untouched.
    for (const char* p : {"p1", "p2"})
        ecrire(b.chemin(p) + "/gros.bin", ancien);
    ecrirevtq(b.travail, {b.chemin("p1/"), b.chemin("p2/")});

    // Set inside the callback and read after the run; captured by reference, so it is only used
    // once lancer has returned.
    bool vu = false;
    const Execution r = executer({"--copier", "%r/origine/gros.bin"}, [&](qint64 pid) {
        // Once the copy's temporary file is there, the copy is under way.
        QElapsedTimer t;
        t.start();
        // Polls p1 for up to 60,000 ms for a name starting ".vitrane-" and ending ".tmp", sleeping
        // 500 µs between listings.
        while (!vu && t.elapsed() < 60000) {
            for (const QString& n : contenu(b.chemin("p1")))
                vu = vu || (n.startsWith(".vitrane-") && n.endsWith(".tmp"));
            if (!vu)
                QThread::usleep(500);
        }
        ::kill(static_cast<pid_t>(pid), signal);
    });

    QVERIFY2(vu, "no copy ever started");
    verifierexecution(r);
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    // Status 1, as for failed copies: station 2, not yet started, is reported as cancelled too,
    // and the total counts both stations.
    QCOMPARE(r.statut, 1);
    QCOMPARE(lignesde(r.sortie),
             b.remplacer(QStringList{"poste 1 : %r/p1/gros.bin : non copié (copie annulée)",
                                     "poste 2 : %r/p2/gros.bin : non copié (copie annulée)",
                                     "Aucune copie n'a réussi (2 tentées)."}));
    for (const char* p : {"p1", "p2"}) {
        // The old copy is kept and the temporary file is removed: only the old file is left.
        QCOMPARE(lire(b.chemin(p) + "/gros.bin"), ancien);
        QCOMPARE(contenu(b.chemin(p)), QStringList{"gros.bin"});
    }
}

void TestLigneDeCommande::avancement_data()
{
    QTest::addColumn<bool>("terminal"); // the output goes to a terminal, or to a pipe
    QTest::newRow("on a terminal, the progress line") << true;
    QTest::newRow("into a pipe, the results only") << false;
}

void TestLigneDeCommande::avancement()
{
    // Long enough for the line to be drawn a few times: on a terminal, one line rewritten
    // in place and cleared before the results; anywhere else, nothing of it.
    QFETCH(bool, terminal);
    // 150 MiB a copy, over three stations, gives the "450,0 Mo" in the pattern below.
    const QByteArray gros = aleatoire(qint64(150) << 20);
    ecrire(b.chemin("origine/gros.bin"), gros);
    ecrirevtq(b.travail, {b.chemin("p1/"), b.chemin("p2/"), b.chemin("p3/")});
    const QStringList arguments = {QStringLiteral("--copier"), b.chemin("origine/gros.bin")};
    const QStringList resultats = b.remplacer(
        QStringList{"poste 1 : %r/p1/gros.bin : copié", "poste 2 : %r/p2/gros.bin : copié",
                    "poste 3 : %r/p3/gros.bin : copié", "3 copies réussies sur 3."});

    if (terminal) {
        // The run is given a terminal for its output, which is what makes the progress line
        // appear.
        const Execution t = surterminal({}, arguments, b.travail);
        const QString vu = QString::fromUtf8(t.sortie);
        QVERIFY(t.fini);
        QVERIFY2(t.statut == 0, qPrintable(vu + t.erreur));
        // None and one copy agree in the singular.
        QVERIFY2(vu.contains(QRegularExpression("\\rCopie : ([01] copie terminée|[23] copies "
                                                "terminées) sur 3 — [0-9,]+ \\S+ sur 450,0 Mo")),
                 qPrintable(vu));
        // Rejects the plural with 0 or 1, which the pattern above would not catch on its own.
        QVERIFY2(!vu.contains(QRegularExpression("[01] copies terminées")), qPrintable(vu));
        // The results start on a cleared line, which nothing follows on the terminal but them.
        const qsizetype debut = vu.indexOf(resultats.first());
        // The character just before the first result is a "\r", so the results start at the
        // beginning of the line the progress used.
        QVERIFY2(debut > 0 && vu.mid(debut - 1, 1) == "\r", qPrintable(vu));
        QVERIFY(vu.left(debut).trimmed().startsWith("Copie : "));
        // The terminal turns each "\n" into "\r\n", so the results appear that way here and must
        // end the output.
        QCOMPARE(vu.mid(debut), resultats.join("\r\n") + "\r\n");
    } else {
        const Execution r = executer(arguments);
        verifierexecution(r);
        QCOMPARE(r.statut, 0);
        QCOMPARE(lignesde(r.sortie), resultats);
    }
    // Both ways of running, every station gets the full 150 MiB copy.
    for (const char* p : {"p1/", "p2/", "p3/"})
        QCOMPARE(lire(b.chemin(p) + "gros.bin"), gros);
}

void TestLigneDeCommande::comptererenduperdu_data()
{
    QTest::addColumn<QString>("redirection"); // of the standard output
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("statut");
    const QStringList copier = {"--copier", "%r/origine/%n"};
    // Every write to /dev/full fails, so the report cannot be written.
    QTest::newRow("a full disk, the copy made") << ">/dev/full" << copier << 1;
    // The standard output is closed before the program starts.
    QTest::newRow("a closed output, the copy made") << ">&-" << copier << 1;
    QTest::newRow("a full disk, --verifier") << ">/dev/full" << QStringList{"--verifier"} << 1;
    // A refusal keeps its own status.
    QTest::newRow("a full disk, an unknown option") << ">/dev/full" << QStringList{"--copie"} << 2;
}

// A script that only reads the status must not take a lost report for a success.
void TestLigneDeCommande::comptererenduperdu()
{
    QFETCH(QString, redirection);
    QFETCH(QStringList, arguments);
    QFETCH(int, statut);
    ecrirevtq(b.travail, {b.chemin("p1/")});

    // The shell applies the redirection and then execs the program itself, with $0 as the program
    // and "$@" as its arguments, so the status seen is the program's own.
    const Execution r = lancer("/bin/sh",
                               QStringList{"-c", "exec \"$0\" \"$@\" " + redirection, programme} +
                                   b.remplacer(arguments),
                               b.travail);

    // Only the end of the run is checked; verifierexecution does not apply, since the standard
    // output never reached the test.
    QVERIFY2(r.fini, "the program did not end");
    QCOMPARE(r.statut, statut);
    if (statut == 1)
        QVERIFY2(r.erreur.contains("le compte rendu n'a pas pu être écrit en entier"),
                 r.erreur.constData());
    // What was asked was done all the same.
    QCOMPARE(contenu(b.chemin("p1")),
             arguments.first() == "--copier" ? QStringList{nom} : QStringList{});
}

void TestLigneDeCommande::nomillisible()
{
    // A name written in another encoding than UTF-8 is said to be so, not "introuvable".
    ecrirevtq(b.travail, {b.chemin("p1/")});
    // The path is built from raw bytes, so the file name on disk is not a valid UTF-8 name.
    const QByteArray brut = QFile::encodeName(b.chemin("origine/")) + "le\xe7on.txt";
    // O_EXCL makes the call fail if the file is already there, so the file is surely the one made
    // here.
    const int fd = ::open(brut.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    QProcess p;
    p.setWorkingDirectory(b.travail);
    // The shell builds the argument from "$1" and the bytes printf gives, so the name reaches the
    // program without Qt encoding it.
    p.start("sh", {"-c", "exec \"$0\" --copier \"$1\"$(printf 'le\\347on.txt')", programme,
                   b.chemin("origine/")});
    QVERIFY(p.waitForFinished(60000));
    // The undecodable name is a refusal, with status 2, and nothing is copied.
    QCOMPARE(p.exitCode(), 2);
    const QString dit = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(dit.contains("n'est pas écrit en UTF-8"), qPrintable(dit));
    QCOMPARE(contenu(b.chemin("p1")), QStringList());
}

void TestLigneDeCommande::dossiercourantillisible()
{
    // Run from a folder whose name is not UTF-8: its Vitrane.vtq is there, and used.
    ecrirevtq(b.travail, {b.chemin("p1/")});
    // The new name holds a raw byte; once renamed, b.travail no longer exists under that path.
    const QByteArray salle = QFile::encodeName(b.racine) + "/salle-\xe9";
    QCOMPARE(::rename(QFile::encodeName(b.travail).constData(), salle.constData()), 0);
    // Qt cannot pass that name as a working folder, so the run starts in the root and the shell
    // moves into the folder before it starts the program.
    const Execution r =
        lancer("sh",
               {"-c", "cd \"$(printf 'salle-\\351')\" && exec \"$0\" --copier \"$1\"", programme,
                b.chemin("origine/") + nom},
               b.racine);
    verifierexecution(r);
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(lignesde(r.sortie),
             b.remplacer(QStringList{"poste 1 : %r/p1/%n : copié", "1 copie réussie sur 1."}));
    QCOMPARE(r.statut, 0);
    QCOMPARE(lire(b.chemin("p1/") + nom), donnees);
    // Qt cannot name that folder: it is emptied and removed by its bytes.
    QCOMPARE(::unlink((salle + "/Vitrane.vtq").constData()), 0);
    QCOMPARE(::rmdir(salle.constData()), 0);
}

void TestLigneDeCommande::codage_data()
{
    // The arguments env is given before the locale path and the program; "-u LC_ALL" removes that
    // variable so that LANG decides.
    QTest::addColumn<QStringList>("environnement"); // for env(1)
    QTest::addColumn<bool>("latin1");               // what the terminal reads
    QTest::newRow("LC_ALL, Latin-1") << QStringList{"LC_ALL=fr_FR.ISO-8859-1"} << true;
    QTest::newRow("LANG, Latin-1") << QStringList{"-u", "LC_ALL", "LANG=fr_FR.ISO-8859-1"} << true;
    QTest::newRow("LC_ALL, Latin-9") << QStringList{"LC_ALL=fr_FR.ISO-8859-15"} << true;
    QTest::newRow("UTF-8") << QStringList{"LC_ALL=C.UTF-8"} << false;
    // No locale at all (cron): UTF-8, as before, for the logs that read it.
    QTest::newRow("the C locale") << QStringList{"LC_ALL=C"} << false;
}

// Under a Latin-1 locale, each accent is one byte the terminal shows, not two; what
// Latin-1 has no place for comes out as "?", never as the bytes of another encoding.
void TestLigneDeCommande::codage()
{
    QFETCH(QStringList, environnement);
    QFETCH(bool, latin1);
    // The path of the Latin locales, passed as LOCPATH, so the program can find them even when the
    // system does not have them.
    const QString locales = localeslatines();
    QVERIFY(!locales.isEmpty());
    // The second line holds an escape character, so the output has a "■" that Latin-1 has no place
    // for.
    ecrirevtq(b.travail, {b.chemin("p1/"), b.chemin("p2/\x1b/")});

    const Execution r = lancer("env",
                               environnement + QStringList{"LOCPATH=" + locales, programme,
                                                           "--copier", b.chemin("origine/") + nom},
                               b.travail);

    verifierexecution(r);
    QCOMPARE(r.statut, 1);
    // The empty last element makes the joined text end with a "\n", as the program's output does.
    const QString dit =
        b.remplacer(QStringList{"poste 1 : %r/p1/%n : copié",
                                "poste 2 : %r/p2/■/%n : chemin refusé (il contient un "
                                "caractère de contrôle 1B, montré « ■ »)",
                                "1 copie réussie sur 2.", ""})
            .join('\n');
    // Under a Latin locale every accent must come out as its single Latin-1 byte and "■" as "?";
    // otherwise the output must be UTF-8.
    QCOMPARE(r.sortie, latin1 ? QString(dit).replace("■", "?").toLatin1() : dit.toUtf8());
    QCOMPARE(r.erreur, QByteArray());
}

void TestLigneDeCommande::lecteurparti()
{
    // The reader of the report is gone before the first line: the status says the report
    // was lost (1); no signal ends the program.
    ecrirevtq(b.travail, {b.chemin("p1/")});
    int tube[2];
    // The read end is closed at once, so any write to the pipe fails, because nobody reads it.
    QCOMPARE(::pipe(tube), 0);
    ::close(tube[0]);
    const QByteArray p = QFile::encodeName(programme);
    const QByteArray source = QFile::encodeName(b.chemin("origine/") + nom);
    const QByteArray dossier = QFile::encodeName(b.travail);
    const pid_t pid = ::fork();
    // In the child, the pipe's write end becomes the standard output and the child moves into
    // travail; if chdir or exec fails it exits with 127, which fails the status check below.
    if (pid == 0) {
        ::dup2(tube[1], STDOUT_FILENO);
        if (::chdir(dossier.constData()) == 0)
            ::execl(p.constData(), p.constData(), "--copier", source.constData(), nullptr);
        ::_exit(127);
    }
    ::close(tube[1]);
    int statut = 0;
    QCOMPARE(::waitpid(pid, &statut, 0), pid);
    // Without this check, a program killed by the failed write would pass as a program that ended.
    QVERIFY2(WIFEXITED(statut), "ended by a signal");
    QCOMPARE(WEXITSTATUS(statut), 1);
    // The copy is made before the report is written, so it exists even though no line reached a
    // reader.
    QCOMPARE(lire(b.chemin("p1/") + nom), donnees); // the copy itself was made
}

// Every cause a script can be given is in the manual's list for scripts: a key the
// program gives and the manual lacks is one a script's author cannot look up.
void TestLigneDeCommande::manuel()
{
    // The manual page's path comes from the build.
    QFile f(QStringLiteral(VITRANE_MANUEL));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    // The key list is looked for only within this section of the manual, not elsewhere in it.
    const qsizetype debut = page.indexOf(QStringLiteral(".SH \"SORTIE POUR UN SCRIPT\""));
    QVERIFY(debut >= 0);
    const QString section = page.mid(debut, page.indexOf(QStringLiteral("\n.SH "), debut) - debut);
    // Goes through every Cause value from Annulee to Systeme by number, so every value between
    // those two must be a real cause.
    for (int c = int(Cause::Annulee); c <= int(Cause::Systeme); ++c) {
        const QString cle = QString::fromLatin1(Erreur::de(Cause(c)).cle());
        QVERIFY2(!cle.isEmpty(), qPrintable(QString::number(c)));
        // Each key must sit alone on a ".BR" line ending in " ," or " .", with its hyphens written
        // "\-" as in the manual's source, and the result escaped for the pattern.
        const QRegularExpression ligne(
            QStringLiteral("^\\.BR %1 [,.]$")
                .arg(QRegularExpression::escape(QString(cle).replace("-", "\\-"))),
            QRegularExpression::MultilineOption);
        QVERIFY2(section.contains(ligne), qPrintable(cle));
    }
}

// Runs the tests without a GUI application object, so the tests themselves need no display.
QTEST_GUILESS_MAIN(TestLigneDeCommande)
#include "tst_lignedecommande.moc"
