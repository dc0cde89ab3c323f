// Bringing the pupils' work back from the real servers of the private network (run by
// smb/reseau.sh), through the command line as a keeper runs it: shares as schools leave
// them, another SMB2 server, a password share, a station that never answers, a local line
// beside them; what lands, what each line says, and that no station is changed at all. Then
// Ctrl+C in the middle of large files, and the results a script reads.
#include "lignedecommande_support.h"
#include "support/arbres.h"
#include "support/bride.h"
#include "support/fichiers.h"
#include "support/muet.h"
#include "support/salle.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

const QString programme = QStringLiteral(VITRANE_PROGRAMME);
const char* const partages[] = {"c", "prive", "invite", "caches", "dates", "autre", "lecture"};

} // namespace

class TestRamassageReseau : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void stations_data();
    void stations();
    void interruption();
    void modifiependant();
    void json();

private:
    // Every share's tree as the server's system sees it, and the local line's.
    Arbre postes() const;

    Salle salle;
    std::unique_ptr<Muet> muet;
    std::unique_ptr<QTemporaryDir> local;
    QString travail, vers, eleve;
};

void TestRamassageReseau::initTestCase()
{
    const std::optional<Salle> s = Salle::ouverte();
    if (!s)
        QSKIP(Salle::absente);
    salle = *s;
    muet = std::make_unique<Muet>("127.0.0.3");
    QVERIFY(muet->ok());
}

void TestRamassageReseau::cleanupTestCase()
{
    muet.reset();
}

void TestRamassageReseau::init()
{
    salle.vider({"c", "prive", "invite", "caches", "dates", "autre", "lecture"});
    local = std::make_unique<QTemporaryDir>();
    travail = local->filePath("salle");
    vers = local->filePath("Ramassage");
    eleve = local->filePath("eleve1");
    QVERIFY(QDir().mkpath(travail));
    QVERIFY(QDir().mkpath(eleve));
}

Arbre TestRamassageReseau::postes() const
{
    Arbre a;
    for (const char* p : partages) {
        const Arbre un = releve(salle.partages + "/" + p);
        for (auto it = un.cbegin(); it != un.cend(); ++it)
            a.insert(QString::fromLatin1(p) + "/" + it.key(), it.value());
    }
    const Arbre l = releve(eleve);
    for (auto it = l.cbegin(); it != l.cend(); ++it)
        a.insert("eleve1/" + it.key(), it.value());
    return a;
}

void TestRamassageReseau::stations_data()
{
    QTest::addColumn<QStringList>("lignes"); // "%l": the local line
    QTest::addColumn<Arbre>("contenus");     // written on the stations: "share/path"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QStringList>("sortie");
    QTest::addColumn<Arbre>("ramasse"); // what lands in the collection's folder

    const QByteArray gros = QByteArray("Réponse 1 : x = 2\n").repeated(200000);
    const QString pdg = QString(240, QLatin1Char('p')) + ".odt";
    QTest::newRow("a guest share: a file, a folder, not the rest")
        << QStringList{"\\\\poste1\\c\\"}
        << Arbre{{"c/cr-1.odt", gros}, {"c/cr-images/a.png", "png"}, {"c/notes.txt", "n"}}
        << QStringList{"--ramasser", "cr-*"} << 0
        << QStringList{"poste 1 : \\\\poste1\\c\\ : ramassé : 2 fichiers, 3,6 Mo",
                       "1 poste ramassé sur 1.", "Ramassé dans « %v »."}
        << Arbre{{"poste1", dossiermarque},
                 {"poste1/cr-1.odt", gros},
                 {"poste1/cr-images", dossiermarque},
                 {"poste1/cr-images/a.png", "png"}};
    QTest::newRow("shares as schools leave them, another SMB2 server, a station that never "
                  "answers, a local line")
        << QStringList{"\\\\poste1\\invite\\", "\\\\poste1\\caches\\", "\\\\autre\\c\\",
                       "\\\\muet\\c\\", "%l/"}
        << Arbre{{"invite/CR.ODT", "invité"},
                 {"caches/cr.odt", "caché"},
                 {"autre/cr.odt", gros},
                 {"eleve1/cr.odt", "local"},
                 {"eleve1/Cr.odt", "autre casse"}}
        << QStringList{"--ramasser", "cr.odt"} << 1
        << QStringList{"poste 1 : \\\\poste1\\invite\\ : ramassé : 1 fichier, 7 octets",
                       "poste 2 : \\\\poste1\\caches\\ : ramassé : 1 fichier, 6 octets",
                       "poste 3 : \\\\autre\\c\\ : ramassé : 1 fichier, 3,6 Mo",
                       "poste 4 : \\\\muet\\c\\ : délai dépassé",
                       "poste 5 : %l/ : ramassé : 1 fichier, 5 octets",
                       "4 postes ramassés sur 5.",
                       "Ramassé dans « %v »."}
        << Arbre{{"poste1", dossiermarque},
                 {"poste1/CR.ODT", "invité"},
                 {"poste1 (ligne 2)", dossiermarque},
                 {"poste1 (ligne 2)/cr.odt", "caché"},
                 {"autre", dossiermarque},
                 {"autre/cr.odt", gros},
                 {"eleve1 (ligne 5)", dossiermarque},
                 {"eleve1 (ligne 5)/cr.odt", "local"}};
    QTest::newRow("a password share, the account from a file; nothing on another")
        << QStringList{"\\\\poste1\\prive\\", "\\\\poste2\\c\\"}
        << Arbre{{"prive/" + pdg, "long nom"}, {"c/autre.txt", "x"}}
        << QStringList{"--ramasser", "--identification", "%id", "*.odt"} << 0
        << QStringList{"poste 1 : \\\\poste1\\prive\\ : ramassé : 1 fichier, 8 octets",
                       "poste 2 : \\\\poste2\\c\\ : rien à ramasser", "2 postes ramassés sur 2.",
                       "Ramassé dans « %v »."}
        << Arbre{{"poste1", dossiermarque}, {"poste1/" + pdg, "long nom"}};
    // Nothing to write there, not even a probe: a share that takes no writing gives its work.
    QTest::newRow("a read-only share")
        << QStringList{"\\\\poste1\\lecture\\"}
        << Arbre{{"lecture/cr.odt", "lu seulement"}, {"lecture/cr/suite.odt", "suite"}}
        << QStringList{"--ramasser", "cr*"} << 0
        << QStringList{"poste 1 : \\\\poste1\\lecture\\ : ramassé : 2 fichiers, 17 octets",
                       "1 poste ramassé sur 1.", "Ramassé dans « %v »."}
        << Arbre{{"poste1", dossiermarque},
                 {"poste1/cr.odt", "lu seulement"},
                 {"poste1/cr", dossiermarque},
                 {"poste1/cr/suite.odt", "suite"}};
    QTest::newRow("a password share, nobody to ask")
        << QStringList{"\\\\poste1\\prive\\"} << Arbre{{"prive/cr.odt", "x"}}
        << QStringList{"--ramasser", "cr.odt"} << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\ : identification nécessaire",
                       "0 poste ramassé sur 1."}
        << Arbre{};
}

