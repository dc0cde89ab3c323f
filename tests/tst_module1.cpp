/*
 * Tests Module1, which saves and loads numbered 500-byte records of ten lines in a Vitrane.vtq
 * file inside a given folder, and the codepage functions that turn those lines into single-byte
 * CP1252 text and back. Data-driven slots pair a _data function that fills rows with a function
 * that fetches and checks one row. Helpers from support/fichiers.h build expected bytes (record,
 * champ) and read or write whole files (lire, ecrire). Tests that touch files each make their own
 * QTemporaryDir, so they share no files. Cases that need a separate filesystem or root privileges
 * skip themselves when these are not available.
 */
#include "paths/codepage.h"
#include "paths/module1.h"
#include "support/fichiers.h"
#include "support/montages.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// Registering Lignes and Dossier as metatypes lets QTest::addColumn and QFETCH carry them as row
// data.
Q_DECLARE_METATYPE(Lignes)
using Dossier = std::function<QString(const QString&)>;
Q_DECLARE_METATYPE(Dossier)

namespace {

// The 33-character prefix plus 27 'x' make 60 characters, ten more than the 50 a stored line
// keeps.
const QString soixante = QString("/mnt/un-dossier-au-nom-tres-long/") + QString(27, 'x');

} // namespace

class TestModule1 : public QObject {
    Q_OBJECT
private slots:
    void codepage_data();
    void codepage();
    void octetsnonassignes();
    void tablecomplete();

    void enregistrement_data();
    void enregistrement();
    void fichiermanquantalalecture();
    void fixtureecriteamain();
    void enregistrementdeux();
    void courtpuisvide();

    void echecs_data();
    void echecs();
    void lectureseuleavecfichier();
    void dossiercourantnonutf8();

    void liens_data();
    void liens();
};

// Each row gives Unicode text and the CP1252 bytes versansi must produce; a character with no byte
// in the code page becomes '?', so the arrow, the emoji and the Greek letters all come out as
// question marks.
void TestModule1::codepage_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("octets");
    QTest::newRow("plain ASCII") << "/mnt/poste1/" << QByteArray("/mnt/poste1/");
    QTest::newRow("French accents") << QStringLiteral("\u00e9l\u00e8ves \u00e0 \u00e7a \u0153uvre")
                                    << QByteArray("\xe9l\xe8ves \xe0 \xe7"
                                                  "a \x9cuvre");
    QTest::newRow("euro sign") << QStringLiteral("\u20ac") << QByteArray("\x80");
    // An e followed by U+0301 must be composed before mapping, giving one 0xE9 byte for each
    // accented e.
    QTest::newRow("accent typed as a combining mark")
        << QStringLiteral("e\u0301t\u0065\u0301") << QByteArray("\xe9t\xe9");
    QTest::newRow("arrow outside the code page")
        << QStringLiteral("poste\u21921") << QByteArray("poste?1");
    // The emoji is a surrogate pair in UTF-16 yet yields a single '?', so mapping goes by code
    // point, not by UTF-16 unit.
    QTest::newRow("emoji is one character") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("Greek") << QStringLiteral("\u03b1\u03b2") << QByteArray("??");
    QTest::newRow("Z with caron") << QStringLiteral("\u017d") << QByteArray("\x8e");
}

// The reverse check runs only when there is no '?', since a replaced character cannot come back.
// It compares against the NFC form because depuisansi returns precomposed letters, so the
// decomposed row reads back as the composed é.
void TestModule1::codepage()
{
    QFETCH(QString, texte);
    QFETCH(QByteArray, octets);
    QCOMPARE(codepage::versansi(texte), octets);
    if (!octets.contains('?'))
        QCOMPARE(codepage::depuisansi(octets), texte.normalized(QString::NormalizationForm_C));
}

