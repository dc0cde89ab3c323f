// The copy engine on real folders: one file onto one line, what stays on the disk
// whatever happens, and the running of many copies at once.
#include "copy/copiefichier.h"
#include "copy/copietous.h"
#include "copy/invisibles.h"
#include "copy/transport.h"
#include "support/fichiers.h"
#include "support/montages.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A file name with spaces, shared by the source and the arrival; the expected listings of most
// rows are built from it.
const QString nom = QStringLiteral("notes de classe.txt");

// One case of a copy onto one line: the folders, the source, the line typed.
struct Banc {
    // Temporary root that every path of a case is built under, through chemin.
    QString racine;
    QString poste;  // the station's folder, with its final separator
    QString source; // the file chosen
    // The source's bytes; on success the arrival must equal them.
    QByteArray donnees;
    QString ligne;     // what the line holds; the station's folder unless a case says otherwise
    QString arrivee;   // where the copy lands, or the file that must stay as it was
    QByteArray ancien; // a file already at `arrivee`, which a failure must keep
    // Checked byte for byte by cas after the copy; a path whose expected value is empty must read
    // back as no bytes.
    QMap<QString, QByteArray> intacts; // other files that must not change
    // Closed by cleanup, so a lock held through one of them lasts the whole copy.
    std::vector<int> ouverts;          // descriptors held open for the case

    // Joins with "/", so a relative name never begins with a separator.
    QString chemin(const QString& relatif) const { return racine + "/" + relatif; }
    // Writes a file and records it as one that must stay, so cas checks it unchanged whatever the
    // row's result.
    void deposer(const QString& chemin, const QByteArray& octets)
    {
        ecrire(chemin, octets);
        intacts.insert(chemin, octets);
    }
};
using Preparation = std::function<void(Banc&)>;
// Changes the source while it is copied.
using Changement = std::function<void(const QString& source)>;

// Plans one task for each line and source, runs them all to the end through a plain Transport,
// then reads the report, which is complete once executer returns.
RapportCopie executer(const Lignes& l, const QStringList& sources)
{
    Transport t;
    CopieTous c(planifier(l, sources), t);
    c.executer();
    return c.rapport();
}

} // namespace

// Registering these types lets QTest data columns carry the preparation and change lambdas and
// Station values.
Q_DECLARE_METATYPE(Preparation)
Q_DECLARE_METATYPE(Changement)
Q_DECLARE_METATYPE(Station)

class TestCopie : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cas_data();
    void cas();
    void plusieurslignes();
    void deuxfoislememedossier();
    void destinations_data();
    void destinations();
    void motsfrancais();
    void plusieursfichiers();
    void remplaceetgardelesdroits();
    void sources_data();
    void sources();
    void sourcechangee_data();
    void sourcechangee();
    void annulationamicopie();
    void annulationdesrestantes();
    void copietuee();
    void signaux();
    void stationsenparallele();
    void quatretransfertsauplus();
    void dossierslocaux_data();
    void dossierslocaux();
    void dossiercollant_data();
    void dossiercollant();

private:
    // A fresh temporary tree for each test, deleted when cleanup resets it.
    std::unique_ptr<QTemporaryDir> racine;
    Banc b;
    // Saved here because init moves the process into courant/; cleanup goes back to it.
    QString ancienrepertoire;
};

// Each test starts with origine/ holding the source, an empty poste/, and the current folder set
// to an empty courant/.
void TestCopie::init()
{
    racine = std::make_unique<QTemporaryDir>();
    b = Banc{};
    b.racine = racine->path();
    QDir().mkpath(b.chemin("origine"));
    QDir().mkpath(b.chemin("poste"));
    b.poste = b.chemin("poste/");
    b.ligne = b.poste;
    b.arrivee = b.poste + nom;
    b.source = b.chemin("origine/") + nom;
    // An odd size, 307217 bytes, of random data, so a wrong or partial copy shows in the
    // comparison.
    b.donnees = aleatoire(300 * 1024 + 17);
    ecrire(b.source, b.donnees);
    // An old date, to see it kept.
    const utimbuf dates{1000000000, 1000000000};
    // Sets both access and modification times; cas expects the copy's modification time to equal
    // this value.
    QCOMPARE(::utime(QFile::encodeName(b.source).constData(), &dates), 0);
    ancienrepertoire = QDir::currentPath();
    QDir().mkpath(b.chemin("courant"));
    // An empty current folder lets cas and plusieurslignes see any file written through a relative
    // path.
    QDir::setCurrent(b.chemin("courant"));
}

// Closes the held descriptors first, which drops any lock they hold, then unmounts whatever a row
// mounted on the station's folder before the tree is deleted.
void TestCopie::cleanup()
{
    for (int fd : b.ouverts)
        ::close(fd);
    QDir::setCurrent(ancienrepertoire);
    montages::demonter(b.poste);
    racine.reset();
}

