// The windows against the real Samba server of smb/reseau.sh: a copy to a password share
// asks once, through the window's dialogs; the paths window's marks for network lines.
#include "main_window/progression.h"
#include "messages/textes.h"
#include "network/reseau.h"
#include "paths/parametres.h"
#include "paths_window/chemins.h"
#include "paths_window/verificateur.h"
#include "support/arbres.h"
#include "support/banc.h"
#include "support/bride.h"
#include "support/fichiers.h"
#include "support/muet.h"
#include "support/principal.h"
#include "support/salle.h"
#include "support/serveurnoms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// The network's road, with the real name look-up; a check answered at once, as by a
// station that does not answer, so that the batch of checks ends while the name is sought.
class VerificationsSansReponse : public TransportReseau {
public:
    Erreur verifier(const Destination&, const Conduite&) override
    {
        return Erreur::de(Cause::StationInjoignable);
    }
};
} // namespace

class TestReseauFenetre : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void depuislafenetre();
    void marques();
    void marquesajour();
    void lafrappenattendpas();
    void annulerdossier();
    void nomlent();

private:
    Salle salle;
    std::unique_ptr<Muet> muet;
};

void TestReseauFenetre::initTestCase()
{
    const std::optional<Salle> s = Salle::ouverte();
    if (!s)
        QSKIP(Salle::absente);
    salle = *s;
    muet = std::make_unique<Muet>("127.0.0.3");
    QVERIFY(muet->ok());
}

void TestReseauFenetre::init()
{
    salle.vider({"c", "prive"});
}

void TestReseauFenetre::depuislafenetre()
{
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("le\u00e7on du jour.txt"));
    const QByteArray donnees = QByteArray("Exercice 1 : \xe9quations\r\n").repeated(50000);
    ecrire(source, donnees);
    BancForm1 banc;
    banc.dialogues.identites = {salle.eleve};
    banc.f.show();
    banc.choisir({source});
    QDir().mkpath(salle.partages + "/prive");
    // One server folder, reached by two station names.
    banc.taper({"\\\\poste1\\prive\\", "\\\\poste2\\prive\\"});
    banc.dialogues.messages.clear();
    QVERIFY(copier(banc.f));
    QCOMPARE(banc.dialogues.questions.size(), 1);
    QVERIFY(!banc.dialogues.questions[0].refus);
    QCOMPARE(banc.dialogues.questions[0].partage, "prive");
    // The second name finds the file the first one left: nothing sent there, and the
    // report says so rather than "c'est copié".
    QVERIFY(banc.dialogues.messages.isEmpty());
    QCOMPARE(banc.dialogues.rapports.size(), 1);
    const RapportCopie& r = banc.dialogues.rapports[0];
    QCOMPARE(r.reussis(), 2);
    QCOMPARE(r.lignes[0].resultat, QStringLiteral("copi\u00e9"));
    QCOMPARE(r.lignes[1].resultat, QStringLiteral("d\u00e9j\u00e0 \u00e0 jour"));
    QCOMPARE(lire(salle.partages + "/prive/" + QFileInfo(source).fileName()), donnees);
    QCOMPARE(contenu(salle.partages + "/prive"), QStringList{QFileInfo(source).fileName()});
}