void TestModule1::dossiercourantnonutf8()
{
    // Started in a folder whose name is not UTF-8 (written on another system): its file is
    // found, read and written there, not said missing.
    QTemporaryDir d;
    // The 0xE9 byte on its own is not valid UTF-8, so the folder is named and used as raw bytes
    // through POSIX calls rather than through Qt paths.
    const QByteArray salle = QFile::encodeName(d.path()) + "/salle-\xe9";
    QCOMPARE(::mkdir(salle.constData(), 0755), 0);
    const QByteArray enr = record({"/mnt/p1/"});
    FILE* f = std::fopen((salle + "/Vitrane.vtq").constData(), "wb");
    QVERIFY(f);
    QCOMPARE(std::fwrite(enr.constData(), 1, enr.size(), f), size_t(enr.size()));
    QCOMPARE(std::fclose(f), 0);
    // The starting directory is kept as bytes so the guard can go back to it before removing the
    // folder.
    const QByteArray avant = QFile::encodeName(QDir::currentPath());
    QCOMPARE(::chdir(salle.constData()), 0);
    // Qt cannot name that folder: it is emptied and removed by its bytes.
    const auto retour = qScopeGuard([&] {
        QCOMPARE(::chdir(avant.constData()), 0);
        ::unlink((salle + "/Vitrane.vtq").constData());
        QCOMPARE(::rmdir(salle.constData()), 0);
    });

    Module1 m(Module1::dossiercourant());
    // creer is off, so the load has to find the file written above rather than create one.
    m.creer = false;
    Lignes l;
    QCOMPARE(m.lirechemins(1, l).cause, Cause::Aucune);
    QCOMPARE(l[0], "/mnt/p1/");
    l[1] = "/mnt/p2/";
    QCOMPARE(m.ecrirechemins(1, l).cause, Cause::Aucune);
    Lignes relues;
    // A second module on the same folder rereads the saved record, showing that the save reached
    // the same file.
    QCOMPARE(Module1(Module1::dossiercourant()).lirechemins(1, relues).cause, Cause::Aucune);
    QCOMPARE(relues, l);
    // Nothing made beside it under a name Qt made up.
    QStringList ailleurs;
    // The parent must hold only salle-é: any other entry would be a file or folder made under a
    // substituted name. fromLatin1 turns that byte into the single character é for the comparison.
    DIR* dossier = ::opendir(QFile::encodeName(d.path()).constData());
    QVERIFY(dossier);
    while (const dirent* e = ::readdir(dossier))
        if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..")
            ailleurs << QString::fromLatin1(e->d_name);
    ::closedir(dossier);
    QCOMPARE(ailleurs, QStringList{QString::fromLatin1("salle-\xe9")});
}

// Bytes 1 to 255, unassigned ones included, must survive depuisansi followed by versansi
// unchanged, so a file written by another program is saved back byte for byte.
void TestModule1::octetsnonassignes()
{
    // Every byte reads back to the same byte: files written elsewhere survive a round trip.
    QByteArray tous;
    for (int b = 1; b < 256; ++b)
        tous.append(char(b));
    QCOMPARE(codepage::versansi(codepage::depuisansi(tous)), tous);
    // 0x81 has no CP1252 character and reads as U+0081, the code point with the same value.
    QCOMPARE(codepage::depuisansi("\x81"), QString(QChar(0x81)));
}

void TestModule1::tablecomplete()
{
    // Each of the 256 bytes against a reference made apart from the program (Python's
    // cp1252, tests/data/cp1252.txt), both ways: the byte reads as that character, and
    // the character alone is written as that byte.
    QFile f(qEnvironmentVariable("VITRANE_TESTDATA") + "/cp1252.txt");
    QVERIFY(f.open(QIODevice::ReadOnly));
    int vus = 0;
    // Blank lines and lines starting with '#' are skipped; every other line holds a hex byte and a
    // hex code point separated by one space.
    for (const QByteArray& l : f.readAll().split('\n')) {
        if (l.isEmpty() || l.startsWith('#'))
            continue;
        const QList<QByteArray> m = l.split(' ');
        bool ok1 = false, ok2 = false;
        const uint octet = m.value(0).toUInt(&ok1, 16);
        const char32_t u = m.value(1).toUInt(&ok2, 16);
        // The byte must equal the number of lines seen so far, so the table has to list 0 to 255
        // in order, with no gap and no duplicate.
        QVERIFY2(ok1 && ok2 && octet == uint(vus), l.constData());
        const QByteArray b(1, char(octet));
        const QString c = QString::fromUcs4(&u, 1);
        QVERIFY2(codepage::depuisansi(b) == c, l.constData());
        QVERIFY2(codepage::versansi(c) == b, l.constData());
        ++vus;
    }
    // Exactly 256 entries, so no byte goes untested.
    QCOMPARE(vus, 256);
}