// Each row gives a bench preparation, whether it needs its own mounted filesystem, the exact
// result text, and the sorted listing of the station's folder afterwards.
void TestCopie::cas_data()
{
    QTest::addColumn<Preparation>("preparer");
    QTest::addColumn<bool>("montage"); // needs a filesystem of its own (root)
    QTest::addColumn<QString>("resultat");
    QTest::addColumn<QStringList>("poste"); // what the station's folder holds afterwards

    const QString copie = QStringLiteral("copié");
    QTest::newRow("a folder line")
        << Preparation([](Banc&) {}) << false << copie << QStringList{nom};
    QTest::newRow("a line without its final separator")
        << Preparation([](Banc& b) {
               // Without the final separator the last part becomes a name prefix: "…/poste/garvel"
               // plus "notes de classe.txt" lands as "garvelnotes de classe.txt", a success with
               // its own wording.
               b.ligne = b.chemin("poste/garvel");
               b.arrivee = b.chemin("poste/garvel") + nom;
           })
        << false
        << QStringLiteral("copié sous le nom « garvel%1 » (la ligne ne finit pas par « / »)")
               .arg(nom)
        << QStringList{"garvel" + nom};
    QTest::newRow("a missing folder")
        << Preparation([](Banc& b) { b.ligne = b.chemin("poste/absent/"); }) << false
        << "dossier introuvable" << QStringList{};
    // A folder made at the arrival path itself; the listing then shows that folder under the
    // file's name.
    QTest::newRow("the destination is an existing folder")
        << Preparation([](Banc& b) { QVERIFY(QDir().mkpath(b.arrivee)); }) << false
        << "la destination est un dossier" << QStringList{nom};
    // The line passes through a regular file; deposer keeps that file checked unchanged.
    QTest::newRow("a parent that is a regular file") << Preparation([](Banc& b) {
        b.deposer(b.chemin("poste/fichier"), "x");
        b.ligne = b.chemin("poste/fichier/");
    }) << false << "dossier introuvable (un élément du chemin n'est pas un dossier)"
                                                     << QStringList{"fichier"};
    // A 4 MiB tmpfs on poste, an old copy put in, then remounted read-only; the old copy is
    // checked byte for byte afterwards.
    QTest::newRow("a read-only filesystem") << Preparation([](Banc& b) {
        QVERIFY(montages::tmpfs(b.poste, 4 << 20));
        b.deposer(b.arrivee, "the old copy, which must survive");
        QVERIFY(montages::lectureseule(b.poste, true));
    }) << true << "accès refusé (support en lecture seule)"
                                            << QStringList{nom};
    // A 1 MiB tmpfs and a 3 MiB source: the copy cannot fit, and the old copy must be left whole
    // with no temporary file beside it.
    QTest::newRow("a full filesystem") << Preparation([](Banc& b) {
        QVERIFY(montages::tmpfs(b.poste, 1 << 20));
        b.deposer(b.arrivee, "the old copy, which must survive");
        b.donnees = aleatoire(3 << 20);
        ecrire(b.source, b.donnees);
    }) << true << "disque plein" << QStringList{nom};
    // The destination is the source itself; the source goes into intacts, so overwriting or
    // truncating it fails the row.
    QTest::newRow("the source's own folder") << Preparation([](Banc& b) {
        b.ligne = b.chemin("origine/");
        b.intacts.insert(b.source, b.donnees);
    }) << false << "destination identique au fichier d'origine"
                                             << QStringList{};
    QTest::newRow("a Windows drive line")
        << Preparation([](Banc& b) { b.ligne = "c:\\educatif\\garvel\\"; }) << false
        << "chemin non disponible sur ce système (lecteur « c: » de Windows)" << QStringList{};
    QTest::newRow("a Windows-style relative line")
        << Preparation([](Banc& b) { b.ligne = "educatif\\garvel\\"; }) << false
        << "chemin non disponible sur ce système (chemin écrit à la manière de Windows)"
        << QStringList{};
    QTest::newRow("a station without its share")
        << Preparation([](Banc& b) { b.ligne = "\\\\poste1\\"; }) << false
        << "chemin réseau incomplet (il faut la station, puis le partage : "
           "« \\\\station\\partage\\dossier\\ »)"
        << QStringList{};
    QTest::newRow("stray letters, which would land in the current folder")
        << Preparation([](Banc& b) { b.ligne = "ap"; }) << false
        << "chemin incomplet (il doit commencer par « / » ou par « \\\\station\\ »)"
        << QStringList{};
    // If the name were cut at the NUL, the system would see …/poste/a/ and the file would land
    // there; the empty intacts entry expects nothing at that path.
    QTest::newRow("a NUL in the line, which would cut the name the system is given")
        << Preparation([](Banc& b) {
               QDir().mkpath(b.chemin("poste/a"));
               b.ligne = b.chemin("poste/a") + QChar(0) + "b/";
               b.intacts.insert(b.chemin("poste/a/") + nom, QByteArray());
           })
        << false << "chemin refusé (il contient un caractère de contrôle 00, montré « ■ »)"
        << QStringList{"a"};
    // A symbolic link at the arrival points outside poste; cas checks that the arrival is no
    // longer a link and that the link's target kept its bytes.
    QTest::newRow("a link planted at the destination is replaced, not written through")
        << Preparation([](Banc& b) {
               QDir().mkpath(b.chemin("ailleurs"));
               b.deposer(b.chemin("ailleurs/cible.txt"), "a file of the teacher's");
               QVERIFY(QFile::link(b.chemin("ailleurs/cible.txt"), b.arrivee));
           })
        << false << copie << QStringList{nom};
    // Writing through this link would overwrite the source, which intacts checks.
    QTest::newRow("a link to the source itself is replaced, the source stays")
        << Preparation([](Banc& b) {
               QVERIFY(QFile::link(b.source, b.arrivee));
               b.intacts.insert(b.source, b.donnees);
           })
        << false << copie << QStringList{nom};
    // 251 letters plus ".txt" give 255 bytes; the source is renamed so that origine/ still holds
    // only one file, as cas checks.
    QTest::newRow("a name of 255 bytes") << Preparation([](Banc& b) {
        const QString long255 = QString(251, 'n') + ".txt";
        b.source = b.chemin("origine/") + long255;
        QVERIFY(QFile::rename(b.chemin("origine/") + nom, b.source));
        b.arrivee = b.poste + long255;
    }) << false << copie << QStringList{QString(251, 'n') + ".txt"};
    // Whatever is taken for a leftover is deleted: only the exact shapes written, with
    // their control digits, count; a person's own names never do.
    const QString reste = QString::fromLatin1(copie::nomtemporaire());
    QString fauxcontrole = reste;
    // A real temporary name with one character changed; the row expects it kept.
    fauxcontrole[22] = fauxcontrole[22] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // Names that resemble the temporary pattern; each is deposited, so each must survive
    // unchanged.
    const QStringList sosies = {".vitrane-notes",
                                "vitrane-0k4s8zq1b2c3d.tmp",
                                ".notes.vitrane-2024",
                                ".rapport.vitrane-final",
                                ".guide.vitrane-installation",
                                ".autre.doc.vitrane-k4s8zq1b2c3",
                                ".vitrane-abc.tmp",
                                ".vitrane-0k4s8zq1b2c3.tmp",
                                ".vitrane-0k4s8zq1b2c3D.tmp",
                                ".vitrane-0k4s8zq1b2c3d.tmp",
                                fauxcontrole};
    QTest::newRow("leftovers of killed copies go, look-alikes stay")
        << Preparation([sosies, reste](Banc& b) {
               ecrire(b.poste + reste, "half a copy");
               for (const QString& s : sosies)
                   b.deposer(b.poste + s, "a file of the station's");
           })
        << false << copie << [&] {
               QStringList restent = sosies + QStringList{nom};
               restent.sort();
               return restent;
           }();
    // A second temporary name, held open and locked while the copy runs; unlike the unlocked
    // leftover above, it is expected to stay beside the copy.
    const QString vivant = QString::fromLatin1(copie::nomtemporaire());
    QTest::newRow("a temporary file a live copy holds stays") << Preparation([vivant](Banc& b) {
        const QString chemin = b.poste + vivant;
        b.deposer(chemin, "being written");
        const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        // The descriptor stays open until cleanup, so the exclusive lock lasts through the copy.
        b.ouverts.push_back(fd);
    }) << false << copie << QStringList{vivant, nom};
}

