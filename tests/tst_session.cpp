// One "Copier" as the window and the command line both run it: rounds, the report kept
// across them, the questions a share asks, and what is left running when it ends.
#include "copy/copietous.h"
#include "copy/transport.h"
#include "network/identites.h"
#include "session/sessioncopie.h"
#include "support/fichiers.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A local copy behind an account: the copying thread asks the run's credentials first,
// and copies only with an account; the user's name is written beside the copy.
class TransportCompte : public Transport {
public:
    explicit TransportCompte(Identites& identites) : identites_(identites) {}

    Erreur copier(const QString& source, const Destination& d, const Conduite& conduite) override
    {
        const std::optional<Identite> id =
            identites_.obtenir(QStringLiteral("poste"), QStringLiteral("partage"));
        if (!id)
            return Erreur::de(Cause::IdentificationNecessaire);
        ecrire(d.chemin + QStringLiteral(".compte"), id->utilisateur.toUtf8());
        return Transport::copier(source, d, conduite);
    }

private:
    Identites& identites_;
};

// Waits until the session's round has ended: false if it never does.
// Until the session has ended, its round or its refusal.
bool attendrefin(SessionCopie& s)
{
    return QTest::qWaitFor([&s] { return !s.encours(); }, 60000);
}

// The refusal told, if any.
SessionCopie::Refus refus(const QSignalSpy& refusees)
{
    return refusees.isEmpty() ? SessionCopie::Refus{}
                              : qvariant_cast<SessionCopie::Refus>(refusees[0][0]);
}

using Retouche = std::function<void(const QString& racine)>;

} // namespace

Q_DECLARE_METATYPE(Retouche)

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void reessai_data();
    void reessai();
    void sansdestination();
    void casse_data();
    void casse();
    void questions_data();
    void questions();
    void annulerpendantunequestion();
    void detruirependantunequestion();
    void recherchesattendues();
};

void TestSession::reessai_data()
{
    // What changes between the rounds; whether the retry is refused; the copies of the
    // second round (none: no round), and the report's lines after it ("ok" copied).
    QTest::addColumn<Retouche>("retouche");
    QTest::addColumn<bool>("refus");
    QTest::addColumn<int>("tour");
    QTest::addColumn<QStringList>("apres");
    QTest::newRow("the missing folder created")
        << Retouche([](const QString& r) { QVERIFY(QDir().mkpath(r + "/p2")); }) << false << 2
        << QStringList{"ok", "ok", "--"};
    QTest::newRow("nothing changed")
        << Retouche([](const QString&) {}) << false << 2 << QStringList{"ok", "--", "--"};
    QTest::newRow("the source removed")
        << Retouche([](const QString& r) { QVERIFY(QFile::remove(r + "/lecon.txt")); }) << true << 0
        << QStringList{"ok", "--", "--"};
}

void TestSession::reessai()
{
    QFETCH(Retouche, retouche);
    QFETCH(bool, refus);
    QFETCH(int, tour);
    QFETCH(QStringList, apres);

    QTemporaryDir racine;
    const QString r = racine.path();
    QVERIFY(QDir().mkpath(r + "/p1"));
    ecrire(r + "/lecon.txt", "nouveau");
    Transport transport;
    SessionCopie session(transport);
    QSignalSpy tours(&session, &SessionCopie::tourcommence);
    QVERIFY(session.copier({r + "/lecon.txt"}, lignes({r + "/p1/", r + "/p2/", r + "/p3/"})));
    QVERIFY(attendrefin(session));
    QCOMPARE(session.rapport().reussis(), 1);

    // Marks the files of the first round, to see which the second one writes again.
    ecrire(r + "/p1/lecon.txt", "premier tour");
    retouche(r);
    QSignalSpy refusees(&session, &SessionCopie::refusee);
    QVERIFY(session.reessayer());
    QVERIFY(attendrefin(session));
    const SessionCopie::Refus refuse = ::refus(refusees);
    QCOMPARE(bool(refuse), refus);
    if (refus) {
        QCOMPARE(refuse.motif, SessionCopie::Refus::Source);
        QCOMPARE(refuse.source, r + "/lecon.txt");
        QCOMPARE(refuse.erreur.cause, Cause::SourceIntrouvable);
    }
    QVERIFY(attendrefin(session));
    // A round only for the lines that failed.
    QCOMPARE(tours.size(), tour ? 2 : 1);
    if (tour)
        QCOMPARE(session.taches().size(), tour);

    QCOMPARE(lire(r + "/p1/lecon.txt"), QByteArray("premier tour"));
    QCOMPARE(lire(r + "/p2/lecon.txt"), apres[1] == "ok" ? QByteArray("nouveau") : QByteArray());
    QStringList etats;
    for (const LigneRapport& l : session.rapport().lignes)
        etats << (l.reussi ? "ok" : "--");
    QCOMPARE(etats, apres);
    QCOMPARE(session.rapport().lignes[2].poste, 3); // lines keep their place
}

