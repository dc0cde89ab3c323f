// Bringing the pupils' work back from local lines, on real folders: what matches, what
// lands where and with which dates, what is refused, what a file changed while it is read,
// a stop or a full disk leave behind, and that no station is ever changed.
#include "copy/conduite.h"
#include "copy/copiefichier.h"
#include "copy/copietous.h"
#include "copy/ramassage.h"
#include "copy/transport.h"
#include "session/sessioncopie.h"
#include "support/arbres.h"
#include "support/fichiers.h"
#include "support/montages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat reads the entry itself, so a link's own date is returned. st starts zeroed, so a failed
// lstat gives a zero time.
timespec modification(const QString& chemin)
{
    struct stat st {};
    ::lstat(QFile::encodeName(chemin).constData(), &st);
    return st.st_mtim;
}

// The line of a station folder, as typed in the paths window.
Destination ligne(const QString& dossier)
{
    // The trailing slash makes the folder look like a line typed in the paths window; the second
    // argument is left empty.
    return destination(dossier + "/", {});
}

} // namespace

// Adds what a map of contents cannot say to a station folder: links, pipes. Given the
// station's folder and a folder outside it.
using Preparation = std::function<void(const QString& station, const QString& dehors)>;
// Registered so a Preparation can be a column in stations_data.
Q_DECLARE_METATYPE(Preparation)

class TestRamassage : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init before every test function and every data row, so each gets a fresh tree.
    // Replacing tmp deletes the previous QTemporaryDir along with its files.
    void init();

    void motifs_data();
    void motifs();
    void noms_data();
    void noms();
    void stations_data();
    void stations();
    void dates();
    void deuxiemeramassage();
    void changependant();
    void arret();
    void disqueplein();
    void session();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    QString station, vers, dehors;
};

void TestRamassage::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    station = tmp->filePath("poste");
    vers = tmp->filePath("Ramassage");
    dehors = tmp->filePath("dehors");
    QVERIFY(QDir().mkpath(station));
    QVERIFY(QDir().mkpath(dehors));
    // secret.txt sits outside the station, so a followed link would bring it into the collected
    // folder or the check on dehors would see it.
    ecrire(dehors + "/secret.txt", "ne doit jamais partir");
}

// Each row gives a pattern, whether refusmotif refuses it, and which of the candidate names in
// motifs it takes, in that list's order.
void TestRamassage::motifs_data()
{
    QTest::addColumn<QString>("motif");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QStringList>("pris"); // of the names below, those it takes
    QTest::newRow("a name") << "notes.txt" << false << QStringList{"notes.txt"};
    QTest::newRow("a pattern") << "cr-*" << false << QStringList{"cr-1.odt"};
    QTest::newRow("brackets") << "cr-[0-9].odt" << false << QStringList{"cr-1.odt"};
    // A name starting with a dot is taken only when the pattern also starts with one, so "*" skips
    // .cr-cache.
    QTest::newRow("a hidden name only when the pattern says so")
        << ".cr*" << false << QStringList{".cr-cache"};
    QTest::newRow("two dots inside a name are no way out")
        << "compte..odt" << false << QStringList{"compte..odt"};
    // Even "*" never takes the names that copie::nomtemporaire and copie::nomancien give to the
    // copies' temporary and previous files.
    QTest::newRow("everything, but never the copies' own temporary files")
        << "*" << false << QStringList{"cr-1.odt", "CR-2.ODT", "notes.txt", "compte..odt"};
    QTest::newRow("the folder above") << ".." << true << QStringList{};
    QTest::newRow("the folder itself") << "." << true << QStringList{};
    QTest::newRow("a path") << "../autre/*.odt" << true << QStringList{};
    QTest::newRow("a sub-folder's path") << "cours/cr.odt" << true << QStringList{};
    QTest::newRow("a Windows path") << "..\\cr.odt" << true << QStringList{};
    QTest::newRow("an absolute path") << "/etc/passwd" << true << QStringList{};
    QTest::newRow("empty") << "" << true << QStringList{};
    QTest::newRow("a control character") << "cr\n*" << true << QStringList{};
}

