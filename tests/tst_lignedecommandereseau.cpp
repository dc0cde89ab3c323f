// The command line against the real Samba server of the private network (run by
// smb/reseau.sh): an account from a file, a share that refuses guests with nobody to ask,
// the check of a station that never answers, the account typed on a terminal, and a folder
// onto two shares.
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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

const QString programme = QStringLiteral(VITRANE_PROGRAMME);
const QString nom = QStringLiteral("leçon du jour.txt");

} // namespace

class TestLigneDeCommandeReseau : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void cas_data();
    void cas();
    void terminal_data();
    void terminal();
    void interruptionauterminal();
    void dossier();
    void interruptiondossier();
    void json_data();
    void json();
    void dejaajour_data();
    void dejaajour();
    void dossierdejaajour();
    void comparer_data();
    void comparer();
    void dossiercompare();

private:
    // "%n" stands for the file's name, "%u" and "%p" for the password share's account.
    QString remplacer(QString s) const;
    QStringList remplacer(const QStringList& l) const;
    void verifierpartages(const QStringList& arrivees);

    Salle salle;
    std::unique_ptr<Muet> muet;
    std::unique_ptr<QTemporaryDir> local;
    QString travail;
    QString source;
    QByteArray donnees;
};

void TestLigneDeCommandeReseau::initTestCase()
{
    const std::optional<Salle> s = Salle::ouverte();
    if (!s)
        QSKIP(Salle::absente);
    salle = *s;
    muet = std::make_unique<Muet>("127.0.0.3");
    QVERIFY(muet->ok());
}

void TestLigneDeCommandeReseau::cleanupTestCase()
{
    muet.reset();
}

void TestLigneDeCommandeReseau::init()
{
    salle.vider({"c", "prive", "plein", "invite", "caches", "dates"});
    local = std::make_unique<QTemporaryDir>();
    travail = local->filePath("travail");
    QVERIFY(QDir().mkpath(travail));
    source = local->filePath(nom);
    donnees = QByteArray("Exercice 1 : \xe9quations\r\n").repeated(50000);
    ecrire(source, donnees);
}

QString TestLigneDeCommandeReseau::remplacer(QString s) const
{
    return s.replace(QLatin1String("%n"), nom)
        .replace(QLatin1String("%u"), salle.eleve.utilisateur)
        .replace(QLatin1String("%p"), salle.eleve.motdepasse)
        .replace(QLatin1String("%U"), salle.prof.utilisateur)
        .replace(QLatin1String("%P"), salle.prof.motdepasse);
}

QStringList TestLigneDeCommandeReseau::remplacer(const QStringList& l) const
{
    QStringList r;
    for (const QString& s : l)
        r << remplacer(s);
    return r;
}

void TestLigneDeCommandeReseau::verifierpartages(const QStringList& arrivees)
{
    // The file where it should be, byte for byte, and nothing else on any share.
    for (const char* p : {"c", "prive", "invite", "caches", "dates"}) {
        const QStringList attendu =
            arrivees.contains(QString::fromLatin1(p)) ? QStringList{nom} : QStringList{};
        QCOMPARE(contenu(salle.partages + "/" + p), attendu);
    }
    for (const QString& a : arrivees)
        QCOMPARE(lire(salle.partages + "/" + a + "/" + nom), donnees);
}