void TestSession::sansdestination()
{
    QTemporaryDir racine;
    ecrire(racine.filePath("lecon.txt"), "x");
    Transport transport;
    SessionCopie session(transport);
    QSignalSpy tours(&session, &SessionCopie::tourcommence);
    QSignalSpy refusees(&session, &SessionCopie::refusee);
    QVERIFY(session.copier({racine.filePath("lecon.txt")}, lignes({"", "  "})));
    QVERIFY(attendrefin(session));
    QCOMPARE(refus(refusees).motif, SessionCopie::Refus::SansDestination);
    QCOMPARE(session.verifier(lignes({" "})).motif, SessionCopie::Refus::SansDestination);
    QVERIFY(tours.isEmpty());
    QVERIFY(!session.encours());
}

void TestSession::casse_data()
{
    // The names of the two sources (each in a folder of its own), the lines ("%r" the
    // scratch folder), and the two names refused, none if both are copied.
    QTest::addColumn<QStringList>("noms");
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QStringList>("refuses");
    const QStringList casse = {"Casse.txt", "casse.txt"};
    QTest::newRow("a network line folds case")
        << casse << QStringList{"%r/p1/", "\\\\poste1\\c\\"} << casse;
    QTest::newRow("smb:// alone") << QStringList{"ÉTÉ.txt", "été.txt"}
                                  << QStringList{"smb://poste1/c/"}
                                  << QStringList{"ÉTÉ.txt", "été.txt"};
    QTest::newRow("a folder of a case-sensitive filesystem keeps both")
        << casse << QStringList{"%r/p1/"} << QStringList{};
    QTest::newRow("names that differ otherwise")
        << QStringList{"Casse.txt", "Casse.text"} << QStringList{"%r/p1/", "\\\\poste1\\c\\"}
        << QStringList{};
}

void TestSession::casse()
{
    QFETCH(QStringList, noms);
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, refuses);

    QTemporaryDir racine;
    const QString r = racine.path();
    QVERIFY(QDir().mkpath(r + "/p1"));
    QStringList sources;
    for (int i = 0; i < noms.size(); ++i) {
        const QString dossier = r + "/s" + QString::number(i);
        QVERIFY(QDir().mkpath(dossier));
        ecrire(dossier + "/" + noms[i], noms[i].toUtf8());
        sources << dossier + "/" + noms[i];
    }
    lignes.replaceInStrings("%r", r);
    Transport transport;
    SessionCopie session(transport);
    QSignalSpy tours(&session, &SessionCopie::tourcommence);
    QSignalSpy refusees(&session, &SessionCopie::refusee);
    QVERIFY(session.copier(sources, ::lignes(lignes)));
    QVERIFY(attendrefin(session));
    const SessionCopie::Refus refus = ::refus(refusees);
    QCOMPARE(refus.noms, refuses);
    QCOMPARE(refus.motif,
             refuses.isEmpty() ? SessionCopie::Refus::Aucun : SessionCopie::Refus::Casse);
    QVERIFY(attendrefin(session));
    QCOMPARE(tours.size(), refuses.isEmpty() ? 1 : 0);
    // Nothing written when refused; each file under its own name otherwise.
    QStringList attendu = refuses.isEmpty() ? noms : QStringList{};
    attendu.sort();
    QCOMPARE(contenu(r + "/p1"), attendu);
}

void TestSession::questions_data()
{
    // Whether the session asks; the answer given; the user name written, or none if the
    // copy had no account.
    QTest::addColumn<bool>("questionner");
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<int>("demandes");
    QTest::newRow("answered later") << true << "eleve" << 1;
    QTest::newRow("given up") << true << "" << 1;
    QTest::newRow("nobody to ask") << false << "" << 0;
}