void TestReseauFenetre::marques()
{
    // What each network line would do, told beside it, without a question and without
    // leaving anything on the stations; once an account is known, the share that wanted
    // one is ready.
    QDir().mkpath(salle.partages + "/c/garvel");
    BancForm1 banc;
    banc.f.show();
    const QStringList lignes = {
        "\\\\poste1\\c\\garvel\\", "\\\\muet\\c\\",    "\\\\muet\\d\\",
        "\\\\poste1\\prive\\",     "\\\\ferme\\c\\",   "\\\\poste2\\c\\absent\\",
        "\\\\poste1\\c\\cours?\\", "\\\\inconnu\\c\\", "\\\\poste1\\c\\garvel"};
    // A station that does not answer: never reached, so it cannot be switched on.
    const QString inconnue =
        QStringLiteral("\nLe programme ne peut pas l'allumer : adresse mat\u00e9rielle inconnue ; "
                       "allumez-le une fois \u00e0 la main, le programme la retiendra.");
    const QStringList attendus = {
        QStringLiteral("pr\u00eat : le dossier existe et prend un nouveau fichier"),
        QStringLiteral("d\u00e9lai d\u00e9pass\u00e9"),
        QStringLiteral("d\u00e9lai d\u00e9pass\u00e9"),
        QStringLiteral("identification n\u00e9cessaire"),
        "station injoignable" + inconnue,
        "dossier introuvable",
        QStringLiteral("nom refus\u00e9 par la station (caract\u00e8re \u00ab ? \u00bb interdit)"),
        "station injoignable (nom inconnu)" + inconnue,
        QStringLiteral(
            "la ligne ne finit pas par \u00ab \\ \u00bb : le fichier sera \u00e9crit dans "
            "\u00ab \\\\poste1\\c\\ \u00bb sous le nom \u00ab garvel \u00bb suivi du nom du "
            "fichier")};
    Lignes fichier;
    for (int i = 0; i < lignes.size(); ++i)
        fichier[i] = lignes[i];
    QVERIFY(!Module1(banc.param).ecrirechemins(1, fichier));
    const int avant = muet->connexions();
    banc.f.mnchem_Click();
    chemins* c = banc.f.fenetrechemins();
    QTRY_COMPARE_WITH_TIMEOUT(c->verificateur()->encours(), 0, 30000);
    for (int i = 0; i < lignes.size(); ++i)
        QCOMPARE(c->marques[i]->toolTip(), textes::francais(attendus[i]));
    // The silent station was sought once for its two lines.
    const int unefois = muet->connexions() - avant;
    QVERIFY(banc.dialogues.questions.isEmpty());
    QCOMPARE(contenu(salle.partages + "/c"), QStringList{"garvel"});
    QVERIFY(contenu(salle.partages + "/c/garvel").isEmpty());

    // A copy gives the account; shown again, the window finds the share ready, and
    // holding the file just copied.
    c->Command1->click();
    QTemporaryDir local;
    ecrire(local.filePath("a.txt"), "a");
    banc.dialogues.identites = {salle.eleve};
    banc.choisir({local.filePath("a.txt")});
    QVERIFY(copier(banc.f));
    QCOMPARE(banc.dialogues.questions.size(), 1);
    QCOMPARE(lire(salle.partages + "/prive/a.txt"), QByteArray("a"));
    const int avant2 = muet->connexions();
    banc.f.mnchem_Click();
    QTRY_COMPARE_WITH_TIMEOUT(c->verificateur()->encours(), 0, 30000);
    QCOMPARE(c->marques[3]->toolTip(),
             textes::francais(QStringLiteral("d\u00e9j\u00e0 \u00e0 jour : le poste a "
                                             "d\u00e9j\u00e0 ce fichier, il ne sera pas "
                                             "envoy\u00e9 de nouveau")));
    QCOMPARE(muet->connexions() - avant2, unefois);
    QCOMPARE(contenu(salle.partages + "/prive"), QStringList{"a.txt"});
    c->Command1->click();
}

