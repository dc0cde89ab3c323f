// Switching stations on, on a real network: stations of their own (smb/station.sh) on a
// bridge, each with its Samba server, learned when reached, then "switched off" with a
// listener that starts the server only when its own magic packet comes.
#include "main_window/fenetrerapport.h"
#include "main_window/fenetrereveil.h"
#include "network/reseau.h"
#include "paths/module1.h"
#include "paths_window/chemins.h"
#include "paths_window/marque.h"
#include "session/sessioncopie.h"
#include "support/banc.h"
#include "support/fichiers.h"
#include "support/principal.h"
#include "support/salle.h"
#include "wake/allumage.h"
#include "wake/carnet.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

const QString script = QStringLiteral(VITRANE_STATION);

// station.sh with these arguments; false if it failed.
bool station(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), QStringList{script} + arguments);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The station's folder, on its own side.
QString dossier(const Salle& s, const QString& nom)
{
    return QFileInfo(s.partages).path() + QStringLiteral("/stations/") + nom;
}

// The packets a station's listener took: "bon" for its own magic packet.
QStringList paquets(const Salle& s, const QString& nom)
{
    QStringList r;
    for (const QByteArray& l : lire(dossier(s, nom) + "/paquets.log").split('\n'))
        if (!l.isEmpty())
            r << QString::fromLatin1(l.left(l.indexOf(' ')));
    return r;
}

// Where the station's own magic packets were sent: the network's broadcast address, which
// reaches a switched-off PC; its own address would not, its neighbour entry gone.
QStringList destinations(const Salle& s, const QString& nom)
{
    QStringList r;
    for (const QByteArray& l : lire(dossier(s, nom) + "/paquets.log").split('\n'))
        if (l.startsWith("bon "))
            r << QString::fromLatin1(l.mid(l.lastIndexOf(' ') + 1));
    return r;
}

} // namespace

class TestAllumage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void depuislafenetre();
    void adresseinconnue();
    void annulerlattente();
    void allumeealamain();
    void lignedecommande_data();
    void lignedecommande();
    void sansdiffusion();

private:
    Salle salle;
};

void TestAllumage::initTestCase()
{
    const std::optional<Salle> s = Salle::ouverte();
    if (!s)
        QSKIP(Salle::absente);
    salle = *s;
    // poste5 is reached by two names; poste7 never wakes; poste6 was never reached.
    QVERIFY(station({"creer", "poste5", "10.42.0.5", "02:42:0a:2a:00:05", "poste5bis"}));
    QVERIFY(station({"creer", "poste7", "10.42.0.7", "02:42:0a:2a:00:07"}));
    QVERIFY(station({"creer", "poste6", "10.42.0.6", "02:42:0a:2a:00:06"}));
    QVERIFY(station({"eteindre", "poste6"}));
    QVERIFY(station({"creer", "poste8", "10.42.0.8", "02:42:0a:2a:00:08"}));
    QVERIFY(station({"eteindre", "poste8"}));
}

void TestAllumage::depuislafenetre()
{
    QVERIFY(station({"allumer", "poste5"}));
    QTemporaryDir local;
    const QString source = local.filePath("lecon.txt");
    ecrire(source, "premier jour");
    BancForm1 banc;
    banc.f.show();
    banc.choisir({source});
    banc.taper({"\\\\poste5\\c\\", "\\\\poste5bis\\c\\garvel\\"});
    QDir().mkpath(dossier(salle, "poste5") + "/c/garvel");
    banc.dialogues.messages.clear();
    // Reached once: its address is learned for the room.
    QVERIFY(copier(banc.f));
    QCOMPARE(banc.dialogues.messages.size(), 1);
    // At the address the network copier reached.
    const QByteArray appris = lire(banc.param + "/" + Carnet::nomfichier);
    QVERIFY2(appris.contains("poste5\t02:42:0a:2a:00:05\tsalle0\t"), appris.constData());
    QVERIFY2(appris.contains("\t10.42.0.5\n"), appris.constData());

    // Switched off: the copy fails, and the report offers to switch it on.
    QVERIFY(station({"eteindre", "poste5"}));
    ecrire(source, "second jour");
    banc.dialogues.messages.clear();
    banc.dialogues.reponsesrapport = {DialogsCopie::Choix::Allumer};
    QVERIFY(copier(banc.f));
    QCOMPARE(banc.dialogues.rapports.size(), 1);
    for (const LigneRapport& l : banc.dialogues.rapports[0].lignes) {
        QCOMPARE(l.resultat, "station injoignable");
        QVERIFY(l.eteinte);
    }
    // Woken by one packet for its two names, and copied to as soon as it answered.
    QCOMPARE(paquets(salle, "poste5"), QStringList{"bon"});
    QCOMPARE(destinations(salle, "poste5"), QStringList{"10.42.0.255"});
    QCOMPARE(banc.dialogues.messages.size(), 1);
    QCOMPARE(banc.dialogues.messages[0].texte, QStringLiteral("Et voil\u00e0, c'est copi\u00e9 !"));
    QCOMPARE(lire(dossier(salle, "poste5") + "/c/lecon.txt"), QByteArray("second jour"));
    QCOMPARE(lire(dossier(salle, "poste5") + "/c/garvel/lecon.txt"), QByteArray("second jour"));
    QVERIFY(!banc.f.findChild<FenetreReveil*>());

    // The paths window's mark says it can be switched on.
    QVERIFY(station({"eteindre", "poste5"}));
    banc.f.mnchem_Click();
    chemins* c = banc.f.fenetrechemins();
    QTRY_VERIFY_WITH_TIMEOUT(c->marques[0]->toolTip().contains("Le programme peut l'allumer"),
                             60000);
    c->Command1->click();
}