// Columns: whether the file exists beforehand, its bytes then, the lines typed, the bytes after a
// save, and the lines a new module reads back.
void TestModule1::enregistrement_data()
{
    QTest::addColumn<bool>("existe");
    QTest::addColumn<QByteArray>("avant");
    QTest::addColumn<Lignes>("tapees");
    QTest::addColumn<QByteArray>("apres");
    QTest::addColumn<Lignes>("relues");

    const QStringList dix = {"/mnt/p1/", "/mnt/p2/", "/mnt/p3/", "/mnt/p4/", "/mnt/p5/",
                             "/mnt/p6/", "/mnt/p7/", "/mnt/p8/", "/mnt/p9/", "/mnt/p10/"};
    QList<QByteArray> dixo;
    for (const QString& s : dix)
        dixo << s.toUtf8();

    QTest::newRow("no file: the first save makes 500 bytes")
        << false << QByteArray() << lignes({"/a/", "", "/c/"}) << record({"/a/", "", "/c/"})
        << lignes({"/a/", "", "/c/"});
    QTest::newRow("empty file") << true << QByteArray() << lignes({"/a/"}) << record({"/a/"})
                                << lignes({"/a/"});
    QTest::newRow("ten lines round trip")
        << true << QByteArray() << lignes(dix) << record(dixo) << lignes(dix);
    QTest::newRow("60 characters stored as 50")
        << true << QByteArray() << lignes({soixante}) << record({soixante.left(50).toUtf8()})
        << lignes({soixante.left(50)});
    // 48 'a', two spaces and "zz" make 52 characters. The cut at 50 keeps the two spaces, and the
    // reload trims them, leaving the 48 'a'.
    QTest::newRow("cut at 50, trailing spaces then lost")
        << true << QByteArray() << lignes({QString(48, 'a') + "  zz"})
        << record({QByteArray(48, 'a') + "  "}) << lignes({QString(48, 'a')});
    // The record keeps the leading spaces. Trailing spaces merge with the field's padding, and the
    // reload trims both ends.
    QTest::newRow("spaces around a path lost at reload")
        << true << QByteArray() << lignes({"   /mnt/p1/  "}) << record({"   /mnt/p1/"})
        << lignes({"/mnt/p1/"});
    QTest::newRow("a line of spaces reloads empty")
        << true << QByteArray() << lignes({"/a/", "      "}) << record({"/a/"}) << lignes({"/a/"});
    QTest::newRow("accented letters")
        << true << QByteArray() << lignes({QStringLiteral("/mnt/\u00e9l\u00e8ves/")})
        << record({"/mnt/\xe9l\xe8ves/"}) << lignes({QStringLiteral("/mnt/\u00e9l\u00e8ves/")});
    QTest::newRow("character outside the code page")
        << true << QByteArray() << lignes({QStringLiteral("/mnt/poste\u21921/")})
        << record({"/mnt/poste?1/"}) << lignes({"/mnt/poste?1/"});
    // 55 é cut to 50 characters give 50 bytes, one byte for each é in CP1252.
    QTest::newRow("50 accented letters cut on characters")
        << true << QByteArray() << lignes({QString(55, QChar(0xe9))})
        << record({QByteArray(50, '\xe9')}) << lignes({QString(50, QChar(0xe9))});
    // A save rewrites only the record's 500 bytes; the 200 bytes after it stay.
    QTest::newRow("700 bytes: the last 200 survive")
        << true << (record({"/old/"}) + QByteArray(200, 'Z')) << lignes({"/new/"})
        << (record({"/new/"}) + QByteArray(200, 'Z')) << lignes({"/new/"});
    // No line is typed, so nothing is saved: the file keeps its bytes and only the load is
    // checked.
    QTest::newRow("130 bytes: a short record is read as far as it goes")
        << true << (champ("/un/") + champ("/deux/") + QByteArray("/trois/")) << Lignes{}
        << (champ("/un/") + champ("/deux/") + QByteArray("/trois/"))
        << lignes({"/un/", "/deux/", "/trois/"});
    // Saving over 130 bytes leaves exactly one full record, because the 30 'x' are overwritten by
    // the fields' padding up to 500.
    QTest::newRow("130 bytes then saved")
        << true << (champ("/un/") + champ("/deux/") + QByteArray(30, 'x')) << lignes({"/a/", "/b/"})
        << record({"/a/", "/b/"}) << lignes({"/a/", "/b/"});
}