void TestReseauFenetre::marquesajour()
{
    // With a file chosen, a line whose station already holds it says so beside it: ready,
    // nothing to send; a line that holds another version of it, or none, is ready as ever.
    QTemporaryDir local;
    const QString fichier = local.filePath("a.txt");
    ecrire(fichier, "le\xc3\xa7on du jour");
    for (const char* p : {"p1", "p2"})
        QVERIFY(QDir().mkpath(local.filePath(p)));
    QDir().mkpath(salle.partages + "/c/garvel");
    Lignes l;
    l[0] = local.filePath("p1/");
    l[1] = local.filePath("p2/");
    l[2] = "\\\\poste1\\c\\garvel\\";
    l[3] = "\\\\poste1\\c\\";
    TransportReseau t;
    for (int i : {0, 2})
        QCOMPARE(t.copier(fichier, destination(l[i], "a.txt"), {}), Erreur{});
    // The same size, written since: another version.
    ecrire(local.filePath("p2/a.txt"), "le\xc3\xa7on du soir");
    BancForm1 banc;
    banc.f.show();
    QVERIFY(!Module1(banc.param).ecrirechemins(1, l));
    banc.choisir({fichier});
    banc.f.mnchem_Click();
    chemins* c = banc.f.fenetrechemins();
    QTRY_COMPARE_WITH_TIMEOUT(c->verificateur()->encours(), 0, 30000);
    const QString ajour = textes::francais(QStringLiteral(
        "d\u00e9j\u00e0 \u00e0 jour : le poste a d\u00e9j\u00e0 ce fichier, il ne sera pas "
        "envoy\u00e9 de nouveau"));
    const QString pret = textes::francais(
        QStringLiteral("pr\u00eat : le dossier existe et prend un nouveau fichier"));
    QCOMPARE(c->marques[0]->toolTip(), ajour);
    QCOMPARE(c->marques[1]->toolTip(), pret);
    QCOMPARE(c->marques[2]->toolTip(), ajour);
    QCOMPARE(c->marques[3]->toolTip(), pret);
    c->Command1->click();
}

void TestReseauFenetre::lafrappenattendpas()
{
    // While a silent station is being checked, the window answers at once: typing goes
    // into the lines; and the silent station's late verdict, for a text since replaced,
    // is dropped.
    BancForm1 banc;
    banc.f.show();
    QTemporaryDir local;
    banc.f.mnchem_Click();
    chemins* c = banc.f.fenetrechemins();
    QVERIFY(QTest::qWaitForWindowActive(c));
    QTest::keyClicks(c->Text1[0], "\\\\muet\\c\\");
    QTRY_VERIFY(c->verificateur()->encours() > 0);

    // The longest the window's thread went without running its events.
    QElapsedTimer depuis;
    depuis.start();
    qint64 plusgrandecoupure = 0, dernier = 0;
    QTimer battement;
    connect(&battement, &QTimer::timeout, &battement, [&] {
        plusgrandecoupure = std::max(plusgrandecoupure, depuis.elapsed() - dernier);
        dernier = depuis.elapsed();
    });
    battement.start(10);
    QTest::keyClicks(c->Text1[1], local.path() + "/");
    QCOMPARE(c->Text1[1]->text(), local.path() + "/");
    QTRY_COMPARE(int(c->marques[1]->verdict().etat), int(Verdict::Pret));
    // Replaced while its station is still silent.
    c->Text1[0]->selectAll();
    QTest::keyClicks(c->Text1[0], local.path() + "/");
    QTRY_COMPARE_WITH_TIMEOUT(c->verificateur()->encours(), 0, 30000);
    battement.stop();
    QCOMPARE(int(c->marques[0]->verdict().etat), int(Verdict::Pret));
    QVERIFY2(plusgrandecoupure < 500, qPrintable(QString::number(plusgrandecoupure)));
    c->Command1->click();
}