void TestSession::questions()
{
    QFETCH(bool, questionner);
    QFETCH(QString, utilisateur);
    QFETCH(int, demandes);

    QTemporaryDir racine;
    const QString r = racine.path();
    ecrire(r + "/lecon.txt", "x");
    for (const char* p : {"p1", "p2", "p3"})
        QVERIFY(QDir().mkpath(r + "/" + p));
    Identites identites;
    TransportCompte transport(identites);
    SessionCopie session(transport, &identites);
    if (questionner)
        session.questionner();
    QList<QStringList> questions;
    // Answered from a later event, not from the signal itself: the window answers from
    // its dialog, the terminal once a line is typed.
    connect(&session, &SessionCopie::identitedemandee, this,
            [&](const QString& station, const QString& partage, bool refus) {
                questions << QStringList{station, partage, refus ? "refus" : ""};
                QMetaObject::invokeMethod(
                    this,
                    [&] {
                        session.repondre(utilisateur.isEmpty()
                                             ? std::nullopt
                                             : std::optional<Identite>(
                                                   Identite{"ECOLE", utilisateur, "secret"}));
                    },
                    Qt::QueuedConnection);
            });
    QVERIFY(session.copier({r + "/lecon.txt"}, lignes({r + "/p1/", r + "/p2/", r + "/p3/"})));
    QVERIFY(attendrefin(session));

    // One question for the whole round, whatever the number of copies waiting for it.
    QCOMPARE(questions.size(), demandes);
    if (demandes)
        QCOMPARE(questions[0], (QStringList{"poste", "partage", ""}));
    for (const char* p : {"p1", "p2", "p3"}) {
        const QString compte = r + "/" + p + "/lecon.txt.compte";
        QCOMPARE(lire(compte), utilisateur.toUtf8());
        QCOMPARE(QFile::exists(r + "/" + p + "/lecon.txt"), !utilisateur.isEmpty());
    }
    QCOMPARE(session.rapport().reussis(), utilisateur.isEmpty() ? 0 : 3);
}

void TestSession::annulerpendantunequestion()
{
    // A question left open when the user stops the copy must not hold the copy forever.
    QTemporaryDir racine;
    const QString r = racine.path();
    ecrire(r + "/lecon.txt", "x");
    QVERIFY(QDir().mkpath(r + "/p1"));
    Identites identites;
    TransportCompte transport(identites);
    SessionCopie session(transport, &identites);
    session.questionner();
    QSignalSpy question(&session, &SessionCopie::identitedemandee);
    QVERIFY(session.copier({r + "/lecon.txt"}, lignes({r + "/p1/"})));
    QVERIFY(question.wait(60000));
    session.annuler();
    QVERIFY(attendrefin(session));
    QVERIFY(!session.rapport().lignes[0].reussi);
    QVERIFY(!QFile::exists(r + "/p1/lecon.txt"));
    // An answer that comes too late changes nothing.
    session.repondre(Identite{"", "tard", "x"});
    QVERIFY(!session.encours());
}

void TestSession::detruirependantunequestion()
{
    QTemporaryDir racine;
    const QString r = racine.path();
    ecrire(r + "/lecon.txt", "x");
    QVERIFY(QDir().mkpath(r + "/p1"));
    Identites identites;
    TransportCompte transport(identites);
    auto session = std::make_unique<SessionCopie>(transport, &identites);
    session->questionner();
    QSignalSpy question(session.get(), &SessionCopie::identitedemandee);
    QVERIFY(session->copier({r + "/lecon.txt"}, lignes({r + "/p1/"})));
    QVERIFY(question.wait(60000));
    // The window closes with the question open: the copying thread is let go and joined.
    session.reset();
    QVERIFY(!QFile::exists(r + "/p1/lecon.txt"));
}

namespace {

// Every station's name look-up held until the test lets it go.
class TransportLent : public Transport {
public:
    Machine machine() const override
    {
        return [this](const Destination& d, Arret&) {
            std::unique_lock g(verrou);
            ouverture.wait(g, [this] { return ouvert; });
            g.unlock();
            // A resolver's answer takes a while to come once it is on its way.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++finies;
            return d.station;
        };
    }

    mutable std::mutex verrou;
    mutable std::condition_variable ouverture;
    bool ouvert = false;
    mutable std::atomic<int> finies = 0;
};

} // namespace

void TestSession::recherchesattendues()
{
    // A name look-up that outlives the wait for it is still waited for before the copy
    // goes: no thread of a copy runs on once it has been destroyed.
    QTemporaryDir racine;
    ecrire(racine.filePath("lecon.txt"), "x");
    TransportLent transport;
    auto copie = std::make_unique<CopieTous>(
        planifier(lignes({racine.filePath("p1/")}), {racine.filePath("lecon.txt")}), transport);
    copie->demarrer();
    copie->annuler(); // the wait for names ends at once
    copie->attendre();
    QCOMPARE(transport.finies.load(), 0);
    {
        std::lock_guard g(transport.verrou);
        transport.ouvert = true;
    }
    transport.ouverture.notify_all();
    copie.reset();
    QCOMPARE(transport.finies.load(), 1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