void TestModule1::enregistrement()
{
    QFETCH(bool, existe);
    QFETCH(QByteArray, avant);
    QFETCH(Lignes, tapees);
    QFETCH(QByteArray, apres);
    QFETCH(Lignes, relues);

    QTemporaryDir dossier;
    const QString chemin = dossier.filePath("Vitrane.vtq");
    if (existe)
        ecrire(chemin, avant);
    Module1 m(dossier.path());
    QCOMPARE(m.chemin(), chemin);

    // A row whose typed lines are all empty saves nothing, so the file keeps its earlier bytes for
    // the load check.
    const bool sauver =
        std::any_of(tapees.begin(), tapees.end(), [](auto& l) { return !l.isEmpty(); });
    if (sauver)
        QVERIFY(!m.ecrirechemins(1, tapees));
    QCOMPARE(lire(chemin), apres);
    if (sauver)
        QCOMPARE(m.nomfic, "Vitrane.vtq");

    // A fresh module, as at the next start, reads the same.
    Module1 suivant(dossier.path());
    Lignes l;
    // Filling with garbage first shows that the load overwrites every line, blank ones included.
    l.fill("garbage");
    QVERIFY(!suivant.lirechemins(1, l));
    QCOMPARE(l, relues);
    QCOMPARE(suivant.numfic, 1);
    QCOMPARE(lire(chemin), apres); // reading changes nothing
}

// Loading a missing file creates it empty and clears all ten lines. Saving the all-empty lines
// then writes one 500-byte record of spaces.
void TestModule1::fichiermanquantalalecture()
{
    QTemporaryDir dossier;
    Module1 m(dossier.path());
    Lignes l;
    l.fill("x");
    QVERIFY(!m.lirechemins(1, l));
    QCOMPARE(l, Lignes{});
    QVERIFY(QFile::exists(m.chemin()));
    QCOMPARE(QFileInfo(m.chemin()).size(), 0);
    QVERIFY(!m.ecrirechemins(1, Lignes{}));
    QCOMPARE(lire(m.chemin()), QByteArray(500, ' ')); // empty lines are 50 spaces each
}

// Compares with a fixture made by hand outside the program, in both directions. Saving three lines
// must give its 500 bytes exactly, and loading it must give the three lines back, backslashes and
// é included.
void TestModule1::fixtureecriteamain()
{
    const QString fixture = qEnvironmentVariable("VITRANE_TESTDATA") + "/Vitrane-trois.vtq";
    const QByteArray attendu = lire(fixture);
    QCOMPARE(attendu.size(), 500);

    QTemporaryDir dossier;
    Module1 m(dossier.path());
    const Lignes trois = lignes({"/mnt/poste1/garvel/", "\\\\poste2\\c\\educatif\\garvel\\",
                                 QStringLiteral("c:\\\u00e9l\u00e8ves\\")});
    QVERIFY(!m.ecrirechemins(1, trois));
    QCOMPARE(lire(m.chemin()), attendu);

    // QFile::copy does not overwrite an existing file, so the saved file is removed first.
    QFile::remove(m.chemin());
    QVERIFY(QFile::copy(fixture, m.chemin()));
    Lignes l;
    QVERIFY(!m.lirechemins(1, l));
    QCOMPARE(l, trois);
}

void TestModule1::enregistrementdeux()
{
    // Record 2 sits at offset 500; an empty file first gets its one space.
    QTemporaryDir dossier;
    Module1 m(dossier.path());
    QVERIFY(!m.ecrirechemins(2, lignes({"/deux/"})));
    const QByteArray octets = lire(m.chemin());
    // Saving record 2 into an empty file gives 1000 bytes, with record 2 placed at offset 500.
    QCOMPARE(octets.size(), 1000);
    QCOMPARE(octets.at(0), ' ');
    QCOMPARE(octets.mid(500), record({"/deux/"}));
    Lignes l;
    QVERIFY(!m.lirechemins(2, l));
    QCOMPARE(l, lignes({"/deux/"}));
    // Record 0 does not exist; its load fails with error number 63 instead of reading anything.
    QCOMPARE(m.lirechemins(0, l).numero(), 63);
}

void TestModule1::courtpuisvide()
{
    // A record the file no longer holds reads as empty lines, not as the last one read.
    QTemporaryDir dossier;
    Module1 m(dossier.path());
    QVERIFY(!m.ecrirechemins(1, lignes({"/a/", "/b/"})));
    Lignes l;
    QVERIFY(!m.lirechemins(1, l));
    QCOMPARE(l, lignes({"/a/", "/b/"}));
    // Truncating the file to zero bytes puts record 1 past its end.
    ecrire(m.chemin(), QByteArray());
    QVERIFY(!m.lirechemins(1, l));
    QCOMPARE(l, Lignes{});
}