void TestLigneDeCommandeReseau::cas_data()
{
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QStringList>("arguments"); // "%id" is the account file, "%s" the source
    QTest::addColumn<QByteArray>("compte");     // the account file's content, if one is given
    QTest::addColumn<int>("statut");
    QTest::addColumn<QStringList>("sortie");   // every line, in order
    QTest::addColumn<QStringList>("arrivees"); // the shares that get the file

    const QStringList prive = {"\\\\poste1\\prive\\"};
    const QByteArray bon = "username = %u\npassword = %p\n";
    const QString pret = "prêt : le dossier existe et prend un nouveau fichier";
    QTest::newRow("an account from a file, a share that refuses guests")
        << prive << QStringList{"--copier", "--identification", "%id", "%s"} << bon << 0
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : copié", "1 copie réussie sur 1."}
        << QStringList{"prive"};
    QTest::newRow("an account from a file, the password after a % in the user name")
        << prive << QStringList{"--copier", "--identification", "%id", "%s"}
        << QByteArray("username = %u%%p\n") << 0
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : copié", "1 copie réussie sur 1."}
        << QStringList{"prive"};
    QTest::newRow("no account and nobody to ask")
        << prive << QStringList{"--copier", "%s"} << QByteArray() << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : identification nécessaire",
                       "Aucune copie n'a réussi (1 tentée)."}
        << QStringList{};
    QTest::newRow("an empty password in the file")
        << prive << QStringList{"--copier", "--identification", "%id", "%s"}
        << QByteArray("username = %u\npassword =\n") << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : mot de passe refusé",
                       "Aucune copie n'a réussi (1 tentée)."}
        << QStringList{};
    QTest::newRow("a wrong password in the file")
        << prive << QStringList{"--copier", "--identification", "%id", "%s"}
        << QByteArray("username = %u\npassword = faux\n") << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : mot de passe refusé",
                       "Aucune copie n'a réussi (1 tentée)."}
        << QStringList{};
    // Refused once, refused for every name of the server: nothing else was tried.
    QTest::newRow("a wrong password in the file, two names of one server")
        << QStringList{"\\\\poste1\\prive\\", "\\\\poste2\\prive\\"}
        << QStringList{"--copier", "--identification", "%id", "%s"}
        << QByteArray("username = %u\npassword = faux\n") << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : mot de passe refusé",
                       "poste 2 : \\\\poste2\\prive\\%n : mot de passe refusé",
                       "Aucune copie n'a réussi (2 tentées)."}
        << QStringList{};
    QTest::newRow("a guest share and a password share, the account from a file")
        << QStringList{"\\\\poste1\\c\\", "smb://poste2/prive/"}
        << QStringList{"--copier", "%s", "--identification", "%id"} << bon << 0
        << QStringList{"poste 1 : \\\\poste1\\c\\%n : copié",
                       "poste 2 : smb://poste2/prive/%n : copié", "2 copies réussies sur 2."}
        << QStringList{"c", "prive"};
    QTest::newRow("a share written //station/share/, as mount writes it")
        << QStringList{"//poste1/c/"} << QStringList{"--copier", "%s"} << QByteArray() << 0
        << QStringList{"poste 1 : //poste1/c/%n : copié", "1 copie réussie sur 1."}
        << QStringList{"c"};
    QTest::newRow("check: a station that never answers and a guest share")
        << QStringList{"\\\\muet\\c\\", "\\\\poste1\\c\\"} << QStringList{"--verifier"}
        << QByteArray() << 1
        << QStringList{"poste 1 : \\\\muet\\c\\ : délai dépassé",
                       "poste 2 : \\\\poste1\\c\\ : " + pret}
        << QStringList{};
    QTest::newRow("check: a share that refuses guests, nobody asked")
        << prive << QStringList{"--verifier"} << QByteArray() << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\ : identification nécessaire"}
        << QStringList{};
    QTest::newRow("check: shares as schools leave them")
        << QStringList{"\\\\poste1\\invite\\", "\\\\poste1\\caches\\"} << QStringList{"--verifier"}
        << QByteArray() << 0
        << QStringList{"poste 1 : \\\\poste1\\invite\\ : " + pret,
                       "poste 2 : \\\\poste1\\caches\\ : " + pret}
        << QStringList{};
    QTest::newRow("copy onto shares as schools leave them")
        << QStringList{"\\\\poste1\\invite\\", "\\\\poste1\\caches\\"}
        << QStringList{"--copier", "%s"} << QByteArray() << 0
        << QStringList{"poste 1 : \\\\poste1\\invite\\%n : copié",
                       "poste 2 : \\\\poste1\\caches\\%n : copié", "2 copies réussies sur 2."}
        << QStringList{"invite", "caches"};
    QTest::newRow("a share that does not keep the dates")
        << QStringList{"\\\\poste1\\dates\\"} << QStringList{"--copier", "%s"} << QByteArray() << 0
        << QStringList{"poste 1 : \\\\poste1\\dates\\%n : copié ; date non gardée par la station",
                       "1 copie réussie sur 1."}
        << QStringList{"dates"};
    QTest::newRow("check: a share that refuses guests, the account from a file")
        << prive << QStringList{"--verifier", "--identification", "%id"} << bon << 0
        << QStringList{"poste 1 : \\\\poste1\\prive\\ : " + pret} << QStringList{};
}

void TestLigneDeCommandeReseau::cas()
{
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, compte);
    QFETCH(int, statut);
    QFETCH(QStringList, sortie);
    QFETCH(QStringList, arrivees);
    ecrirevtq(travail, lignes);
    const QString fichiercompte = local->filePath("compte");
    if (!compte.isEmpty())
        ecrirecompte(fichiercompte, remplacer(QString::fromUtf8(compte)).toUtf8(), 0600);
    arguments.replaceInStrings(QStringLiteral("%id"), fichiercompte);
    arguments.replaceInStrings(QStringLiteral("%s"), source);

    const Execution r = lancer(programme, arguments, travail);

    QVERIFY2(r.fini, "the program did not end");
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(lignesde(r.sortie), remplacer(sortie));
    QCOMPARE(r.statut, statut);
    QVERIFY(!r.sortie.contains(salle.eleve.motdepasse.toUtf8()));
    verifierpartages(arrivees);
}