void TestAllumage::adresseinconnue()
{
    // A station never reached: nothing to send it, and the window says what to do.
    QTemporaryDir salledeclasse;
    Carnet carnet(salledeclasse.path(), salledeclasse.filePath("secours"));
    Reveil r({allumage::Hote{"poste6", 445}}, carnet, 5);
    r.demarrer();
    QTRY_VERIFY_WITH_TIMEOUT(r.fini(), 60000);
    QCOMPARE(r.postes()[0].etat, Reveil::Etat::Inconnue);
    QCOMPARE(Reveil::texte(r.postes()[0]),
             QStringLiteral("adresse matérielle inconnue : allumez-le une fois à la main, le "
                            "programme la retiendra"));
    // Broadcasts for the others reach it; none of its own.
    QVERIFY(!paquets(salle, "poste6").contains("bon"));

    // After a copy, the report does not offer to switch on what it could not.
    QTemporaryDir local;
    ecrire(local.filePath("lecon.txt"), "x");
    BancForm1 banc;
    banc.f.show();
    banc.choisir({local.filePath("lecon.txt")});
    banc.taper({"\\\\poste6\\c\\"});
    banc.dialogues.messages.clear();
    QVERIFY(copier(banc.f));
    QCOMPARE(banc.dialogues.rapports.size(), 1);
    const RapportCopie& rapport = banc.dialogues.rapports[0];
    QCOMPARE(rapport.lignes.size(), 1);
    QCOMPARE(rapport.lignes[0].resultat, "station injoignable");
    QVERIFY(!rapport.eteintes());
    FenetreRapport fenetre(nullptr, rapport);
    QVERIFY(!fenetre.allumer);
    QVERIFY(fenetre.reessayer);
}

void TestAllumage::annulerlattente()
{
    // A station that never wakes is waited for until "Annuler", which stops at once: the
    // limit is far off.
    QVERIFY(station({"allumer", "poste7"}));
    QTemporaryDir local;
    ecrire(local.filePath("lecon.txt"), "x");
    Carnet carnet(local.path(), local.filePath("secours"));
    Identites identites;
    TransportReseau transport(&identites);
    transport.carnet = &carnet;
    SessionCopie session(transport, &identites);
    QSignalSpy finie(&session, &SessionCopie::finie);
    QVERIFY(session.copier({local.filePath("lecon.txt")}, lignes({"\\\\poste7\\c\\"})));
    QVERIFY(finie.wait(60000));
    QVERIFY(carnet.adresse("poste7"));
    QVERIFY(station({"sourde", "poste7"}));
    QVERIFY(session.copier({local.filePath("lecon.txt")}, lignes({"\\\\poste7\\c\\"})));
    QVERIFY(finie.wait(60000));
    QVERIFY(session.rapport().eteintes());

    QVERIFY(session.allumer(carnet, 3600));
    QTRY_VERIFY_WITH_TIMEOUT(session.reveil()->postes()[0].etat == Reveil::Etat::Demarrage, 60000);
    session.annuler();
    QVERIFY(finie.wait(60000));
    QVERIFY(!session.encours());
    QCOMPARE(paquets(salle, "poste7"), QStringList{"bon"});
    QCOMPARE(destinations(salle, "poste7"), QStringList{"10.42.0.255"});
    QVERIFY(!session.rapport().lignes[0].reussi);
}

void TestAllumage::allumeealamain()
{
    // A station that the packet does not wake, switched on by hand while it is waited
    // for: it is found answering, and gets its copy.
    QVERIFY(station({"allumer", "poste7"}));
    QTemporaryDir local;
    ecrire(local.filePath("lecon.txt"), "à la main");
    QFile::remove(dossier(salle, "poste7") + "/c/lecon.txt");
    Carnet carnet(local.path(), local.filePath("secours"));
    Identites identites;
    TransportReseau transport(&identites);
    transport.carnet = &carnet;
    SessionCopie session(transport, &identites);
    QSignalSpy finie(&session, &SessionCopie::finie);
    QVERIFY(session.copier({local.filePath("lecon.txt")}, lignes({"\\\\poste7\\c\\"})));
    QVERIFY(finie.wait(60000));
    QVERIFY(carnet.adresse("poste7"));
    QVERIFY(station({"sourde", "poste7"}));
    ecrire(local.filePath("lecon.txt"), "à la main, second jour");
    QVERIFY(session.copier({local.filePath("lecon.txt")}, lignes({"\\\\poste7\\c\\"})));
    QVERIFY(finie.wait(60000));
    QVERIFY(session.rapport().eteintes());

    QVERIFY(session.allumer(carnet, 3600));
    QTRY_VERIFY_WITH_TIMEOUT(session.reveil()->postes()[0].etat == Reveil::Etat::Demarrage, 60000);
    QVERIFY(station({"allumer", "poste7"}));
    QVERIFY(finie.wait(120000));
    QVERIFY(!session.encours());
    QVERIFY(session.rapport().lignes[0].reussi);
    QCOMPARE(lire(dossier(salle, "poste7") + "/c/lecon.txt"), QByteArray("à la main, second jour"));
}