void TestRamassageReseau::stations()
{
    QFETCH(QStringList, lignes);
    QFETCH(Arbre, contenus);
    QFETCH(QStringList, arguments);
    QFETCH(int, statut);
    QFETCH(QStringList, sortie);
    QFETCH(Arbre, ramasse);
    for (auto it = contenus.cbegin(); it != contenus.cend(); ++it) {
        const QString p = it.key().section('/', 0, 0), reste = it.key().section('/', 1);
        const QString racine = p == QLatin1String("eleve1") ? eleve : salle.partages + "/" + p;
        ecrirearbre(racine, {{reste, it.value()}});
    }
    lignes.replaceInStrings("%l", eleve);
    ecrirevtq(travail, lignes);
    const QString fichiercompte = local->filePath("compte");
    ecrirecompte(fichiercompte,
                 QStringLiteral("username = %1\npassword = %2\n")
                     .arg(salle.eleve.utilisateur, salle.eleve.motdepasse)
                     .toUtf8(),
                 0600);
    arguments.replaceInStrings("%id", fichiercompte);
    const Arbre avant = postes();

    const Execution r = lancer(programme, arguments + QStringList{"--vers", vers}, travail);

    QVERIFY2(r.fini, "the program did not end");
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    sortie.replaceInStrings("%l", eleve);
    sortie.replaceInStrings("%v", vers);
    QCOMPARE(lignesde(r.sortie), sortie);
    QCOMPARE(r.statut, statut);
    // Read only: not a name, a size, a date or an inode changed on any station.
    QCOMPARE(postes(), avant);
    const Arbre la = lirearbre(vers);
    QCOMPARE(la, ramasse);
    // Each file with its date from the station.
    for (auto it = ramasse.cbegin(); it != ramasse.cend(); ++it) {
        if (it.value() == dossiermarque)
            continue;
        const QString nom = it.key().section('/', 1);
        QString origine;
        for (auto c = contenus.cbegin(); c != contenus.cend(); ++c)
            if (c.key().section('/', 1) == nom && c.value() == it.value())
                origine = c.key();
        const QString p = origine.section('/', 0, 0);
        const QString racine = p == QLatin1String("eleve1") ? eleve : salle.partages + "/" + p;
        QCOMPARE(QFileInfo(vers + "/" + it.key()).lastModified().toSecsSinceEpoch(),
                 QFileInfo(racine + "/" + nom).lastModified().toSecsSinceEpoch());
    }
}