// Runs one row: prepares the bench, notes the arrival's bytes and the current folder's listing,
// copies one source onto one line, then checks the report line, the arrival, every protected file,
// and the three folders that could gain a stray file.
void TestCopie::cas()
{
    QFETCH(Preparation, preparer);
    QFETCH(bool, montage);
    QFETCH(QString, resultat);
    QFETCH(QStringList, poste);
    // Rows that need a mount are skipped when montages::disponibles says mounting is not possible.
    if (montage && !montages::disponibles())
        QSKIP("mounting a filesystem needs root");
    preparer(b);
    // A QVERIFY that fails inside the preparation lambda only leaves the lambda, so the failure
    // flag is checked here before any copy runs.
    if (QTest::currentTestFailed())
        return;
    // On failure, a regular file already at the arrival must still hold exactly these bytes.
    const QByteArray avant = lire(b.arrivee);
    const QStringList courant = contenu(QDir::currentPath());

    const RapportCopie r = executer(lignes({b.ligne}), {b.source});

    QCOMPARE(r.lignes.size(), 1);
    const LigneRapport& l = r.lignes[0];
    QCOMPARE(l.poste, 1);
    QCOMPARE(l.fichier, QFileInfo(b.source).fileName());
    // Shown as stored: a character that shows as nothing is drawn by its sign.
    QCOMPARE(l.destination, invisibles::apparent(b.ligne + QFileInfo(b.source).fileName()));
    QCOMPARE(l.resultat, resultat);
    // Success is read from the wording: only results beginning with "copié" count as successes.
    QCOMPARE(l.reussi, resultat.startsWith(QStringLiteral("copié")));
    if (l.reussi) {
        QVERIFY(!QFileInfo(b.arrivee).isSymLink());
        QCOMPARE(lire(b.arrivee), b.donnees);
        // The modification time set in init is carried over to the copy.
        QCOMPARE(QFileInfo(b.arrivee).lastModified().toSecsSinceEpoch(), 1000000000);
    } else if (QFileInfo(b.arrivee).isFile()) {
        QCOMPARE(lire(b.arrivee), avant);
    }
    for (auto it = b.intacts.cbegin(); it != b.intacts.cend(); ++it)
        QCOMPARE(lire(it.key()), it.value());
    // Nothing else anywhere: no temporary file, no stray file in the current folder.
    QCOMPARE(contenu(b.poste), poste);
    QCOMPARE(contenu(QDir::currentPath()), courant);
    // The source's folder must hold only the source, with no temporary file beside it.
    QCOMPARE(contenu(QFileInfo(b.source).path()), QStringList{QFileInfo(b.source).fileName()});
}

// Blank and space-only lines get no report line; the three real lines keep their numbers 1 to 3.
void TestCopie::plusieurslignes()
{
    for (const char* p : {"p2", "p3"})
        QDir().mkpath(b.chemin(p));
    const RapportCopie r =
        executer(lignes({b.poste, b.chemin("p2/"), b.chemin("p3/"), "", "   ", "", "", "", "", ""}),
                 {b.source});
    QCOMPARE(r.lignes.size(), 3);
    QCOMPARE(r.reussis(), 3);
    QVERIFY(r.complet());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(r.lignes[i].poste, i + 1);
    for (const QString& d : {b.poste, b.chemin("p2/"), b.chemin("p3/")})
        QCOMPARE(lire(d + nom), b.donnees);
    // An empty current folder shows that no line was taken as a relative path.
    QVERIFY(contenu(QDir::currentPath()).isEmpty());
}