void TestReseauFenetre::annulerdossier()
{
    // "Annuler" once the first file of a folder has landed on the share, on a slow link:
    // the files under way are undone, none is begun after, and those not reached say why.
    QTemporaryDir local;
    const QString origine = local.filePath("lecon-08");
    const int total = 12;
    Arbre arbre;
    for (int i = 0; i < total; ++i)
        arbre.insert(QStringLiteral("exercice-%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                     QByteArray::number(i) + aleatoire(2 << 20));
    ecrirearbre(origine, arbre);
    const QString arrivee = salle.partages + "/c/lecon-08";
    auto arrives = [&] {
        QStringList l = contenu(arrivee);
        l.removeIf([&](const QString& n) { return !arbre.contains(n); });
        return l;
    };
    BancForm1 banc;
    banc.f.show();
    banc.choisir({origine});
    banc.taper({"\\\\poste1\\c\\"});
    banc.dialogues.messages.clear();

    qsizetype avant = 0;
    {
        Bride bride("20mbit");
        QVERIFY(bride.ok());
        QVERIFY(copier(banc.f, [&] {
            banc.f.Command1_Click();
            QTRY_VERIFY_WITH_TIMEOUT(!arrives().isEmpty(), 60000);
            avant = arrives().size();
            Progression* p = banc.f.findChild<Progression*>();
            QVERIFY(p && p->isVisible());
            p->annuler->click();
        }));
    }

    QCOMPARE(banc.dialogues.rapports.size(), 1);
    const LigneRapport l = banc.dialogues.rapports[0].lignes.value(0);
    QVERIFY(!l.reussi);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+) fichiers? sur %1 copiés? — "
                                          "lecon-08/exercice-\\d\\d\\.txt : non copié "
                                          "\\(copie annulée\\)$")
                               .arg(total))
            .match(l.resultat);
    QVERIFY2(m.hasMatch(), qPrintable(l.resultat));
    // What is said copied is there whole, and nothing else; after the stop, at most the
    // file each of the copier's three connections was renaming.
    const QStringList la = arrives();
    QCOMPARE(la.size(), m.captured(1).toInt());
    QVERIFY2(la.size() <= avant + 3,
             qPrintable(QStringLiteral("%1 then %2").arg(avant).arg(la.size())));
    QCOMPARE(contenu(arrivee), la);
    for (const QString& n : la)
        QCOMPARE(lire(arrivee + "/" + n), arbre.value(n));
}

VITRANE_GUI_TEST_MAIN(TestReseauFenetre)
#include "tst_reseaufenetre.moc"

void TestReseauFenetre::nomlent()
{
    // A station whose name the name server is slow to give: the window neither waits for
    // the name when it closes nor when its batch of checks ends, and the name checked
    // again while it is sought is not asked again.
    ServeurNoms noms("127.0.0.6", "poste-lent");
    QVERIFY(noms.ok());
    VerificationsSansReponse transport;
    BancForm1 banc;
    Parametres parametres(banc.module);
    {
        chemins c(banc.dialogues, parametres, &banc.f, &transport);
        c.afficher();
        c.Form_Activate();
        c.Text1[0]->setText(QStringLiteral("\\\\poste-lent\\c\\"));
        QTRY_COMPARE(noms.questions(), 1);
        c.Command1->click();
    } // closed, its check still waiting for the name
    QVERIFY(noms.tenues() > 0);
    {
        chemins c(banc.dialogues, parametres, &banc.f, &transport);
        c.afficher();
        c.Form_Activate();
        c.Text1[0]->setText(QStringLiteral("\\\\poste-lent\\d\\"));
        // Once the wait for names is over (5 s), the station's check answers, and its
        // batch is gone.
        QTRY_COMPARE_WITH_TIMEOUT(int(c.marques[0]->verdict().etat), int(Verdict::Refus), 30000);
        QTRY_COMPARE(c.verificateur()->encours(), 0);
        bool livre = false;
        QMetaObject::invokeMethod(
            &c, [&livre] { livre = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(livre);
        // All that while, the name server held its answer; the look-up under way was
        // joined, not asked again.
        QVERIFY(noms.tenues() > 0);
        QVERIFY(!noms.expiree());
        QCOMPARE(noms.questions(), 1);
        c.Command1->click();
    }
    noms.ouvrir();
    QTRY_COMPARE(noms.tenues(), 0);
    QVERIFY(!noms.expiree());
}