void TestLigneDeCommandeReseau::terminal_data()
{
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QStringList>("reponses"); // the user name, the password, the domain
    QTest::addColumn<int>("statut");
    QTest::addColumn<QStringList>("sortie"); // the result lines, in order
    QTest::addColumn<QStringList>("arrivees");
    QTest::addColumn<QString>("codage"); // the terminal's, when not UTF-8

    const QStringList deux = {"\\\\poste1\\prive\\", "\\\\poste2\\prive\\un\\"};
    QTest::newRow("the account typed, once for two stations")
        << deux << QStringList{"%u", "%p", ""} << 0
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : copié",
                       "poste 2 : \\\\poste2\\prive\\un\\%n : copié", "2 copies réussies sur 2."}
        << QStringList{"prive", "prive/un"} << QString();
    QTest::newRow("a wrong password, not asked again")
        << deux << QStringList{"%u", "faux-%p", "ECOLE"} << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : mot de passe refusé",
                       "poste 2 : \\\\poste2\\prive\\un\\%n : mot de passe refusé",
                       "Aucune copie n'a réussi (2 tentées)."}
        << QStringList{} << QString();
    QTest::newRow("the user gives up")
        << QStringList{"\\\\poste1\\prive\\"} << QStringList{""} << 1
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : non copié (copie annulée)",
                       "Aucune copie n'a réussi (1 tentée)."}
        << QStringList{} << QString();
    // Typed in the terminal's own character set: one byte per accent.
    QTest::newRow("an accented password on a Latin-1 terminal")
        << QStringList{"\\\\poste1\\prive\\"} << QStringList{"%U", "%P", ""} << 0
        << QStringList{"poste 1 : \\\\poste1\\prive\\%n : copié", "1 copie réussie sur 1."}
        << QStringList{"prive"} << QStringLiteral("ISO-8859-1");
}

void TestLigneDeCommandeReseau::terminal()
{
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, reponses);
    QFETCH(int, statut);
    QFETCH(QStringList, sortie);
    QFETCH(QStringList, arrivees);
    QFETCH(QString, codage);
    QDir().mkpath(salle.partages + "/prive/un");
    ecrirevtq(travail, lignes);
    reponses = remplacer(reponses);
    const QStringList invites = {"Utilisateur : ", "Mot de passe : ", "Domaine (vide si aucun) : "};
    QStringList conduite;
    QProcessEnvironment env = environnementsansecran();
    if (!codage.isEmpty()) {
        conduite << "--codage" << codage;
        const QString locales = localeslatines();
        QVERIFY(!locales.isEmpty());
        env.insert("LOCPATH", locales);
        env.insert("LC_ALL", "fr_FR." + codage);
    }
    for (int i = 0; i < reponses.size(); ++i)
        conduite << "--repondre" << invites[i] << reponses[i];

    const Execution t = surterminal(conduite, {"--copier", source}, travail, env);
    const QString vu =
        codage.isEmpty() ? QString::fromUtf8(t.sortie) : QString::fromLatin1(t.sortie);
    QVERIFY(t.fini);
    QVERIFY2(t.statut == statut, qPrintable(vu + t.erreur));

    // Asked once, in French; the name typed shows, the password never does.
    QCOMPARE(vu.count("Le partage « prive » de la station « poste1 » demande un compte.\r\n"), 1);
    QCOMPARE(vu.count("demande un compte"), 1);
    QCOMPARE(vu.count("Utilisateur : " + reponses[0] + "\r\n"), 1);
    if (reponses.size() > 1) {
        QCOMPARE(vu.count("Mot de passe : \r\n"), 1);
        QVERIFY2(!vu.contains(reponses[1]), qPrintable(vu));
        QCOMPARE(vu.count("Domaine (vide si aucun) : " + reponses[2] + "\r\n"), 1);
    } else {
        QVERIFY(!vu.contains("Mot de passe"));
    }
    // The results, after the questions, whole lines of their own.
    qsizetype depuis = vu.lastIndexOf("Utilisateur : ");
    for (const QString& l : remplacer(sortie)) {
        const qsizetype ici = vu.indexOf(l + "\r\n", depuis);
        QVERIFY2(ici > depuis && (vu[ici - 1] == '\n' || vu[ici - 1] == '\r'), qPrintable(vu));
        depuis = ici + l.size();
    }
    for (const QString& a : arrivees)
        QCOMPARE(lire(salle.partages + "/" + a + "/" + nom), donnees);
    if (arrivees.isEmpty()) {
        QCOMPARE(contenu(salle.partages + "/prive"), QStringList{"un"});
        QCOMPARE(contenu(salle.partages + "/prive/un"), QStringList());
    }
}

void TestLigneDeCommandeReseau::interruptionauterminal()
{
    // Ctrl+C on the terminal reaches every process of its foreground group, the network
    // copiers too: the copy must still be undone, not left half-written on the share.
    const QByteArray ancien = "the old copy, which must survive";
    ecrire(salle.partages + "/c/" + nom, ancien);
    donnees = QByteArray(256 << 20, 'a');
    ecrire(source, donnees);
    ecrirevtq(travail, {"\\\\poste1\\c\\"});
    // Once some data has moved.
    const Execution t = surterminal({"--interrompre", "Mo sur"}, {"--copier", source}, travail);
    const QString vu = QString::fromUtf8(t.sortie);
    QVERIFY(t.fini);
    QVERIFY2(t.statut == 1, qPrintable(vu + t.erreur));
    QVERIFY2(vu.contains(remplacer("\rposte 1 : \\\\poste1\\c\\%n : non copié (copie "
                                   "annulée)\r\nAucune copie n'a réussi (1 tentée).\r\n")),
             qPrintable(vu));
    QCOMPARE(lire(salle.partages + "/c/" + nom), ancien);
    QCOMPARE(contenu(salle.partages + "/c"), QStringList{nom});
}