void TestRamassage::motifs()
{
    QFETCH(QString, motif);
    QFETCH(bool, refuse);
    QFETCH(QStringList, pris);
    // refusmotif returns a reason, which is empty when the pattern is accepted.
    QCOMPARE(!ramassage::refusmotif(motif).isEmpty(), refuse);
    if (refuse)
        return;
    QStringList vus;
    for (const QByteArray& n :
         {QByteArray("cr-1.odt"), QByteArray("CR-2.ODT"), QByteArray("notes.txt"),
          QByteArray(".cr-cache"), QByteArray("compte..odt"), copie::nomtemporaire(),
          copie::nomancien("notes.txt")})
        if (ramassage::correspond(n, {motif}, false))
            vus << QString::fromUtf8(n);
    QCOMPARE(vus, pris);
    // A station that folds case takes the other case too.
    if (motif == QLatin1String("cr-*"))
        QVERIFY(ramassage::correspond("CR-2.ODT", {motif}, true));
}

// A network line is named after its station; a later line for a station name already taken,
// compared without regard to case, adds " (ligne N)" with N counted from 1. A local line always
// gets its last folder plus its line number. A hidden folder loses its dot, and the root gives
// "poste".
void TestRamassage::noms_data()
{
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QStringList>("noms");
    QTest::newRow("network lines: the station's name")
        << QStringList{"\\\\poste07\\c\\travail\\", "smb://poste08/c/", "//poste09/eleves/"}
        << QStringList{"poste07", "poste08", "poste09"};
    QTest::newRow("two shares of one station, and one spelt in capitals")
        << QStringList{"\\\\poste07\\c\\", "\\\\poste07\\d\\", "\\\\POSTE07\\e\\"}
        << QStringList{"poste07", "poste07 (ligne 2)", "POSTE07 (ligne 3)"};
    QTest::newRow("local lines: the last folder and the line")
        << QStringList{"/srv/salle/eleve1/", "/srv/salle/eleve1", "/mnt/p1/travail/"}
        << QStringList{"eleve1 (ligne 1)", "eleve1 (ligne 2)", "travail (ligne 3)"};
    QTest::newRow("a hidden folder or the root still give a name")
        << QStringList{"/home/.salle/", "/"} << QStringList{"salle (ligne 1)", "poste (ligne 2)"};
}

void TestRamassage::noms()
{
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, noms);
    QStringList pris;
    for (int i = 0; i < lignes.size(); ++i)
        pris << ramassage::nomligne(i, lignes[i], pris);
    QCOMPARE(pris, noms);
}

void TestRamassage::stations_data()
{
    QTest::addColumn<Arbre>("poste");
    QTest::addColumn<Preparation>("preparation");
    QTest::addColumn<QStringList>("motifs");
    QTest::addColumn<Arbre>("ramasse"); // what lands in the line's folder; none: no folder
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<int>("copies");

    const Preparation rien;
    // 251 'e' plus ".odt" make a 255-byte name.
    const QByteArray long255(251, 'e');
    QTest::newRow("a file by its name")
        << Arbre{{"exercice.odt", "réponse"}, {"autre.odt", "x"}} << rien
        << QStringList{"exercice.odt"} << Arbre{{"exercice.odt", "réponse"}} << QStringList{} << 1;
    // copies counts files: cr-1, cr-2 and a.png make 3. The folders, including the empty cr-vide,
    // are recreated but not counted.
    QTest::newRow("a pattern: files and a folder with its tree")
        << Arbre{{"cr-1.odt", "un"},
                 {"cr-2.odt", "deux"},
                 {"notes.txt", "n"},
                 {"cr-dossier/images/a.png", "png"},
                 {"cr-vide/", ""}}
        << rien << QStringList{"cr-*"}
        << Arbre{{"cr-1.odt", "un"},
                 {"cr-2.odt", "deux"},
                 {"cr-dossier", dossiermarque},
                 {"cr-dossier/images", dossiermarque},
                 {"cr-dossier/images/a.png", "png"},
                 {"cr-vide", dossiermarque}}
        << QStringList{} << 3;
    QTest::newRow("two patterns") << Arbre{{"a.odt", "a"}, {"b.ods", "b"}, {"c.txt", "c"}} << rien
                                  << QStringList{"*.odt", "*.ods"}
                                  << Arbre{{"a.odt", "a"}, {"b.ods", "b"}} << QStringList{} << 2;
    QTest::newRow("nothing matches: no folder")
        << Arbre{{"notes.txt", "n"}} << rien << QStringList{"*.odt"} << Arbre{} << QStringList{}
        << 0;
    // Neither the link to the outside file nor the link to the outside folder is followed; each
    // appears in details instead.
    QTest::newRow("a link out of the station's folder is never followed")
        << Arbre{{"cr-1.odt", "un"}} << Preparation([](const QString& s, const QString& d) {
               QVERIFY(QFile::link(d + "/secret.txt", s + "/cr-lien"));
               QVERIFY(QDir().mkpath(s + "/cr-dossier"));
               QVERIFY(QFile::link(d, s + "/cr-dossier/vers-dehors"));
           })
        << QStringList{"cr-*"} << Arbre{{"cr-1.odt", "un"}, {"cr-dossier", dossiermarque}}
        << QStringList{"cr-dossier/vers-dehors : lien symbolique, non suivi",
                       "cr-lien : lien symbolique, non suivi"}
        << 1;
    QTest::newRow("a pipe is never read")
        << Arbre{{"cr.odt", "x"}} << Preparation([](const QString& s, const QString&) {
               QCOMPARE(::mkfifo(QFile::encodeName(s + "/cr-tube").constData(), 0644), 0);
           })
        << QStringList{"cr*"} << Arbre{{"cr.odt", "x"}}
        << QStringList{"cr-tube : pas un fichier ordinaire (c'est un tube)"} << 1;
    QTest::newRow("a 255-byte name")
        << Arbre{{QString::fromLatin1(long255) + ".odt", "long"}} << rien << QStringList{"*.odt"}
        << Arbre{{QString::fromLatin1(long255) + ".odt", "long"}} << QStringList{} << 1;
    // Even with "*" and ".*", the temporary and previous-copy files stay on the station and are
    // not collected.
    QTest::newRow("the copies' own temporary files stay where they are")
        << Arbre{{QString::fromLatin1(copie::nomtemporaire()), "moitié"},
                 {QString::fromLatin1(copie::nomancien("cr.odt")), "ancien"},
                 {"cr.odt", "entier"}}
        << rien << QStringList{"*", ".*"} << Arbre{{"cr.odt", "entier"}} << QStringList{} << 1;
}