// Two lines reaching one folder: the report keeps their own numbers, 1 and 3, both succeed, and
// the folder holds a single file.
void TestCopie::deuxfoislememedossier()
{
    const RapportCopie r = executer(lignes({b.poste, "", b.poste}), {b.source});
    QCOMPARE(r.lignes.size(), 2);
    QCOMPARE(r.lignes[1].poste, 3);
    QVERIFY(r.complet());
    QCOMPARE(lire(b.arrivee), b.donnees);
    QCOMPARE(contenu(b.poste), QStringList{nom});
}

// Each row feeds a line and the name "a.txt" to destination and gives the expected kind, full
// path, station, refusal cause and written name.
void TestCopie::destinations_data()
{
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<int>("voie");
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<Station>("station");
    QTest::addColumn<int>("refus");
    QTest::addColumn<QString>("ecrit"); // the name written, for a line without its separator
    const int locale = Destination::Locale, reseau = Destination::Reseau,
              non = Destination::Indisponible;
    const int aucun = int(Cause::Aucune);
    QTest::newRow("local folder") << "/mnt/p1/garvel/" << locale << "/mnt/p1/garvel/a.txt"
                                  << Station::dossier("/mnt/p1/garvel") << aucun << "";
    // "/mnt/p1/garvel" plus "a.txt" gives "/mnt/p1/garvela.txt"; the station is the parent
    // "/mnt/p1", and ecrit records the prefixed name "garvela.txt".
    QTest::newRow("local folder without final separator")
        << "/mnt/p1/garvel" << locale << "/mnt/p1/garvela.txt" << Station::dossier("/mnt/p1")
        << aucun << "garvela.txt";
    QTest::newRow("the root folder")
        << "/" << locale << "/a.txt" << Station::dossier("/") << aucun << "";
    QTest::newRow("relative folder")
        << "copies/" << non << "copies/a.txt" << Station() << int(Cause::CheminIncomplet) << "";
    QTest::newRow("stray letters")
        << "ap" << non << "apa.txt" << Station() << int(Cause::CheminIncomplet) << "";
    QTest::newRow("a NUL in the line") << QStringLiteral("/mnt/p1") + QChar(0) + "/x/" << non
                                       << QStringLiteral("/mnt/p1") + QChar(0) + "/x/a.txt"
                                       << Station() << int(Cause::CaractereControle) << "";
    QTest::newRow("network path") << "\\\\Poste1\\c\\educatif\\garvel\\" << reseau
                                  << "smb://Poste1/c/educatif/garvel/a.txt"
                                  << Station::nom("poste1") << aucun << "";
    QTest::newRow("network path without final separator")
        << "\\\\poste1\\c\\garvel" << reseau << "smb://poste1/c/garvela.txt"
        << Station::nom("poste1") << aucun << "garvela.txt";
    QTest::newRow("smb address") << "smb://poste2/c/garvel/" << reseau
                                 << "smb://poste2/c/garvel/a.txt" << Station::nom("poste2") << aucun
                                 << "";
    // As mount writes a share.
    QTest::newRow("network path written //station/share/")
        << "//Poste3/c/garvel/" << reseau << "smb://Poste3/c/garvel/a.txt" << Station::nom("poste3")
        << aucun << "";
    QTest::newRow("network path written //station/share, without final separator")
        << "//poste3/c/garvel" << reseau << "smb://poste3/c/garvela.txt" << Station::nom("poste3")
        << aucun << "garvela.txt";
    QTest::newRow("network path written //station/, without share")
        << "//poste3/" << non << "//poste3/a.txt" << Station() << int(Cause::CheminReseauIncomplet)
        << "";
    QTest::newRow("network path without share")
        << "\\\\poste1\\" << non << "\\\\poste1\\a.txt" << Station()
        << int(Cause::CheminReseauIncomplet) << "";
    QTest::newRow("network path that stops at the share")
        << "\\\\poste1\\c" << non << "\\\\poste1\\ca.txt" << Station()
        << int(Cause::CheminReseauIncomplet) << "";
    // A "?" in a folder name is refused as a name, not as a path form.
    QTest::newRow("a character Windows refuses in a folder")
        << "\\\\poste1\\c\\cours?\\" << non << "\\\\poste1\\c\\cours?\\a.txt" << Station()
        << int(Cause::NomRefuse) << "";
    QTest::newRow("drive letter") << "d:\\garvel\\" << non << "d:\\garvel\\a.txt" << Station()
                                  << int(Cause::LecteurWindows) << "";
    QTest::newRow("drive letter with a forward slash")
        << "C:/garvel/" << non << "C:/garvel/a.txt" << Station() << int(Cause::LecteurWindows)
        << "";
}

// Checks all five fields for each row.
void TestCopie::destinations()
{
    QFETCH(QString, ligne);
    QFETCH(int, voie);
    QFETCH(QString, chemin);
    QFETCH(Station, station);
    QFETCH(int, refus);
    QFETCH(QString, ecrit);
    const Destination d = destination(ligne, "a.txt");
    QCOMPARE(int(d.voie), voie);
    QCOMPARE(d.chemin, chemin);
    QCOMPARE(d.station, station);
    QCOMPARE(int(d.refus.cause), refus);
    QCOMPARE(d.ecrit, ecrit);
    // A refused line says why in words of its own.
    QCOMPARE(d.refus.raison().isEmpty(), false);
}