// Ctrl+C once a first file is read whole (its name waits for the folder's end), on a slow
// link: complete files only, no temporary file left, the station unchanged, and the status
// says so.
void TestRamassageReseau::interruption()
{
    Arbre arbre;
    for (int i = 0; i < 8; ++i)
        arbre.insert(QStringLiteral("cr-%1.odt").arg(i),
                     QByteArray::number(i) + aleatoire(2 << 20));
    ecrirearbre(salle.partages + "/c", arbre);
    ecrirevtq(travail, {"\\\\poste1\\c\\"});
    const Arbre avant = postes();
    const QString ici = vers + "/poste1";
    auto arrives = [&] {
        QStringList l = contenu(ici);
        l.removeIf([&](const QString& n) { return !arbre.contains(n); });
        return l;
    };
    Execution r;
    {
        Bride bride("20mbit");
        QVERIFY(bride.ok());
        r = lancer(programme, {"--ramasser", "--vers", vers, "cr-*"}, travail, [&](qint64 pid) {
            // Two files in the folder: one read whole, the next under way.
            QTRY_VERIFY_WITH_TIMEOUT(contenu(ici).size() >= 2, 60000);
            ::kill(pid_t(pid), SIGINT);
        });
    }
    QVERIFY2(r.fini, "the program did not end");
    QCOMPARE(r.statut, 1);
    const QStringList sortie = lignesde(r.sortie);
    QVERIFY2(sortie.value(0).contains(QStringLiteral("non copié (copie annulée)")),
             qPrintable(sortie.value(0)));
    QCOMPARE(postes(), avant);
    const QStringList la = arrives();
    QVERIFY(!la.isEmpty() && la.size() < arbre.size());
    QCOMPARE(contenu(ici), la);
    for (const QString& n : la)
        QCOMPARE(lire(ici + "/" + n), arbre.value(n));
}

// Pupils still saving while their files are read: a file whose size or date changed since
// it was listed is not kept, not even whole as it was read, and the line says so.
void TestRamassageReseau::modifiependant()
{
    Arbre arbre;
    for (int i = 0; i < 4; ++i)
        arbre.insert(QStringLiteral("cr-%1.odt").arg(i), aleatoire(2 << 20));
    ecrirearbre(salle.partages + "/c", arbre);
    ecrirevtq(travail, {"\\\\poste1\\c\\"});
    const QString ici = vers + "/poste1";
    Execution r;
    {
        Bride bride("20mbit");
        QVERIFY(bride.ok());
        r = lancer(programme, {"--ramasser", "--detail", "--vers", vers, "cr-*"}, travail,
                   [&](qint64) {
                       // Once the first file is being read, every pupil saves again.
                       QTRY_VERIFY_WITH_TIMEOUT(!contenu(ici).isEmpty(), 60000);
                       for (auto it = arbre.cbegin(); it != arbre.cend(); ++it) {
                           QFile f(salle.partages + "/c/" + it.key());
                           QVERIFY(f.open(QIODevice::Append));
                           f.write("\nune ligne de plus");
                       }
                   });
    }
    QVERIFY2(r.fini, "the program did not end");
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(r.statut, 1);
    const QStringList sortie = lignesde(r.sortie);
    QVERIFY2(
        sortie.value(0).startsWith("poste 1 : \\\\poste1\\c\\ : 0 fichier sur 4 ramassé — cr-"),
        qPrintable(sortie.value(0)));
    QCOMPARE(sortie.filter(" : modifié pendant le ramassage").size(), 5);
    QCOMPARE(contenu(ici), QStringList());
}

void TestRamassageReseau::json()
{
    // One object a station, then the summing up; every line parses on its own.
    ecrirearbre(salle.partages + "/c", {{"cr.odt", "vingt octets pile !!"}});
    ecrirevtq(travail, {"\\\\poste1\\c\\", "\\\\poste1\\invite\\", "\\\\muet\\c\\"});
    const Execution r =
        lancer(programme, {"--ramasser", "--format", "json", "--vers", vers, "cr.odt"}, travail);
    QVERIFY2(r.fini, "the program did not end");
    QCOMPARE(r.statut, 1);
    QList<QJsonObject> objets;
    for (const QString& l : lignesde(r.sortie)) {
        QJsonParseError e{};
        const QJsonDocument d = QJsonDocument::fromJson(l.toUtf8(), &e);
        QVERIFY2(e.error == QJsonParseError::NoError && d.isObject(), qPrintable(l));
        objets << d.object();
    }
    QCOMPARE(objets.size(), 4);
    QCOMPARE(objets[0]["resultat"].toString(), QStringLiteral("ramasse"));
    QCOMPARE(objets[0]["fichiers"].toInt(), 1);
    QCOMPARE(objets[0]["octets"].toInt(), 20);
    QCOMPARE(objets[0]["vers"].toString(), vers + "/poste1");
    QCOMPARE(objets[1]["resultat"].toString(), QStringLiteral("rien"));
    QCOMPARE(objets[2]["resultat"].toString(), QStringLiteral("echec"));
    QCOMPARE(objets[2]["cause"].toString(), QStringLiteral("delai-depasse"));
    QCOMPARE(objets[3]["objet"].toString(), QStringLiteral("bilan"));
    QCOMPARE(objets[3]["commande"].toString(), QStringLiteral("ramasser"));
    QCOMPARE(objets[3]["statut"].toInt(), 1);
    QCOMPARE(objets[3]["vers"].toString(), vers);
}

QTEST_GUILESS_MAIN(TestRamassageReseau)
#include "tst_ramassagereseau.moc"