void TestRamassage::stations()
{
    QFETCH(Arbre, poste);
    QFETCH(Preparation, preparation);
    QFETCH(QStringList, motifs);
    QFETCH(Arbre, ramasse);
    QFETCH(QStringList, details);
    QFETCH(int, copies);
    ecrirearbre(station, poste);
    if (preparation)
        preparation(station, dehors);
    // The station and the outside folder are recorded beforehand, to check afterwards that
    // collecting changed neither of them.
    const Arbre avant = releve(station);
    const Arbre dehorsavant = releve(dehors);

    copie::ResultatDossier r;
    // "poste07" names the line's folder under vers; the empty braces pass a default Conduite.
    const Erreur e = ramassage::ramasser(ligne(station), motifs, vers, "poste07", {}, r);

    QCOMPARE(e, Erreur{});
    QCOMPARE(releve(station), avant);
    QCOMPARE(releve(dehors), dehorsavant);
    QCOMPARE(r.copies, copies);
    // details are sorted so the comparison does not depend on the order of the walk.
    QStringList dits = ::details(r);
    dits.sort();
    QCOMPARE(dits, details);
    // When nothing matched and nothing was reported, no folder is made and r.ou stays empty.
    if (ramasse.isEmpty() && details.isEmpty()) {
        QVERIFY(r.ou.isEmpty());
        QVERIFY(!QFileInfo::exists(vers + "/poste07"));
        return;
    }
    QCOMPARE(r.ou, vers + "/poste07");
    QCOMPARE(lirearbre(r.ou), ramasse);
}

void TestRamassage::dates()
{
    // Who worked last shows: each file and folder keeps its date from the station.
    ecrirearbre(station, {{"cr/devoir.odt", "fini"}, {"cr.odt", "x"}});
    // Distinct times, one with nanoseconds, show that the whole timestamp is copied, not just the
    // seconds.
    const timespec t1{1700000000, 123456789}, t2{1600000000, 5};
    const timespec un[2] = {t1, t1}, deux[2] = {t2, t2};
    // AT_SYMLINK_NOFOLLOW sets the entry's own time, matching the lstat that reads it back.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(station + "/cr/devoir.odt").constData(), un,
                         AT_SYMLINK_NOFOLLOW),
             0);
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(station + "/cr.odt").constData(), deux,
                         AT_SYMLINK_NOFOLLOW),
             0);
    copie::ResultatDossier r;
    QCOMPARE(ramassage::ramasser(ligne(station), {"cr*"}, vers, "p", {}, r), Erreur{});
    const timespec a = modification(r.ou + "/cr/devoir.odt"), b = modification(r.ou + "/cr.odt");
    QCOMPARE(a.tv_sec, t1.tv_sec);
    QCOMPARE(a.tv_nsec, t1.tv_nsec);
    QCOMPARE(b.tv_sec, t2.tv_sec);
    QCOMPARE(b.tv_nsec, t2.tv_nsec);
}