// A folder named on the command line lands on a guest share and on a password share (the
// account from a file), by the network copier; with --detail, the file that failed.
void TestLigneDeCommandeReseau::dossier()
{
    const QString origine = local->filePath("lecon-07");
    ecrirearbre(origine, {{"texte.txt", "Leçon 7"}, {"images/carte.png", donnees}});
    QVERIFY(QDir().mkpath(salle.partages + "/prive/lecon-07/images/carte.png/garde"));
    ecrirevtq(travail, {"\\\\poste1\\c\\", "\\\\poste1\\prive\\"});
    const QString fichiercompte = local->filePath("compte");
    ecrirecompte(fichiercompte,
                 remplacer(QStringLiteral("username = %u\npassword = %p\n")).toUtf8(), 0600);

    const Execution r = lancer(
        programme, {"--copier", "--identification", fichiercompte, "--detail", origine}, travail);

    QVERIFY2(r.fini, "the program did not end");
    QCOMPARE(QString::fromUtf8(r.erreur), QString());
    QCOMPARE(lignesde(r.sortie),
             (QStringList{"poste 1 : \\\\poste1\\c\\lecon-07 : copié : 2 fichiers, 1,1 Mo",
                          "poste 2 : \\\\poste1\\prive\\lecon-07 : 1 fichier sur 2 copié — "
                          "lecon-07/images/carte.png : la destination est un dossier",
                          "    lecon-07/images/carte.png : la destination est un dossier",
                          "1 copie réussie sur 2."}));
    QCOMPARE(r.statut, 1);
    QCOMPARE(lire(salle.partages + "/c/lecon-07/images/carte.png"), donnees);
    QCOMPARE(lire(salle.partages + "/c/lecon-07/texte.txt"), QByteArray("Leçon 7"));
    QCOMPARE(lire(salle.partages + "/prive/lecon-07/texte.txt"), QByteArray("Leçon 7"));
    QCOMPARE(contenu(salle.partages + "/prive/lecon-07/images/carte.png"), QStringList{"garde"});
    QVERIFY(!r.sortie.contains(salle.eleve.motdepasse.toUtf8()));
}