void TestModule1::echecs_data()
{
    // Makes the failing case inside `racine`; gives the parameter file's folder.
    QTest::addColumn<Dossier>("preparer");
    QTest::addColumn<bool>("montage"); // needs a filesystem of its own (root)
    QTest::addColumn<int>("ecriture"); // the error number of a save
    QTest::addColumn<int>("lecture");  // and of a load, 0 when it works
    // Each row's two numbers are what numero() must return for a save and for a load of that case.
    QTest::newRow("the folder does not exist")
        << Dossier([](const QString& r) { return r + "/absent"; }) << false << 76 << 76;
    QTest::newRow("Vitrane.vtq is a folder") << Dossier([](const QString& r) {
        QDir().mkpath(r + "/Vitrane.vtq");
        return r;
    }) << false << 75 << 75;
    QTest::newRow("a pipe named Vitrane.vtq, which must not block")
        << Dossier([](const QString& r) {
               // QVERIFY and QCOMPARE return void on failure, which a lambda returning QString
               // cannot do, so they run in an inner lambda. echecs then checks currentTestFailed.
               [&] {
                   // Opening a pipe that has no writer can block, which the module has to avoid.
                   QCOMPARE(::mkfifo(QFile::encodeName(r + "/Vitrane.vtq").constData(), 0600), 0);
               }();
               return r;
           })
        << false << 54 << 54;
    // Mounting a 64 KiB tmpfs and remounting it read-only needs root; the montage flag makes
    // echecs skip otherwise.
    QTest::newRow("read-only filesystem") << Dossier([](const QString& r) {
        [&] {
            QVERIFY(montages::tmpfs(r, 64 * 1024));
            QVERIFY(montages::lectureseule(r, true));
        }();
        return r;
    }) << true << 70 << 70;
    // An empty file can still be created there: it reads as ten empty lines.
    QTest::newRow("full filesystem") << Dossier([](const QString& r) {
        [&] { QVERIFY(montages::tmpfs(r, 64 * 1024)); }();
        remplir(r + "/remplissage");
        return r;
    }) << true << 61 << 0;
}

void TestModule1::echecs()
{
    QFETCH(Dossier, preparer);
    QFETCH(bool, montage);
    QFETCH(int, ecriture);
    QFETCH(int, lecture);
    if (montage && !montages::disponibles())
        QSKIP("mounting a filesystem needs root");
    QTemporaryDir racine;
    QDir().mkpath(racine.filePath("param"));
    const QString dossier = preparer(racine.filePath("param"));
    // Stops here when preparer failed one of its checks, since preparer cannot return early
    // itself.
    QVERIFY(!QTest::currentTestFailed());

    Module1 m(dossier);
    const Lignes tapees = lignes({"/mnt/p1/", "/mnt/p2/"});
    const Erreur e = m.ecrirechemins(1, tapees);
    // The save reports the row's error number, and its description is never empty.
    QCOMPARE(e.numero(), ecriture);
    QVERIFY(!e.description().isEmpty());

    Lignes l = tapees;
    const Erreur e2 = m.lirechemins(1, l);
    QCOMPARE(e2.numero(), lecture);
    QCOMPARE(l, lecture ? tapees : Lignes{}); // a failed load keeps what the lines held
    if (montage)
        QVERIFY(montages::demonter(racine.filePath("param")));
}

void TestModule1::lectureseuleavecfichier()
{
    // A file that may be read but not written still shows its lines; saving says why not.
    if (!montages::disponibles())
        QSKIP("mounting a filesystem needs root");
    QTemporaryDir racine;
    const QString dossier = racine.filePath("param");
    QDir().mkpath(dossier);
    QVERIFY(montages::tmpfs(dossier, 64 * 1024));
    Module1 m(dossier);
    // The record is saved while the filesystem is still writable; only then is it remounted
    // read-only.
    QVERIFY(!m.ecrirechemins(1, lignes({"/a/"})));
    QVERIFY(montages::lectureseule(dossier, true));
    Lignes l;
    QVERIFY(!m.lirechemins(1, l));
    QCOMPARE(l, lignes({"/a/"}));
    const Erreur e = m.ecrirechemins(1, lignes({"/b/"}));
    // The save is refused with number 70 and cause LectureSeule, and the file keeps the first
    // record.
    QCOMPARE(e.numero(), 70);
    QCOMPARE(e.cause, Cause::LectureSeule);
    QCOMPARE(lire(m.chemin()), record({"/a/"}));
    QVERIFY(montages::demonter(dossier));
}