void TestRamassage::deuxiemeramassage()
{
    // A second collection into the same folder never touches the first one.
    ecrire(station + "/cr.odt", "premier");
    copie::ResultatDossier r1, r2;
    QCOMPARE(ramassage::ramasser(ligne(station), {"cr.odt"}, vers, "poste07", {}, r1), Erreur{});
    const Arbre premier = releve(r1.ou);
    ecrire(station + "/cr.odt", "second, plus long");
    QCOMPARE(ramassage::ramasser(ligne(station), {"cr.odt"}, vers, "poste07", {}, r2), Erreur{});
    QCOMPARE(r1.ou, vers + "/poste07");
    // The second run gets a new folder ending in " (2)" rather than writing into the first one.
    QCOMPARE(r2.ou, vers + "/poste07 (2)");
    QCOMPARE(releve(r1.ou), premier);
    QCOMPARE(lire(r1.ou + "/cr.odt"), QByteArray("premier"));
    QCOMPARE(lire(r2.ou + "/cr.odt"), QByteArray("second, plus long"));
}

void TestRamassage::changependant()
{
    // A pupil still writing: the file read is no whole version of it, and is not kept.
    const QByteArray gros(8 << 20, 'g');
    ecrire(station + "/cr.odt", gros);
    ecrire(station + "/cr-autre.odt", "stable");
    bool change = false;
    Conduite c;
    // On the first progress report strictly between 0 and the total, text is appended to the
    // station's file, so the file changes while it is being read.
    c.avance = [&](qint64 fait, qint64 total) {
        if (!change && fait > 0 && fait < total) {
            change = true;
            QFile f(station + "/cr.odt");
            QVERIFY(f.open(QIODevice::Append));
            f.write("encore une ligne");
        }
    };
    copie::ResultatDossier r;
    const Erreur e = ramassage::ramasser(ligne(station), {"cr*"}, vers, "p", c, r);
    QVERIFY(change);
    // The collection ends with ModifieRamassage. Only the stable file is kept, and no temporary
    // file remains anywhere under vers.
    QCOMPARE(e.cause, Cause::ModifieRamassage);
    QCOMPARE(::details(r), QStringList{"cr.odt : modifié pendant le ramassage"});
    QCOMPARE(lirearbre(r.ou), (Arbre{{"cr-autre.odt", "stable"}}));
    QVERIFY(temporaires(lirearbre(vers)).isEmpty());
}

void TestRamassage::arret()
{
    // Stopped in the middle: complete files only, no temporary file, a failure said.
    for (int i = 0; i < 6; ++i)
        ecrire(station + QStringLiteral("/cr-%1.odt").arg(i), QByteArray(2 << 20, char('a' + i)));
    Arret stop;
    Conduite c;
    c.arret = &stop;
    c.avance = [&](qint64 fait, qint64) {
        // No single 2 MiB file passes 5 MiB, so fait must count across files for the stop to be
        // triggered partway through the collection.
        if (fait > (5 << 20))
            stop.declencher();
    };
    const Arbre avant = releve(station);
    copie::ResultatDossier r;
    const Erreur e = ramassage::ramasser(ligne(station), {"cr-*"}, vers, "p", c, r);
    QCOMPARE(e.cause, Cause::Annulee);
    QCOMPARE(releve(station), avant);
    const Arbre la = lirearbre(r.ou);
    QVERIFY(temporaires(la).isEmpty());
    QVERIFY(la.size() < 6);
    for (auto it = la.cbegin(); it != la.cend(); ++it)
        QCOMPARE(it.value(), lire(station + "/" + it.key()));
    // Each of the six matched files is counted once, either as copied or as a failure.
    QCOMPARE(r.copies + r.echecs.size(), 6);
}