void TestAllumage::lignedecommande_data()
{
    // The lines of the room; the stations switched off first; the status and the lines said.
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QStringList>("allumes");
    QTest::addColumn<QStringList>("eteints");
    QTest::addColumn<QStringList>("sourds");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QStringList>("dit"); // whole lines; a beginning, where it ends with a space
    QTest::newRow("all on") << QStringList{"\\\\poste5\\c\\", "\\\\poste5bis\\c\\"}
                            << QStringList{"poste5"} << QStringList{} << QStringList{} << 0
                            << QStringList{"poste 1 : poste5 : déjà allumé",
                                           "poste 2 : poste5bis : déjà allumé"};
    QTest::newRow("one woken") << QStringList{"", "\\\\poste5\\c\\"} << QStringList{}
                               << QStringList{"poste5"} << QStringList{} << 0
                               << QStringList{"poste 2 : poste5 : réveillé en "};
    QTest::newRow("never reached")
        << QStringList{"\\\\poste6\\c\\"} << QStringList{} << QStringList{} << QStringList{} << 1
        << QStringList{"poste 1 : poste6 : adresse inconnue"};
    QTest::newRow("never wakes") << QStringList{"\\\\poste7\\c\\"} << QStringList{} << QStringList{}
                                 << QStringList{"poste7"} << 1
                                 << QStringList{"poste 1 : poste7 : ne répond pas après 2 s"};
}

void TestAllumage::lignedecommande()
{
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, allumes);
    QFETCH(QStringList, eteints);
    QFETCH(QStringList, sourds);
    QFETCH(int, statut);
    QFETCH(QStringList, dit);
    QTemporaryDir travail;
    QVERIFY(!Module1(travail.path()).ecrirechemins(1, ::lignes(lignes)));
    // Each station reached once by --verifier, so that its address is known.
    for (const QString& s : allumes + eteints + sourds)
        QVERIFY(station({"allumer", s}));
    QProcess p;
    p.setWorkingDirectory(travail.path());
    p.start(QStringLiteral(VITRANE_PROGRAMME), {"--verifier"});
    QVERIFY(p.waitForFinished(120000));
    for (const QString& s : eteints)
        QVERIFY(station({"eteindre", s}));
    for (const QString& s : sourds)
        QVERIFY(station({"sourde", s}));

    p.start(QStringLiteral(VITRANE_PROGRAMME), {"--allumer", "--attente", "2"});
    QVERIFY(p.waitForFinished(120000));
    const QString sortie = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), statut);
    const QStringList lues = sortie.split('\n', Qt::SkipEmptyParts);
    for (const QString& d : dit)
        QVERIFY2(std::any_of(
                     lues.begin(), lues.end(),
                     [&](const QString& l) { return d.endsWith(' ') ? l.startsWith(d) : l == d; }),
                 qPrintable(sortie));
    QCOMPARE(sortie.count('\n'), static_cast<qsizetype>(dit.size()));
}

void TestAllumage::sansdiffusion()
{
    // The teacher's interface set up without a broadcast address (glibc then gives its own
    // address in its place): the packet still goes to the whole network, and wakes the
    // station.
    const auto adresse = [](const QStringList& brd) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start("ip", QStringList{"addr", "replace", "10.42.0.1/24"} + brd +
                          QStringList{"dev", "salle0"});
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    QProcess del;
    del.start("ip", {"addr", "del", "10.42.0.1/24", "dev", "salle0"});
    QVERIFY(del.waitForFinished(30000) && del.exitCode() == 0);
    QVERIFY(adresse({}));
    const auto remettre = qScopeGuard([&] { adresse({"brd", "10.42.0.255"}); });
    QVERIFY(!paquets(salle, "poste8").contains("bon"));
    const allumage::Adresse a{*allumage::mac("02:42:0a:2a:00:08"), "salle0",
                              QDateTime::currentDateTimeUtc(), "10.42.0.8"};
    const Erreur e = allumage::reveiller(a);
    QVERIFY2(!e, qPrintable(e.raison()));
    QTRY_VERIFY_WITH_TIMEOUT(paquets(salle, "poste8").contains("bon"), 30000);
}

VITRANE_GUI_TEST_MAIN(TestAllumage)
#include "tst_allumage.moc"