// Each system error code from 1 to 133 is wrapped by Erreur::systeme; each must be a failure with
// a positive number, a non-empty reason, and no text from strerror in the current locale.
void TestCopie::motsfrancais()
{
    // Every code of the system is told in French words: never the system's own text, which
    // follows its locale and is often English.
    for (int e = 1; e < 134; ++e) {
        const Erreur err = Erreur::systeme(e);
        QVERIFY(err.echec());
        const QString anglais = QString::fromLocal8Bit(std::strerror(e));
        QVERIFY2(!err.raison().contains(anglais), qPrintable(err.raison()));
        QVERIFY2(!err.description().contains(anglais), qPrintable(err.description()));
        QVERIFY(!err.raison().isEmpty());
        QVERIFY(err.numero() > 0);
    }
    // Each cause has its own word on the network copier's pipe, read back as itself.
    QSet<QByteArray> cles;
    // Walks the causes by integer value from Aucune to Systeme; each key must be unique, and
    // depuiscle must rebuild an equal Erreur from it.
    for (int c = int(Cause::Aucune); c <= int(Cause::Systeme); ++c) {
        const Erreur e{Cause(c), 5, "x"};
        QVERIFY2(!cles.contains(e.cle()), e.cle().constData());
        cles.insert(e.cle());
        QCOMPARE(Erreur::depuiscle(e.cle(), 5, "x"), e);
        // And no failure is ever worded as a success.
        if (e.echec())
            QVERIFY2(!e.raison().startsWith(QStringLiteral("copi\u00e9")), e.cle().constData());
    }
    // An unknown key is read back as CopieurIndisponible.
    QCOMPARE(Erreur::depuiscle("inconnue", 0, {}).cause, Cause::CopieurIndisponible);
}

void TestCopie::plusieursfichiers()
{
    const QString autre = b.chemin("origine/deuxieme.doc");
    const QByteArray deux = aleatoire(5000);
    ecrire(autre, deux);
    QDir().mkpath(b.chemin("p2"));
    const RapportCopie r = executer(lignes({b.poste, "", b.chemin("p2/")}), {b.source, autre});
    QCOMPARE(r.lignes.size(), 4);
    QCOMPARE(r.reussis(), 4);
    QCOMPARE(r.lignes[0].poste, 1);
    QCOMPARE(r.lignes[1].poste, 1);
    QCOMPARE(r.lignes[1].fichier, "deuxieme.doc");
    QCOMPARE(r.lignes[2].poste, 3);
    for (const QString& p : {b.poste, b.chemin("p2/")}) {
        QCOMPARE(lire(p + nom), b.donnees);
        QCOMPARE(lire(p + "deuxieme.doc"), deux);
        // Each folder holds exactly the two copies, with no temporary file left.
        QCOMPARE(contenu(p).size(), 2);
    }
}