// Ctrl+C once the first file of a folder has landed on the share, on a slow link: the
// files under way are undone, none is begun after, those not reached are not copied and
// say why, and the status says so.
void TestLigneDeCommandeReseau::interruptiondossier()
{
    const QString origine = local->filePath("lecon-08");
    const int total = 12;
    Arbre arbre;
    for (int i = 0; i < total; ++i)
        arbre.insert(QStringLiteral("exercice-%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                     QByteArray::number(i) + aleatoire(2 << 20));
    ecrirearbre(origine, arbre);
    ecrirevtq(travail, {"\\\\poste1\\c\\"});
    const QString arrivee = salle.partages + "/c/lecon-08";
    auto arrives = [&] {
        QStringList l = contenu(arrivee);
        l.removeIf([&](const QString& n) { return !arbre.contains(n); });
        return l;
    };

    qsizetype avant = 0;
    Execution r;
    {
        Bride bride("20mbit");
        QVERIFY(bride.ok());
        r = lancer(programme, {"--copier", origine}, travail, [&](qint64 pid) {
            QTRY_VERIFY_WITH_TIMEOUT(!arrives().isEmpty(), 60000);
            avant = arrives().size();
            ::kill(pid_t(pid), SIGINT);
        });
    }

    QVERIFY2(r.fini, "the program did not end");
    const QStringList sortie = lignesde(r.sortie);
    QCOMPARE(sortie.size(), 2);
    const QRegularExpression ligne(
        QStringLiteral(
            "^poste 1 : \\\\\\\\poste1\\\\c\\\\lecon-08 : (\\d+) fichiers? sur %1 copiés? — "
            "lecon-08/exercice-\\d\\d\\.txt : non copié \\(copie annulée\\)$")
            .arg(total));
    const QRegularExpressionMatch m = ligne.match(sortie[0]);
    QVERIFY2(m.hasMatch(), qPrintable(sortie[0]));
    QCOMPARE(sortie[1],
             QStringLiteral("Aucune copie n'a réussi en entier (1 tentée) : 1 faite en partie."));
    QCOMPARE(r.statut, 1);
    // What is said copied is there whole, and nothing else: no file half-written, no
    // temporary file left behind. After the stop, at most the file each of the copier's
    // three connections was renaming.
    const QStringList la = arrives();
    QCOMPARE(la.size(), m.captured(1).toInt());
    QVERIFY2(la.size() <= avant + 3,
             qPrintable(QStringLiteral("%1 then %2").arg(avant).arg(la.size())));
    QCOMPARE(contenu(arrivee), la);
    for (const QString& n : la)
        QCOMPARE(lire(arrivee + "/" + n), arbre.value(n));
}

void TestLigneDeCommandeReseau::json_data()
{
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QStringList>("arguments"); // "%s" is the source
    // For each station, in order: its result's key, then its cause's when it failed.
    QTest::addColumn<QList<QStringList>>("cles");

    QTest::newRow("a copy: copied, a station that never answers, a share that wants an "
                  "account, a local folder that is not there, dates not kept")
        << QStringList{"\\\\poste1\\c\\", "\\\\muet\\c\\", "\\\\poste1\\prive\\", "/nulle/part/",
                       "\\\\poste1\\dates\\"}
        << QStringList{"--copier", "%s"}
        << QList<QStringList>{{"copie"},
                              {"echec", "delai-depasse"},
                              {"echec", "identification-necessaire"},
                              {"echec", "dossier-introuvable"},
                              {"copie"}};
    QTest::newRow("a check: ready, a station that never answers")
        << QStringList{"\\\\poste1\\c\\", "\\\\muet\\c\\"} << QStringList{"--verifier"}
        << QList<QStringList>{{"pret"}, {"echec", "delai-depasse"}};
    QTest::newRow("switching on: a station on, one whose address was never learned")
        << QStringList{"\\\\poste1\\c\\", "\\\\ferme\\c\\"}
        << QStringList{"--allumer", "--attente", "1"}
        << QList<QStringList>{{"deja-allume"}, {"echec", "adresse-inconnue"}};
}

// What a script reads says what a person reads, line for line: the same stations, the same
// sentences, the same status; with keys that do not depend on the words. Each line is one
// JSON document, as Python's own reader takes it.
void TestLigneDeCommandeReseau::json()
{
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, arguments);
    QFETCH(QList<QStringList>, cles);
    ecrirevtq(travail, lignes);
    arguments.replaceInStrings(QStringLiteral("%s"), source);
    const Execution texte = lancer(programme, arguments, travail);
    QVERIFY(texte.fini);
    salle.vider({"c", "dates"});
    const Execution j = lancer(programme, arguments + QStringList{"--format", "json"}, travail);
    QVERIFY(j.fini);
    QCOMPARE(j.statut, texte.statut);
    QCOMPARE(j.erreur, texte.erreur);

    const QStringList dits = lignesde(texte.sortie);
    const QList<QByteArray> objets = j.sortie.split('\n');
    QCOMPARE(objets.last(), QByteArray());
    QCOMPARE(objets.size() - 1, cles.size() + 1);
    const QString commande = arguments.first().mid(2);
    for (qsizetype i = 0; i + 1 < objets.size(); ++i) {
        QProcess python;
        python.start("python3", {"-m", "json.tool"});
        python.write(objets[i]);
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(30000));
        QVERIFY2(python.exitCode() == 0, objets[i].constData());
        QJsonParseError e{};
        const QJsonObject o = QJsonDocument::fromJson(objets[i], &e).object();
        QVERIFY2(e.error == QJsonParseError::NoError, objets[i].constData());
        QCOMPARE(o["commande"].toString(), commande);
        if (i == cles.size()) {
            QCOMPARE(o["objet"].toString(), QStringLiteral("bilan"));
            QCOMPARE(o["statut"].toInt(), texte.statut);
            if (commande == "copier") {
                QCOMPARE(o["texte"].toString(), dits.last());
                QCOMPARE(o["reussies"].toInt() + o["echecs"].toInt(), cles.size());
            }
            continue;
        }
        QCOMPARE(o["objet"].toString(), QStringLiteral("poste"));
        const int poste = o["poste"].toInt();
        QCOMPARE(o["ligne"].toString(), lignes[poste - 1]);
        const QString qui = commande == "copier"    ? o["destination"].toString()
                            : commande == "allumer" ? o["station"].toString()
                                                    : o["ligne"].toString();
        QCOMPARE(QStringLiteral("poste %1 : %2 : %3").arg(poste).arg(qui, o["texte"].toString()),
                 dits[i]);
        QCOMPARE(o["resultat"].toString(), cles[i][0]);
        QCOMPARE(o["cause"].toString(), cles[i].value(1));
        if (commande == "copier") {
            const bool copie = cles[i][0] == "copie";
            QCOMPARE(o["fichier"].toString(), nom);
            QCOMPARE(o["fichiers"].toInt(), copie ? 1 : 0);
            if (copie)
                QCOMPARE(o["octets"].toInteger(), donnees.size());
            QVERIFY(o["duree"].toDouble(-1) >= 0);
        }
    }
}