void TestModule1::liens_data()
{
    // A link named Vitrane.vtq, and whose it is: anyone may plant one in a shared folder.
    QTest::addColumn<bool>("cible");    // whether the file it names exists
    QTest::addColumn<bool>("etranger"); // whether another user owns the link
    QTest::addColumn<bool>("creer");    // the window's read, which creates a missing file
    QTest::addColumn<int>("refus");     // the cause of the refusal, or Aucune when followed
    QTest::addColumn<bool>("chaine");   // the user's own link in front, naming that link
    QTest::newRow("the user's own link is followed")
        << true << false << true << int(Cause::Aucune) << false;
    QTest::newRow("the user's own link, read as the command line reads")
        << true << false << false << int(Cause::Aucune) << false;
    QTest::newRow("another user's link is not followed")
        << true << true << true << int(Cause::LienEtranger) << false;
    QTest::newRow("another user's link, read as the command line reads")
        << true << true << false << int(Cause::LienEtranger) << false;
    // The user's own dangling link is refused with LienPendant, so no file is created at its
    // target even when creer is on.
    QTest::newRow("the user's own dangling link creates nothing")
        << false << false << true << int(Cause::LienPendant) << false;
    QTest::newRow("another user's dangling link creates nothing")
        << false << true << true << int(Cause::LienEtranger) << false;
    QTest::newRow("a chain of the user's own links is followed")
        << true << false << true << int(Cause::Aucune) << true;
    // A single foreign link anywhere in the chain is enough for the refusal.
    QTest::newRow("the user's link to another user's link is not followed")
        << true << true << true << int(Cause::LienEtranger) << true;
}

void TestModule1::liens()
{
    QFETCH(bool, cible);
    QFETCH(bool, etranger);
    QFETCH(bool, creer);
    QFETCH(int, refus);
    QFETCH(bool, chaine);
    // Giving a link to another owner needs root; rows with only the user's own links run as any
    // user.
    if (etranger && ::geteuid() != 0)
        QSKIP("giving a link to another user needs root");

    QTemporaryDir salle, ailleurs;
    // The target lives in a second temporary folder, so a link that is followed reaches outside
    // the module's folder.
    const QString precieux = ailleurs.filePath("precieux.conf");
    // The text after the record shows whether a save through the link rewrites only the record's
    // bytes.
    const QByteArray contenuprecieux = record({"/a/", "/b/"}) + "la suite du fichier";
    if (cible)
        ecrire(precieux, contenuprecieux);
    const QString vtq = salle.filePath("Vitrane.vtq");
    // With a chain, the case's link sits in another folder, behind the user's own.
    const QString lien = chaine ? ailleurs.filePath("milieu") : vtq;
    QVERIFY(QFile::link(precieux, lien));
    if (etranger)
        QCOMPARE(::lchown(QFile::encodeName(lien).constData(), 65534, 65534), 0);
    if (chaine)
        QVERIFY(QFile::link(lien, vtq));

    Module1 m(salle.path());
    m.creer = creer;
    Lignes l = lignes({"/tape/"});
    // The load and the save must both stop with the same cause as the row.
    const Erreur lu = m.lirechemins(1, l);
    const Erreur ecrit = m.ecrirechemins(1, lignes({"/nouveau/"}));
    QCOMPARE(int(lu.cause), refus);
    QCOMPARE(int(ecrit.cause), refus);
    if (refus == int(Cause::Aucune)) {
        QCOMPARE(l, lignes({"/a/", "/b/"}));
        // A followed link is read and written through: its first 500 bytes become the new record,
        // and the text after it remains.
        QCOMPARE(lire(precieux), record({"/nouveau/"}) + "la suite du fichier");
        return;
    }
    QVERIFY(lu.description().contains("lien symbolique"));
    QCOMPARE(l, lignes({"/tape/"})); // a refused load keeps what the lines held
    // A refusal creates no missing target and leaves an existing target's bytes as they were.
    QCOMPARE(QFileInfo::exists(precieux), cible);
    if (cible)
        QCOMPARE(lire(precieux), contenuprecieux);
    // The link itself is neither removed nor replaced by a regular file.
    QCOMPARE(QFileInfo(vtq).isSymLink(), true);
}

QTEST_GUILESS_MAIN(TestModule1)
#include "tst_module1.moc"