// The existing arrival is set to 0640; after a successful replacement the file has the new bytes
// and still mode 0640.
void TestCopie::remplaceetgardelesdroits()
{
    ecrire(b.arrivee, "old");
    QVERIFY(
        QFile::setPermissions(b.arrivee, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // An Erreur converts to true only on failure, so "!" here asserts success, as "if (e)" in
    // sources relies on.
    QVERIFY(!copie::copierfichier(b.source, b.arrivee));
    QCOMPARE(lire(b.arrivee), b.donnees);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(b.arrivee).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

// Each row gives the expected cause and a message template whose %1 is the source path; "Conseil."
// stands for the advice text passed in.
void TestCopie::sources_data()
{
    QTest::addColumn<Preparation>("preparer");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("message"); // with the advice given, if any
    QTest::newRow("missing") << Preparation([](Banc& b) {
        b.source = b.chemin("origine/absent.txt");
    }) << int(Cause::SourceIntrouvable)
                             << QStringLiteral(
                                    "Le fichier à copier est introuvable :\r\n%1\r\n\r\nConseil.");
    QTest::newRow("a folder")
        << Preparation([](Banc& b) { b.source = b.chemin("origine"); }) << int(Cause::Dossier)
        << "Le fichier à copier est un dossier, pas un fichier ordinaire :\r\n%1\r\n\r\nConseil.";
    // Opening a FIFO for reading blocks until a writer appears, so the check must refuse it from
    // its type.
    QTest::newRow("a pipe, which would block for ever")
        << Preparation([](Banc& b) {
               b.source = b.chemin("tube");
               QCOMPARE(::mkfifo(QFile::encodeName(b.source).constData(), 0600), 0);
           })
        << int(Cause::Tube)
        << "Le fichier à copier est un tube, pas un fichier ordinaire :\r\n%1\r\n\r\nConseil.";
    // /dev/zero is a character device.
    QTest::newRow("a device") << Preparation([](Banc& b) { b.source = "/dev/zero"; })
                              << int(Cause::Peripherique)
                              << "Le fichier à copier est un périphérique, pas un fichier "
                                 "ordinaire :\r\n%1\r\n\r\nConseil.";
    QTest::newRow("a regular file") << Preparation([](Banc&) {}) << int(Cause::Aucune) << "";
}

// verifiersource and copierfichier must report the same cause, and a destination file may exist
// only when the check passed.
void TestCopie::sources()
{
    QFETCH(Preparation, preparer);
    QFETCH(int, cause);
    QFETCH(QString, message);
    preparer(b);
    const Erreur e = copie::verifiersource(b.source);
    QCOMPARE(int(e.cause), cause);
    const QString dest = b.chemin("dest.txt");
    QCOMPARE(int(copie::copierfichier(b.source, dest).cause), cause);
    QCOMPARE(QFile::exists(dest), !e.echec());
    if (e) {
        // With advice, the message ends with a blank line and the advice; without it, that tail is
        // simply absent.
        QCOMPARE(messagesource(b.source, e, "Conseil."), message.arg(b.source));
        // Without advice, one sentence and the file's name.
        QCOMPARE(messagesource(b.source, e), message.arg(b.source).remove("\r\n\r\nConseil."));
    }
}

// Three changes made during the copy: 4096 bytes appended, the file cut to half, or its first 4096
// bytes overwritten in place, which keeps the size.
void TestCopie::sourcechangee_data()
{
    QTest::addColumn<Changement>("changer");
    QTest::newRow("it grows") << Changement([](const QString& s) {
        QFile f(s);
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(4096, 'g'));
    });
    QTest::newRow("it shrinks") << Changement(
        [](const QString& s) { QVERIFY(QFile::resize(s, QFileInfo(s).size() / 2)); });
    QTest::newRow("it is rewritten, same size") << Changement([](const QString& s) {
        QFile f(s);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(4096, 'r'));
    });
}

// A 20 MiB source; on the first progress report after some data has moved, the source is changed
// once, and the copy must fail with SourceChangee, keep the old arrival, and leave no temporary
// file.
void TestCopie::sourcechangee()
{
    QFETCH(Changement, changer);
    // Large enough for several steps: the change comes after the first.
    b.donnees = aleatoire(20 << 20);
    ecrire(b.source, b.donnees);
    ecrire(b.arrivee, "old");
    int changements = 0;
    Conduite conduite;
    conduite.avance = [&](qint64 fait, qint64) {
        if (fait > 0 && changements++ == 0)
            changer(b.source);
    };
    const Erreur e = copie::copierfichier(b.source, b.arrivee, conduite);
    // Shows that the change really happened during the copy.
    QCOMPARE(changements > 0, true);
    QCOMPARE(e.cause, Cause::SourceChangee);
    QCOMPARE(e.raison(), "le fichier d'origine a changé pendant la copie");
    QCOMPARE(lire(b.arrivee), QByteArray("old"));
    QCOMPARE(contenu(b.poste), QStringList{nom});
}

// A stop is triggered on the first progress report strictly between zero and the total; the copy
// must report it as cancelled and leave only the old file.
void TestCopie::annulationamicopie()
{
    // Stopped half way: the old file is intact and no temporary file is left.
    b.donnees = aleatoire(20 << 20);
    ecrire(b.source, b.donnees);
    ecrire(b.arrivee, "old");
    Arret arret;
    int appels = 0;
    Conduite conduite;
    conduite.arret = &arret;
    conduite.avance = [&](qint64 fait, qint64 total) {
        ++appels;
        if (fait > 0 && fait < total)
            arret.declencher();
    };
    const Erreur e = copie::copierfichier(b.source, b.arrivee, conduite);
    QCOMPARE(e.cause, Cause::Annulee);
    QCOMPARE(e.raison(), "non copié (copie annulée)");
    // The count pins down how many progress reports the copy makes before it stops.
    QCOMPARE(appels, 2);
    QCOMPARE(lire(b.arrivee), QByteArray("old"));
    QCOMPARE(contenu(b.poste), QStringList{nom});
}

// annuler before executer: every planned line is reported as cancelled, and no folder receives a
// file.
void TestCopie::annulationdesrestantes()
{
    // Lines not reached when the user stops are reported as not copied.
    for (int i = 1; i <= 3; ++i)
        QDir().mkpath(b.chemin(QString("p%1").arg(i)));
    Transport t;
    CopieTous c(planifier(lignes({b.chemin("p1/"), b.chemin("p2/"), b.chemin("p3/")}), {b.source}),
                t);
    c.annuler();
    c.executer();
    const RapportCopie r = c.rapport();
    QCOMPARE(r.reussis(), 0);
    for (const LigneRapport& l : r.lignes)
        QCOMPARE(l.resultat, "non copié (copie annulée)");
    for (int i = 1; i <= 3; ++i)
        QVERIFY(contenu(b.chemin(QString("p%1").arg(i))).isEmpty());
}

// The aide_copie program beside the test binary copies 24 MiB and must end by crashing; the old
// arrival stays whole, and any other name left in poste must be one that copie::temporaire
// recognises.
void TestCopie::copietuee()
{
    // A copy killed half way leaves the old file whole and nothing that a later copy
    // could mistake for it; the next copy goes through.
    b.donnees = aleatoire(24 << 20);
    ecrire(b.source, b.donnees);
    ecrire(b.arrivee, "old");
    QProcess aide;
    aide.start(QCoreApplication::applicationDirPath() + "/aide_copie", {b.source, b.arrivee});
    // Fails after 30 s rather than waiting forever on a helper that hangs.
    QVERIFY(aide.waitForFinished(30000));
    QCOMPARE(aide.exitStatus(), QProcess::CrashExit);
    QCOMPARE(lire(b.arrivee), QByteArray("old"));
    for (const QString& n : contenu(b.poste))
        QVERIFY2(n == nom || copie::temporaire(QFile::encodeName(n)), qPrintable(n));

    // After the crash a plain copy succeeds, and the listing shows that the leftover from the
    // killed copy is gone.
    QVERIFY(!copie::copierfichier(b.source, b.arrivee));
    QCOMPARE(lire(b.arrivee), b.donnees);
    QCOMPARE(contenu(b.poste), QStringList{nom});
}

// Lines poste, /absent/ and p2: all three tasks begin and end, the failed one included, before the
// single fin; task 0's progress reaches the source's 307217 bytes, and two copies succeed.
void TestCopie::signaux()
{
    // What a window learns of a copy: each task begins and ends once, its progress
    // reaches its size, and the end comes once, after every task.
    QDir().mkpath(b.chemin("p2"));
    Transport t;
    CopieTous c(planifier(lignes({b.poste, "/absent/", b.chemin("p2/")}), {b.source}), t);
    // Received on this thread, as a window receives them.
    QObject ici;
    int commencees = 0, terminees = 0, fins = 0, termineesalafin = -1;
    qint64 plusloin = 0;
    connect(&c, &CopieTous::commencee, &ici, [&] { ++commencees; });
    connect(&c, &CopieTous::avance, &ici, [&](int i, qint64 fait) {
        if (i == 0)
            plusloin = std::max(plusloin, fait);
    });
    connect(&c, &CopieTous::terminee, &ici, [&] { ++terminees; });
    connect(&c, &CopieTous::fin, &ici, [&] {
        ++fins;
        termineesalafin = terminees;
    });
    c.demarrer();
    QTRY_COMPARE_WITH_TIMEOUT(fins, 1, 30000);
    QCOMPARE(termineesalafin, 3);
    QCOMPARE(commencees, 3);
    QVERIFY(c.finie());
    QCOMPARE(plusloin, b.donnees.size());
    QCOMPARE(c.rapport().reussis(), 2);
}

namespace {
// Takes its time to reach a station and notes how many copies run at once: waiting
// for a switched-off station, sending data, and per station.
class TransportCompteur : public Transport {
public:
    // eteintes: how many copies go to switched-off stations and wait for each other; ensemble: how
    // many copies must be under way at once before any of them goes on.
    TransportCompteur(int eteintes, int ensemble) : eteintes(eteintes), ensemble(ensemble) {}
    // Paths containing "eteint" wait under the mutex until eteintes of them have arrived, then
    // time out; other copies honour pret, update the counters, record their order, wait for
    // ensemble copies to be under way together, then report full progress and succeed.
    Erreur copier(const QString&, const Destination& d, const Conduite& conduite) override
    {
        if (d.chemin.contains("eteint")) {
            // A switched-off station answers only once every other one is waited for too;
            // copies that waited one after the other would never all get here.
            std::unique_lock g(m);
            // maxattente keeps the highest count of waiting copies reached; attente is never
            // lowered.
            maxattente = std::max(maxattente, ++attente);
            tous.notify_all();
            // The wait is bounded at 20 s, so the test still ends if the other copies never
            // arrive.
            tous.wait_for(g, std::chrono::seconds(20), [&] { return attente == eteintes; });
            return Erreur::systeme(ETIMEDOUT);
        }
        // pret is optional; when it is set and answers false, the copy is cancelled before it
        // touches the counters.
        if (conduite.pret && !conduite.pret())
            return Erreur::de(Cause::Annulee);
        {
            std::unique_lock g(m);
            ++encours;
            ++parstation[d.station];
            maximum = std::max(maximum, encours);
            maxstation = std::max(maxstation, parstation[d.station]);
            ordre << d.chemin;
            // The first ones hold their turn until as many as may run together do.
            atteint = atteint || encours >= ensemble;
            tous.notify_all();
            tous.wait_for(g, std::chrono::seconds(20), [&] { return atteint; });
        }
        // Progress is reported outside the lock, then the counters drop.
        conduite.avance(1, 1);
        std::lock_guard g(m);
        --encours;
        --parstation[d.station];
        return {};
    }
    const int eteintes, ensemble;
    bool atteint = false;
    std::mutex m;
    std::condition_variable tous;
    int attente = 0, maxattente = 0;
    int encours = 0, maximum = 0, maxstation = 0;
    QHash<Station, int> parstation;
    QStringList ordre;
};
} // namespace

// With ensemble 3, the first live copies go on only once three are under way at the same time: one
// for each of p1, p3 and p7, since p1's second line must wait for its first.
void TestCopie::stationsenparallele()
{
    // Three live stations: p1, p3, p7.
    TransportCompteur t(6, 3);
    // Ten lines: six switched-off stations, four lines to live ones, one named twice.
    const Lignes l = {"\\\\p1\\c\\",        "\\\\eteint2\\c\\", "\\\\p3\\c\\", "\\\\eteint4\\c\\",
                      "\\\\p1\\c\\autre\\", "\\\\eteint6\\c\\", "\\\\p7\\c\\", "\\\\eteint8\\c\\",
                      "\\\\eteint9\\c\\",   "\\\\eteint10\\c\\"};
    CopieTous c(planifier(l, {b.source}), t);
    c.executer();
    // The six silent stations were waited for together, not one after the other.
    QCOMPARE(t.maxattente, 6);
    // No station ever had two copies at once.
    QCOMPARE(t.maxstation, 1);
    QVERIFY(t.maximum <= 4);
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

// Ten live stations and ensemble 4: four copies must be under way together for the first ones to
// go on, and maximum equal to 4 shows that none beyond four was let in.
void TestCopie::quatretransfertsauplus()
{
    // However many stations answer, the data of at most four copies moves at once.
    TransportCompteur t(0, 4);
    Lignes l;
    // Lignes is indexed by line, starting from 0.
    for (int i = 0; i < 10; ++i)
        l[i] = QString("\\\\p%1\\c\\").arg(i + 1);
    CopieTous c(planifier(l, {b.source}), t);
    c.executer();
    QCOMPARE(t.maximum, 4);
    QCOMPARE(c.rapport().reussis(), 10);
}

// ensemble is true only when the two lines reach different folders.
void TestCopie::dossierslocaux_data()
{
    // Local folders are stations of their own: a copy into one folder, its flush included,
    // does not hold up the copy into another; two lines that reach one folder, however
    // spelled, still copy one after the other in line order.
    QTest::addColumn<QString>("premiere");
    QTest::addColumn<QString>("seconde");
    QTest::addColumn<bool>("ensemble");
    QTest::newRow("two folders") << "p1/"
                                 << "p2/" << true;
    QTest::newRow("one folder and a link to it") << "p1/"
                                                 << "lien/" << false;
    QTest::newRow("one folder spelled two ways") << "p1/"
                                                 << "p1/./" << false;
}

// The second task copies a different file of 204803 bytes, so p1's final content shows which copy
// came last.
void TestCopie::dossierslocaux()
{
    QFETCH(QString, premiere);
    QFETCH(QString, seconde);
    QFETCH(bool, ensemble);
    for (const char* d : {"p1", "p2", "origine/autre"})
        QDir().mkpath(b.chemin(d));
    // A link to p1, so the row "lien/" reaches the same folder through another spelling.
    QVERIFY(QFile::link(b.chemin("p1"), b.chemin("lien")));
    const QString autre = b.chemin("origine/autre/") + nom;
    const QByteArray donneesautre = aleatoire(200 * 1024 + 3);
    ecrire(autre, donneesautre);
    QList<Tache> taches = planifier(lignes({b.chemin(premiere), b.chemin(seconde)}), {b.source});
    // The second task's source is replaced after planning, so its data differs from the first
    // task's.
    taches[1].source = autre;
    Transport t;
    CopieTous c(taches, t);
    std::mutex m;
    std::condition_variable cv;
    QStringList evenements;
    bool attendu = false, vuependant = false;
    // A connection without a context object calls the lambda on whichever thread emits the signal,
    // so the shared event list is guarded by the mutex.
    QObject::connect(&c, &CopieTous::commencee, [&](int i) {
        std::lock_guard g(m);
        evenements << QStringLiteral("début %1").arg(i);
        cv.notify_all();
    });
    QObject::connect(&c, &CopieTous::terminee, [&](int i) {
        std::lock_guard g(m);
        evenements << QStringLiteral("fin %1").arg(i);
    });
    // The first copy, under way, waits for the second to begin: it can only where they
    // run side by side. The bound is a failure, not a pace.
    QObject::connect(&c, &CopieTous::avance, [&](int i, qint64) {
        std::unique_lock g(m);
        if (i != 0 || !ensemble || attendu)
            return;
        attendu = true;
        vuependant = cv.wait_for(g, std::chrono::seconds(30),
                                 [&] { return evenements.contains("début 1"); });
    });
    c.executer();
    QVERIFY(c.rapport().complet());
    if (ensemble) {
        QVERIFY2(vuependant, qPrintable(evenements.join(", ")));
        QCOMPARE(lire(b.chemin("p1/") + nom), b.donnees);
        QCOMPARE(lire(b.chemin("p2/") + nom), donneesautre);
    } else {
        // Serial rows must show task 0 wholly finished before task 1 begins.
        QCOMPARE(evenements, (QStringList{"début 0", "fin 0", "début 1", "fin 1"}));
        // p1 holds the second source's data, written last.
        QCOMPARE(lire(b.chemin("p1/") + nom), donneesautre);
    }
    // p1 holds only the copied file, with no temporary file left.
    QCOMPARE(contenu(b.chemin("p1")), QStringList{nom});
}

// Uid 0 owns the arrival in one row; in the other, the arrival belongs to uid 65534, the uid the
// child process takes.
void TestCopie::dossiercollant_data()
{
    // A shared folder with the sticky bit, as /tmp is: a user may not replace another
    // user's file there. The check says so for the chosen file, as the copy then finds.
    QTest::addColumn<uid_t>("proprietaire"); // of the file already at the destination
    QTest::addColumn<int>("cause");
    QTest::newRow("another user's file") << uid_t(0) << int(Cause::AccesRefuse);
    QTest::newRow("the user's own file") << uid_t(65534) << int(Cause::Aucune);
}

// The parent, running as root, builds a sticky, world-writable folder holding an arrival owned by
// the row's uid; a forked child drops to uid and gid 65534, runs the folder check and then the
// copy, and sends both causes back through a pipe.
void TestCopie::dossiercollant()
{
    QFETCH(uid_t, proprietaire);
    QFETCH(int, cause);
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    QTemporaryDir base;
    // Lets the child, once unprivileged, reach the folder inside.
    QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString salle = base.filePath("salle");
    QVERIFY(QDir().mkpath(salle));
    // 01777: anyone may create files here, but the sticky bit keeps others' files from being
    // replaced.
    QCOMPARE(::chmod(QFile::encodeName(salle).constData(), 01777), 0);
    const QString arrivee = salle + "/lecon.txt";
    ecrire(arrivee, "old");
    QCOMPARE(::chown(QFile::encodeName(arrivee).constData(), proprietaire, proprietaire), 0);
    const QString source = base.filePath("lecon.txt");
    ecrire(source, "new");

    // As an ordinary user: the check, then the copy.
    int tube[2];
    QCOMPARE(::pipe(tube), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays at -1 if dropping privileges fails, which then fails the parent's comparison.
        int causes[2] = {-1, -1};
        // The group is changed first: once the uid is no longer 0, setgid is no longer allowed.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            Conduite verification;
            verification.place = 3;
            causes[0] = int(copie::verifierdossier(arrivee, verification).cause);
            causes[1] = int(copie::copierfichier(source, arrivee).cause);
        }
        // The two causes go to the parent as raw ints; _exit then ends the child without running
        // the exit handlers it shares with the parent.
        [[maybe_unused]] const ssize_t n = ::write(tube[1], causes, sizeof causes);
        ::_exit(0);
    }
    ::close(tube[1]);
    // -2 differs from the child's -1, so a missing write and a failed privilege drop are told
    // apart.
    int causes[2] = {-2, -2};
    QCOMPARE(::read(tube[0], causes, sizeof causes), ssize_t(sizeof causes));
    ::close(tube[0]);
    ::waitpid(pid, nullptr, 0);
    QCOMPARE(causes[0], cause);
    QCOMPARE(causes[1], cause);
    // The arrival holds "new" only when the copy was allowed.
    QCOMPARE(lire(arrivee), QByteArray(cause == int(Cause::Aucune) ? "new" : "old"));
}

// Creates a QCoreApplication without a GUI, which applicationDirPath in copietuee and the queued
// signals in signaux rely on.
QTEST_GUILESS_MAIN(TestCopie)
#include "tst_copie.moc"