namespace {

using Retouche = std::function<void(const QString& arrivee, const QString& source)>;

// The modification time of `chemin`, to the second and nanosecond given.
bool dater(const QString& chemin, qint64 secondes, long nanos)
{
    const struct timespec t[2] = {{secondes, nanos}, {secondes, nanos}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(chemin).constData(), t, 0) == 0;
}

struct stat etat(const QString& chemin)
{
    struct stat st {};
    ::lstat(QFile::encodeName(chemin).constData(), &st);
    return st;
}

} // namespace

Q_DECLARE_METATYPE(Retouche)

void TestLigneDeCommandeReseau::dejaajour_data()
{
    // What was done to each station's copy since the first copy, the options of the
    // second, and whether it is left alone.
    QTest::addColumn<Retouche>("retouche");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<bool>>("ajour"); // on the local line, on the share

    const Retouche rien = [](const QString&, const QString&) {};
    QTest::newRow("the same file") << rien << QStringList{} << QList<bool>{true, true};
    QTest::newRow("the same file, sent all the same")
        << rien << QStringList{"--toujours"} << QList<bool>{false, false};
    QTest::newRow("the same size, another date") << Retouche([](const QString& a, const QString&) {
        QVERIFY(dater(a, etat(a).st_mtim.tv_sec - 3600, 0));
    }) << QStringList{} << QList<bool>{false, false};
    QTest::newRow("the same date, another size")
        << Retouche([](const QString& a, const QString& s) {
               QFile f(a);
               QVERIFY(f.open(QIODevice::Append));
               f.write("!");
               f.close();
               QVERIFY(dater(a, etat(s).st_mtim.tv_sec, etat(s).st_mtim.tv_nsec));
           })
        << QStringList{} << QList<bool>{false, false};
    // A pupil's edit: the same size, written now.
    QTest::newRow("changed on the station since") << Retouche([](const QString& a, const QString&) {
        QByteArray d = lire(a);
        d[0] = d[0] == 'X' ? 'Y' : 'X';
        ecrire(a, d);
    }) << QStringList{} << QList<bool>{false, false};
    // A link to a file that is the copy itself: the link is replaced, never taken for it.
    // A share shows the file its links point to, as the station's users see it.
    QTest::newRow("a link at the destination") << Retouche([](const QString& a, const QString&) {
        const QString ailleurs = a + ".vrai";
        QVERIFY(QFile::rename(a, ailleurs));
        QVERIFY(QFile::link(ailleurs, a));
    }) << QStringList{} << QList<bool>{false, true};
    // A disk that keeps even seconds: the source's date an odd second and a half, the
    // copy's the next even second, without a fraction.
    QTest::newRow("FAT's two seconds") << Retouche([](const QString& a, const QString& s) {
        const qint64 t = etat(s).st_mtim.tv_sec | 1;
        QVERIFY(dater(s, t, 500'000'000));
        QVERIFY(dater(a, t + 1, 0));
    }) << QStringList{} << QList<bool>{true, true};
}

// A second copy of what every station already holds sends nothing and says "déjà à jour",
// on a local line as on a share; anything else is copied as the first time.
void TestLigneDeCommandeReseau::dejaajour()
{
    QFETCH(Retouche, retouche);
    QFETCH(QStringList, options);
    QFETCH(QList<bool>, ajour);
    const QString dossier = local->filePath("poste1/");
    QDir().mkpath(dossier);
    ecrirevtq(travail, {dossier, "\\\\poste2\\c\\"});
    const QStringList arrivees = {dossier + nom, salle.partages + "/c/" + nom};
    const Execution premiere = lancer(programme, {"--copier", source}, travail);
    QCOMPARE(premiere.statut, 0);
    for (const QString& a : arrivees) {
        retouche(a, source);
        if (QTest::currentTestFailed())
            return;
    }
    QList<struct stat> avant;
    for (const QString& a : arrivees)
        avant << etat(a);

    const Execution r = lancer(
        programme, QStringList{"--copier", "--format", "json"} + options + QStringList{source},
        travail);
    QCOMPARE(r.statut, 0);
    const QList<QByteArray> objets = r.sortie.split('\n');
    QCOMPARE(objets.size(), 4);
    for (int i = 0; i < 2; ++i) {
        const bool a = ajour[i];
        const QJsonObject o = QJsonDocument::fromJson(objets[i]).object();
        QCOMPARE(o["resultat"].toString(), a ? QStringLiteral("a-jour") : QStringLiteral("copie"));
        QCOMPARE(o["texte"].toString(),
                 a ? QStringLiteral("déjà à jour") : QStringLiteral("copié"));
        QCOMPARE(o["fichiers"].toInt(), a ? 0 : 1);
        // Left alone, it is the same file, untouched; copied, a new one of the source's.
        const struct stat apres = etat(arrivees[i]);
        QVERIFY(a || S_ISREG(apres.st_mode));
        QCOMPARE(apres.st_ino == avant[i].st_ino &&
                     apres.st_ctim.tv_nsec == avant[i].st_ctim.tv_nsec &&
                     apres.st_ctim.tv_sec == avant[i].st_ctim.tv_sec,
                 a);
        if (!a)
            QCOMPARE(lire(arrivees[i]), donnees);
    }
    // The text says it the same way.
    const Execution texte = lancer(programme, {"--copier", source}, travail);
    QCOMPARE(lignesde(texte.sortie),
             (QStringList{"poste 1 : " + dossier + nom + " : déjà à jour",
                          "poste 2 : \\\\poste2\\c\\" + nom + " : déjà à jour",
                          "2 copies réussies sur 2."}));
}