void TestRamassage::disqueplein()
{
    if (!montages::disponibles())
        QSKIP("needs root, for a small filesystem of the test's own");
    QVERIFY(QDir().mkpath(vers));
    // A 3 MiB filesystem cannot hold four 1 MiB files, so the disk fills during the collection.
    QVERIFY(montages::tmpfs(vers, 3 << 20));
    for (int i = 0; i < 4; ++i)
        ecrire(station + QStringLiteral("/cr-%1.odt").arg(i), QByteArray(1 << 20, char('a' + i)));
    const Arbre avant = releve(station);
    copie::ResultatDossier r;
    const Erreur e = ramassage::ramasser(ligne(station), {"cr-*"}, vers, "p", {}, r);
    QCOMPARE(e.cause, Cause::DisquePlein);
    QCOMPARE(releve(station), avant);
    const Arbre la = lirearbre(r.ou);
    QVERIFY(temporaires(la).isEmpty());
    // At least one file fits and not all four do; the folder then holds exactly the copied files,
    // each of them whole.
    QVERIFY(r.copies >= 1 && r.copies < 4);
    QCOMPARE(la.size(), r.copies);
    for (auto it = la.cbegin(); it != la.cend(); ++it)
        QCOMPARE(it.value(), lire(station + "/" + it.key()));
    QVERIFY(montages::demonter(vers));
}

void TestRamassage::session()
{
    // Three lines: one with work, one without, one missing; then again the failed one only,
    // once it is there.
    ecrire(station + "/cr.odt", "travail");
    const QString vide = tmp->filePath("vide"), absent = tmp->filePath("absent");
    QVERIFY(QDir().mkpath(vide));
    Lignes lignes;
    lignes[0] = station + "/";
    lignes[2] = vide + "/";
    lignes[5] = absent + "/";
    Transport transport;
    SessionCopie s(transport);
    QSignalSpy finie(&s, &SessionCopie::finie);
    // ramasser only starts the session; the result arrives with the finie signal.
    QVERIFY(s.ramasser({"cr*"}, lignes, vers));
    QVERIFY(finie.wait(60000));
    const RapportCopie r = s.rapport();
    QVERIFY(r.ramassage);
    QCOMPARE(r.lignes.size(), 3);
    // "7 octets" is the size of "travail". The empty folder's line counts as a success with
    // nothing collected, and no folder is made for it.
    QCOMPARE(r.lignes[0].resultat, QStringLiteral("ramassé : 1 fichier, 7 octets"));
    QCOMPARE(r.lignes[1].resultat, QStringLiteral("rien à ramasser"));
    QVERIFY(r.lignes[1].reussi && r.lignes[1].rien);
    QCOMPARE(r.lignes[2].resultat, QStringLiteral("dossier introuvable"));
    QVERIFY(!r.lignes[2].reussi);
    QCOMPARE(r.titre(), QStringLiteral("Le ramassage n'a pas réussi sur tous les postes."));
    QCOMPARE(lirearbre(vers),
             (Arbre{{"poste (ligne 1)", dossiermarque}, {"poste (ligne 1)/cr.odt", "travail"}}));

    QVERIFY(QDir().mkpath(absent));
    ecrire(absent + "/cr.odt", "en retard");
    // reessayer reruns only the failed line, so the first line's folder is not made a second time.
    QVERIFY(s.reessayer());
    QVERIFY(finie.wait(60000));
    // "9 octets" is the size of "en retard".
    QCOMPARE(s.rapport().lignes[2].resultat, QStringLiteral("ramassé : 1 fichier, 9 octets"));
    QCOMPARE(s.rapport().echecs(), 0);
    QCOMPARE(lirearbre(vers), (Arbre{{"poste (ligne 1)", dossiermarque},
                                     {"poste (ligne 1)/cr.odt", "travail"},
                                     {"absent (ligne 6)", dossiermarque},
                                     {"absent (ligne 6)/cr.odt", "en retard"}}));

    // A pattern that could leave a line's folder starts nothing.
    QSignalSpy refusee(&s, &SessionCopie::refusee);
    // The call itself returns true; the refusal arrives through the refusee signal, carrying
    // MotifRefuse.
    QVERIFY(s.ramasser({"../*"}, lignes, vers));
    QVERIFY(refusee.wait(10000));
    QCOMPARE(refusee.first().first().value<SessionCopie::Refus>().motif,
             SessionCopie::Refus::MotifRefuse);
}

QTEST_GUILESS_MAIN(TestRamassage)
#include "tst_ramassage.moc"