// A folder copied again after one of its files changed: that file alone is sent, the row
// says how many were already there; a third copy sends nothing.
void TestLigneDeCommandeReseau::dossierdejaajour()
{
    const QString origine = local->filePath("lecon-07");
    Arbre arbre;
    for (int i = 0; i < 6; ++i)
        arbre.insert(QStringLiteral("partie%1/f%2.txt").arg(i % 2).arg(i),
                     QByteArray("exercice ") + QByteArray::number(i));
    arbre.insert("gros.bin", aleatoire(300 * 1024));
    ecrirearbre(origine, arbre);
    const QString dossier = local->filePath("poste1/");
    QDir().mkpath(dossier);
    ecrirevtq(travail, {dossier, "\\\\poste2\\c\\"});
    QCOMPARE(lancer(programme, {"--copier", origine}, travail).statut, 0);
    ecrire(origine + "/partie1/f3.txt", "exercice 3, corrigé");
    const QString taille = QString::number(QByteArrayLiteral("exercice 3, corrigé").size());

    const Execution r = lancer(programme, {"--copier", origine}, travail);
    QCOMPARE(r.statut, 0);
    const QString ligne = " : copié : 1 fichier, " + taille + " octets, 6 déjà à jour";
    QCOMPARE(lignesde(r.sortie), (QStringList{"poste 1 : " + dossier + "lecon-07" + ligne,
                                              "poste 2 : \\\\poste2\\c\\lecon-07" + ligne,
                                              "2 copies réussies sur 2."}));
    for (const QString& a : {dossier + "lecon-07", salle.partages + "/c/lecon-07"})
        QCOMPARE(lirearbre(a)["partie1/f3.txt"], QByteArray("exercice 3, corrigé"));

    const Execution encore = lancer(programme, {"--copier", "--format", "json", origine}, travail);
    QCOMPARE(encore.statut, 0);
    for (const QByteArray& l : encore.sortie.split('\n').mid(0, 2)) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        QCOMPARE(o["resultat"].toString(), QStringLiteral("a-jour"));
        QCOMPARE(o["texte"].toString(), QStringLiteral("déjà à jour : 7 fichiers"));
        QCOMPARE(o["fichiers"].toInt(), 0);
        QCOMPARE(o["a-jour"].toInt(), 7);
        QCOMPARE(o["octets"].toInteger(), 0);
    }

    // --toujours sends every file again, to a local line as to a share.
    const Execution toujours =
        lancer(programme, {"--copier", "--toujours", "--format", "json", origine}, travail);
    QCOMPARE(toujours.statut, 0);
    for (const QByteArray& l : toujours.sortie.split('\n').mid(0, 2)) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        QCOMPARE(o["resultat"].toString(), QStringLiteral("copie"));
        QCOMPARE(o["fichiers"].toInt(), 7);
        QCOMPARE(o["a-jour"].toInt(), 0);
    }
}

namespace {

// A byte of the file changed at `position` (from the end when negative), its size and
// modification time kept: only its contents tell it from the source.
void changeroctet(const QString& chemin, qint64 position)
{
    const struct stat avant = etat(chemin);
    QByteArray d = lire(chemin);
    const qint64 i = position < 0 ? d.size() + position : position;
    d[i] = char(d[i] ^ 0x20);
    ecrire(chemin, d);
    QVERIFY(dater(chemin, avant.st_mtim.tv_sec, avant.st_mtim.tv_nsec));
}

} // namespace

void TestLigneDeCommandeReseau::comparer_data()
{
    // What was done to each station's copy since the first copy, and whether a copy with
    // --comparer leaves it alone.
    QTest::addColumn<Retouche>("retouche");
    QTest::addColumn<bool>("ajour");

    const Retouche rien = [](const QString&, const QString&) {};
    QTest::newRow("the same file") << rien << true;
    QTest::newRow("the same bytes, another date") << Retouche([](const QString& a, const QString&) {
        QVERIFY(dater(a, etat(a).st_mtim.tv_sec - 86400, 0));
    }) << true;
    // Beyond the first step of either reading: the whole file is read, not its start.
    QTest::newRow("a byte changed at the end, the same size and date")
        << Retouche([](const QString& a, const QString&) { changeroctet(a, -1); }) << false;
    QTest::newRow("a byte changed at the start, the same size and date")
        << Retouche([](const QString& a, const QString&) { changeroctet(a, 0); }) << false;
    QTest::newRow("another size, the same date")
        << Retouche([](const QString& a, const QString& s) {
               QFile f(a);
               QVERIFY(f.resize(etat(s).st_size - 1));
               QVERIFY(dater(a, etat(s).st_mtim.tv_sec, etat(s).st_mtim.tv_nsec));
           })
        << false;
}

// With --comparer, a file of the same size on a station is read back: the same bytes are
// "déjà à jour" whatever their date, others are copied even with the same size and date;
// on a local line as on a share.
void TestLigneDeCommandeReseau::comparer()
{
    QFETCH(Retouche, retouche);
    QFETCH(bool, ajour);
    // More than one step of reading, locally (1 Mio) and on a share (8 Mio).
    const QByteArray gros = aleatoire((9 << 20) + 17);
    ecrire(source, gros);
    const QString dossier = local->filePath("poste1/");
    QDir().mkpath(dossier);
    ecrirevtq(travail, {dossier, "\\\\poste2\\c\\"});
    const QStringList arrivees = {dossier + nom, salle.partages + "/c/" + nom};
    QCOMPARE(lancer(programme, {"--copier", source}, travail).statut, 0);
    QList<QByteArray> retouches;
    QList<struct stat> avant;
    for (const QString& a : arrivees) {
        retouche(a, source);
        if (QTest::currentTestFailed())
            return;
        retouches << lire(a);
        avant << etat(a);
    }

    const Execution r =
        lancer(programme, {"--copier", "--comparer", "--format", "json", source}, travail);
    QCOMPARE(r.statut, 0);
    const QList<QByteArray> objets = r.sortie.split('\n');
    QCOMPARE(objets.size(), 4);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(objets[i]).object();
        QCOMPARE(o["resultat"].toString(),
                 ajour ? QStringLiteral("a-jour") : QStringLiteral("copie"));
        QCOMPARE(o["texte"].toString(),
                 ajour ? QStringLiteral("déjà à jour") : QStringLiteral("copié"));
        // Left alone, the same file untouched, its date too; copied, the source's.
        const struct stat apres = etat(arrivees[i]);
        QCOMPARE(apres.st_ino == avant[i].st_ino &&
                     apres.st_ctim.tv_nsec == avant[i].st_ctim.tv_nsec &&
                     apres.st_ctim.tv_sec == avant[i].st_ctim.tv_sec,
                 ajour);
        QCOMPARE(lire(arrivees[i]), ajour ? retouches[i] : gros);
    }
}

// A folder copied with --comparer: each file of the same size is read back, and only
// those whose bytes differ are sent, on a local line as on a share.
void TestLigneDeCommandeReseau::dossiercompare()
{
    const QString origine = local->filePath("lecon-07");
    Arbre arbre;
    for (int i = 0; i < 4; ++i)
        arbre.insert(QStringLiteral("partie%1/f%2.txt").arg(i % 2).arg(i),
                     QByteArray("exercice ") + QByteArray::number(i));
    // Sent by the copy's own connection on a share, the small ones by its helpers.
    arbre.insert("gros.bin", aleatoire((9 << 20) + 3));
    ecrirearbre(origine, arbre);
    const QString dossier = local->filePath("poste1/");
    QDir().mkpath(dossier);
    ecrirevtq(travail, {dossier, "\\\\poste2\\c\\"});
    QCOMPARE(lancer(programme, {"--copier", origine}, travail).statut, 0);
    const QStringList arrivees = {dossier + "lecon-07", salle.partages + "/c/lecon-07"};
    for (const QString& a : arrivees) {
        // The same bytes, other dates: left alone.
        QVERIFY(dater(a + "/partie0/f0.txt", 1'000'000'000, 0));
        QVERIFY(dater(a + "/gros.bin", 1'000'000'000, 0));
        // The same size and date, other bytes: sent.
        changeroctet(a + "/partie1/f1.txt", -1);
        changeroctet(a + "/partie0/f2.txt", 0);
        if (QTest::currentTestFailed())
            return;
    }

    const Execution r = lancer(programme, {"--copier", "--comparer", origine}, travail);
    QCOMPARE(r.statut, 0);
    const QString ligne = " : copié : 2 fichiers, 20 octets, 3 déjà à jour";
    QCOMPARE(lignesde(r.sortie), (QStringList{"poste 1 : " + dossier + "lecon-07" + ligne,
                                              "poste 2 : \\\\poste2\\c\\lecon-07" + ligne,
                                              "2 copies réussies sur 2."}));
    for (const QString& a : arrivees) {
        QCOMPARE(lirearbre(a), attendu(arbre));
        QCOMPARE(etat(a + "/gros.bin").st_mtim.tv_sec, 1'000'000'000);
        QCOMPARE(etat(a + "/partie0/f0.txt").st_mtim.tv_sec, 1'000'000'000);
    }
}

QTEST_GUILESS_MAIN(TestLigneDeCommandeReseau)
#include "tst_lignedecommandereseau.moc"
