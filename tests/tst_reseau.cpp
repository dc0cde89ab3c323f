// Copies to network shares, against a real Samba server in a private network (run by
// smb/reseau.sh): guest and password shares, refusals, unreachable stations, a full
// share, cancellation, and many stations at once.
#include "copy/copiefichier.h"
#include "copy/copietous.h"
#include "copy/destination.h"
#include "copy/verification.h"
#include "network/identites.h"
#include "network/reseau.h"
#include "support/arbres.h"
#include "support/bride.h"
#include "support/fichiers.h"
#include "support/montages.h"
#include "support/muet.h"
#include "support/processus.h"
#include "support/salle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {
// Runs the copy and stops it as soon as its first bytes have moved.
void executerpuisannuler(CopieTous& c)
{
    QObject::connect(&c, &CopieTous::avance, [&c](int, qint64 fait) {
        if (fait > 0)
            c.annuler();
    });
    c.executer();
}
// Gives a file on a share's folder a modification date this long ago.
void vieillir(const QString& chemin, qint64 secondes)
{
    const qint64 t = QDateTime::currentSecsSinceEpoch() - secondes;
    const utimbuf dates{static_cast<time_t>(t), static_cast<time_t>(t)};
    QCOMPARE(::utime(QFile::encodeName(chemin).constData(), &dates), 0);
}

// station.sh (stations of their own) with these arguments; false if it failed.
bool station(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(VITRANE_STATION)} + arguments);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Plants files in a share's folder (the server's side) before a copy or a check there.
using Plantation = std::function<void(const QString& dossier)>;

} // namespace

Q_DECLARE_METATYPE(Plantation)

class TestReseau : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void cas_data();
    void cas();
    void remplaceetnelaisserien();
    void pasderetourinvite();
    void unequestionpourtoutes();
    void refuseepuisredemandee();
    void nominconnupuisredemande();
    void annulation_data();
    void annulation();
    void unnomrefusenarretepaslastation();
    void sourcechangee();
    void restes_data();
    void restes();
    void verificationarretee();
    void verificationcommelacopie_data();
    void verificationcommelacopie();
    void dixlignesmelangees();
    void deuxnomspourundossier();
    void copieurtue();
    void ecrivaintue();
    void ouvriersneufs_data();
    void ouvriersneufs();
    void pendantlattente_data();
    void pendantlattente();
    void stationmuette();
    void serveurtue();
    void uneseuleconnexion();
    void lienlent_data();
    void lienlent();
    void ancienprotocole();
    void deuxcopiesdumemenom();
    void datesnongardees();
    void quatreconnexions_data();
    void quatreconnexions();
    void autreserveur_data();
    void autreserveur();
    void environnementducopieur_data();
    void environnementducopieur();

private:
    RapportCopie copier(const Lignes& l, TransportReseau& t);

    Salle salle;
    std::unique_ptr<Muet> muet;
    std::unique_ptr<QTemporaryDir> local;
    QString source;
    QByteArray donnees;
    Identites identites;
    QList<QPair<QString, bool>> questions;
    QList<std::optional<Identite>> reponses;
};

void TestReseau::initTestCase()
{
    const std::optional<Salle> s = Salle::ouverte();
    if (!s)
        QSKIP(Salle::absente);
    salle = *s;
    muet = std::make_unique<Muet>("127.0.0.3");
    QVERIFY(muet->ok());
    identites.setdemande([this](const QString& station, const QString& partage, bool refus) {
        questions.append({station + "/" + partage, refus});
        return reponses.isEmpty() ? std::nullopt : reponses.takeFirst();
    });
}

void TestReseau::cleanupTestCase()
{
    muet.reset();
}

void TestReseau::init()
{
    salle.vider({"c", "prive", "plein", "unique", "invite", "caches", "dates", "autre"});
    local = std::make_unique<QTemporaryDir>();
    source = local->filePath("le\u00e7on du jour.txt");
    donnees = QByteArray("Exercice 1 : \xe9quations\r\n").repeated(50000);
    ecrire(source, donnees);
    identites.refusee(Identite{}); // forget any credentials, from an earlier case
    identites.refusee(salle.eleve);
    identites.nouvellecopie();
    questions.clear();
    reponses.clear();
}

RapportCopie TestReseau::copier(const Lignes& l, TransportReseau& t)
{
    t.identites = &identites;
    identites.nouvellecopie();
    CopieTous c(planifier(l, {source}), t);
    c.executer();
    return c.rapport();
}

void TestReseau::cas_data()
{
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<QString>("nom");       // the file's name, when not the usual one
    QTest::addColumn<int>("taille");        // the file's size, when not the usual one
    QTest::addColumn<QByteArray>("ancien"); // a file already there, which a failure must keep
    QTest::addColumn<QString>("resultat");
    QTest::addColumn<QString>("arrivee"); // the share's folder the copy lands in, if it does
    QTest::addColumn<bool>("motdepasse"); // the user answers the question with the right one
    QTest::addColumn<int>("questions");
    const QByteArray rien;
    const QString defaut;
    QTest::newRow("guest share") << "\\\\poste1\\c\\" << defaut << 0 << rien << "copié"
                                 << "c" << false << 0;
    QTest::newRow("smb address") << "smb://poste2/c/" << defaut << 0 << rien << "copié"
                                 << "c" << false << 0;
    QTest::newRow("a folder in a guest share")
        << "\\\\poste1\\c\\garvel\\" << defaut << 0 << rien << "copié"
        << "c/garvel" << false << 0;
    QTest::newRow("a name of 255 bytes")
        << "\\\\poste1\\c\\" << QString(251, 'n') + ".txt" << 0 << rien << "copié"
        << "c" << false << 0;
    QTest::newRow("password share, right password")
        << "\\\\poste1\\prive\\" << defaut << 0 << rien << "copié"
        << "prive" << true << 1;
    QTest::newRow("password share, the user gives up")
        << "\\\\poste1\\prive\\" << defaut << 0 << rien << "non copié (copie annulée)"
        << "" << false << 1;
    QTest::newRow("a share that does not exist")
        << "\\\\poste1\\absent\\" << defaut << 0 << rien << "partage introuvable"
        << "" << false << 0;
    QTest::newRow("a folder that does not exist")
        << "\\\\poste1\\c\\absent\\" << defaut << 0 << rien << "dossier introuvable"
        << "" << false << 0;
    QTest::newRow("a folder name the server refuses as too long")
        << "\\\\poste1\\c\\" + QString(300, 'd') + "\\" << defaut << 0 << rien
        << "nom refusé par la station (nom incorrect ou trop long)"
        << "" << false << 0;
    QTest::newRow("a character Windows refuses")
        << "\\\\poste1\\c\\cours?\\" << defaut << 0 << rien
        << "nom refusé par la station (caractère « ? » interdit)"
        << "" << false << 0;
    QTest::newRow("a backslash in the file's name")
        << "\\\\poste1\\c\\"
        << "a\\b.txt" << 0 << rien << "nom refusé par la station (caractère « \\ » interdit)"
        << "" << false << 0;
    QTest::newRow("a full share") << "\\\\poste1\\plein\\" << defaut << (3 << 20)
                                  << QByteArray("the old copy, which must survive")
                                  << "disque plein"
                                  << "plein" << false << 0;
    QTest::newRow("a guest share as a school leaves it")
        << "\\\\poste1\\invite\\" << defaut << 0 << rien << "copié"
        << "invite" << false << 0;
    QTest::newRow("a share that forbids hidden names, replacing a file")
        << "\\\\poste1\\caches\\" << defaut << 0 << QByteArray("the old copy") << "copié"
        << "caches" << false << 0;
    QTest::newRow("nothing listens")
        << "\\\\ferme\\c\\" << defaut << 0 << rien << "station injoignable"
        << "" << false << 0;
    QTest::newRow("a station that never answers")
        << "\\\\muet\\c\\" << defaut << 0 << rien << "délai dépassé"
        << "" << false << 0;
    QTest::newRow("an unknown name")
        << "\\\\inconnu\\c\\" << defaut << 0 << rien << "station injoignable (nom inconnu)"
        << "" << false << 0;
}

void TestReseau::cas()
{
    QFETCH(QString, ligne);
    QFETCH(QString, nom);
    QFETCH(int, taille);
    QFETCH(QByteArray, ancien);
    QFETCH(QString, resultat);
    QFETCH(QString, arrivee);
    QFETCH(bool, motdepasse);
    QFETCH(int, questions);
    if (!nom.isEmpty()) {
        const QString autre = local->filePath(nom);
        QVERIFY(QFile::rename(source, autre));
        source = autre;
    }
    nom = QFileInfo(source).fileName();
    if (taille) {
        donnees = QByteArray(taille, 'p');
        ecrire(source, donnees);
    }
    QDir().mkpath(salle.partages + "/c/garvel");
    if (!ancien.isEmpty())
        ecrire(salle.partages + "/" + arrivee + "/" + nom, ancien);
    if (motdepasse)
        reponses = {salle.eleve};
    TransportReseau t;
    Lignes l;
    l[0] = ligne;
    const RapportCopie r = copier(l, t);
    QCOMPARE(r.lignes.size(), 1);
    QCOMPARE(r.lignes[0].destination, ligne + nom);
    QCOMPARE(r.lignes[0].resultat, resultat);
    QCOMPARE(this->questions.size(), questions);
    if (r.lignes[0].reussi) {
        QCOMPARE(lire(salle.partages + "/" + arrivee + "/" + nom), donnees);
        QCOMPARE(QFileInfo(salle.partages + "/" + arrivee + "/" + nom).lastModified(),
                 QFileInfo(source).lastModified());
    } else if (!ancien.isEmpty()) {
        QCOMPARE(lire(salle.partages + "/" + arrivee + "/" + nom), ancien);
    }
    // Nothing else on the shares: no temporary file, no stray file.
    QCOMPARE(contenu(salle.partages + "/c"), arrivee == "c" && r.lignes[0].reussi
                                                 ? (QStringList{"garvel", nom})
                                                 : QStringList{"garvel"});
    QCOMPARE(contenu(salle.partages + "/c/garvel"),
             arrivee == "c/garvel" ? QStringList{nom} : QStringList{});
    QCOMPARE(contenu(salle.partages + "/prive"),
             arrivee == "prive" && r.lignes[0].reussi ? QStringList{nom} : QStringList{});
    QCOMPARE(contenu(salle.partages + "/plein"),
             arrivee == "plein" && !ancien.isEmpty() ? QStringList{nom} : QStringList{});
    for (const QString p : {"invite", "caches"})
        QCOMPARE(contenu(salle.partages + "/" + p),
                 arrivee == p && (r.lignes[0].reussi || !ancien.isEmpty()) ? QStringList{nom}
                                                                           : QStringList{});
}

void TestReseau::unnomrefusenarretepaslastation()
{
    // A name the server refuses says nothing of the station: its other lines are tried.
    Lignes l;
    l[0] = "\\\\poste1\\c\\" + QString(300, 'd') + "\\";
    l[1] = "\\\\poste1\\c\\";
    TransportReseau t;
    const RapportCopie r = copier(l, t);
    QCOMPARE(r.lignes[0].resultat, "nom refusé par la station (nom incorrect ou trop long)");
    QCOMPARE(r.lignes[1].resultat, "copié");
    QCOMPARE(lire(salle.partages + "/c/" + QFileInfo(source).fileName()), donnees);
}

void TestReseau::sourcechangee()
{
    // A source that changes while it is sent is not reported copied; the old file stays.
    const QString nom = QFileInfo(source).fileName();
    ecrire(salle.partages + "/c/" + nom, "old");
    donnees = QByteArray(64 << 20, 's');
    ecrire(source, donnees);
    TransportReseau t;
    Lignes l;
    l[0] = "\\\\poste1\\c\\";
    t.identites = &identites;
    CopieTous c(planifier(l, {source}), t);
    std::atomic<int> changements{0};
    QObject::connect(&c, &CopieTous::avance, [&](int, qint64 fait) {
        if (fait > 0 && changements++ == 0) {
            QFile f(source);
            if (f.open(QIODevice::Append))
                f.write("more");
        }
    });
    c.executer();
    QVERIFY(changements > 0);
    QCOMPARE(c.rapport().lignes[0].resultat, "le fichier d'origine a changé pendant la copie");
    QCOMPARE(lire(salle.partages + "/c/" + nom), QByteArray("old"));
    QCOMPARE(contenu(salle.partages + "/c"), QStringList{nom});
}

void TestReseau::remplaceetnelaisserien()
{
    const QString nom = QFileInfo(source).fileName();
    ecrire(salle.partages + "/c/" + nom, "old");
    TransportReseau t;
    Lignes l;
    l[0] = "\\\\poste1\\c\\";
    QVERIFY(copier(l, t).complet());
    QCOMPARE(lire(salle.partages + "/c/" + nom), donnees);
    QCOMPARE(contenu(salle.partages + "/c"), QStringList{nom});
}

void TestReseau::pasderetourinvite()
{
    // Credentials that a server refuses are reported as such, even on a share that a
    // guest could write to: no silent guest session instead.
    reponses = {Identite{QString(), salle.eleve.utilisateur, "wrong"}};
    QVERIFY(identites.obtenir("poste1", "prive"));
    const QString nom = QFileInfo(source).fileName();
    const Erreur e = TransportReseau().copier(source, destination("\\\\poste1\\c\\", nom), {});
    QVERIFY(!e); // without credentials, the guest share takes the file
    QVERIFY(QFile::remove(salle.partages + "/c/" + nom));
    TransportReseau t;
    t.identites = &identites;
    const Erreur refus = t.copier(source, destination("\\\\poste1\\c\\", nom), {});
    QCOMPARE(refus.raison(), "mot de passe refusé");
    QVERIFY(contenu(salle.partages + "/c").isEmpty());
    QVERIFY(!identites.connue()); // forgotten
}

void TestReseau::unequestionpourtoutes()
{
    reponses = {salle.eleve};
    TransportReseau t;
    const Lignes l = {"\\\\poste1\\prive\\", "\\\\poste2\\prive\\un\\", "\\\\poste3\\prive\\deux\\",
                      "\\\\poste1\\c\\"};
    QDir().mkpath(salle.partages + "/prive/un");
    QDir().mkpath(salle.partages + "/prive/deux");
    const RapportCopie r = copier(l, t);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(r.reussis(), 4);
    // And for the rest of the run: no question at the next copy.
    const RapportCopie r2 = copier(l, t);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(r2.reussis(), 4);
}

void TestReseau::refuseepuisredemandee()
{
    reponses = {Identite{QString(), salle.eleve.utilisateur, "wrong"}, salle.eleve};
    TransportReseau t;
    Lignes l;
    l[0] = "\\\\poste1\\prive\\";
    QCOMPARE(copier(l, t).lignes[0].resultat, "mot de passe refusé");
    QCOMPARE(questions.size(), 1);
    QVERIFY(!identites.connue());
    // The next copy asks again, saying the last answer was refused.
    QVERIFY(copier(l, t).complet());
    QCOMPARE(questions.size(), 2);
    QVERIFY(questions[1].second);
}

void TestReseau::nominconnupuisredemande()
{
    // A mistyped user name is taken by the server for its guest, and the share refuses
    // the guest: the next copy offers to change the account instead of using it again.
    reponses = {Identite{QString(), salle.eleve.utilisateur + "x", salle.eleve.motdepasse},
                salle.eleve};
    TransportReseau t;
    Lignes l;
    l[0] = "\\\\poste1\\prive\\";
    QCOMPARE(copier(l, t).lignes[0].resultat, "accès refusé");
    QCOMPARE(questions.size(), 1);
    QVERIFY(copier(l, t).complet());
    QCOMPARE(questions.size(), 2);
    QVERIFY(questions[1].second);
}

void TestReseau::annulation_data()
{
    QTest::addColumn<bool>("tuee");
    QTest::newRow("the old file in place") << false;
    // Killed between setting the old file aside and putting the new one in place: the
    // next copy puts the old file back first, and clears the temporary files.
    QTest::newRow("the old file set aside by a killed copy") << true;
}

void TestReseau::annulation()
{
    QFETCH(bool, tuee);
    const QString nom = QFileInfo(source).fileName();
    if (tuee) {
        ecrire(salle.partages + "/c/" + copie::nomancien(nom.toUtf8()), "old");
        const QString reste = salle.partages + "/c/" + copie::nomtemporaire();
        ecrire(reste, "half a copy");
        vieillir(reste, 2 * 3600);
    } else {
        ecrire(salle.partages + "/c/" + nom, "old");
    }
    // Large enough that the copier is still writing when it is told to stop.
    donnees = QByteArray(256 << 20, 'a');
    ecrire(source, donnees);
    TransportReseau t;
    Lignes l;
    l[0] = "\\\\poste1\\c\\";
    t.identites = &identites;
    CopieTous c(planifier(l, {source}), t);
    executerpuisannuler(c);
    // The old file went back before the copy began, and the report says so.
    QCOMPARE(
        c.rapport().lignes[0].resultat,
        "non copié (copie annulée)" +
            (tuee ? " ; « " + nom + " » remis en place (une copie interrompue l'avait mis de côté)"
                  : QString()));
    QCOMPARE(lire(salle.partages + "/c/" + nom), QByteArray("old"));
    QCOMPARE(contenu(salle.partages + "/c"), QStringList{nom});
}

void TestReseau::restes_data()
{
    // What copies killed half way left in a share's folder, found by the next contact with
    // that folder, whatever file it is for.
    QTest::addColumn<Plantation>("planter");
    QTest::addColumn<bool>("verification"); // a check of the folder, not a copy
    QTest::addColumn<QStringList>("apres"); // the folder's names after, the copy's aside
    QTest::addColumn<QString>("remarque");  // what the result says of it, if anything

    const QString remis =
        " ; « exercices.txt » remis en place (une copie interrompue l'avait mis de côté)";
    const QString ancien = QString::fromUtf8(copie::nomancien("exercices.txt"));
    const Plantation orphelin = [ancien](const QString& d) { ecrire(d + ancien, "old"); };
    QTest::newRow("another file set aside goes back at a copy")
        << orphelin << false << QStringList{"exercices.txt"} << remis;
    QTest::newRow("another file set aside goes back at a check")
        << orphelin << true << QStringList{"exercices.txt"} << remis;
    QTest::newRow("a file set aside whose name was taken since goes once old")
        << Plantation([ancien](const QString& d) {
               ecrire(d + ancien, "old");
               vieillir(d + ancien, 2 * 3600);
               ecrire(d + "exercices.txt", "new");
           })
        << false << QStringList{"exercices.txt"} << QString();
    // Another copy between its two renames: its old file aside, its new one still under
    // its temporary name. Put back now, the old file would take the name, and the library,
    // renaming the new one onto it, would delete it: the other copy's file would be lost.
    const QString jumeau = QString::fromUtf8(copie::temporairejumeau(ancien.toUtf8()));
    for (const bool verifier : {false, true})
        QTest::addRow("a file set aside by a copy still under way stays, at a %s",
                      verifier ? "check" : "copy")
            << Plantation([ancien, jumeau](const QString& d) {
                   ecrire(d + ancien, "old");
                   ecrire(d + jumeau, "new, being renamed");
               })
            << verifier << QStringList{ancien, jumeau} << QString();
    QTest::newRow("a file set aside by a copy that died long ago goes back")
        << Plantation([ancien, jumeau](const QString& d) {
               ecrire(d + ancien, "old");
               ecrire(d + jumeau, "half a copy");
               vieillir(d + jumeau, 2 * 3600);
           })
        << false << QStringList{"exercices.txt"} << remis;
    const QString vivant = QString::fromUtf8(copie::nomtemporaire());
    QTest::newRow("another copy's temporary file, being written, stays")
        << Plantation([vivant](const QString& d) { ecrire(d + vivant, "being written"); }) << false
        << QStringList{vivant} << QString();
    QTest::newRow("an old temporary file goes") << Plantation([vivant](const QString& d) {
        ecrire(d + vivant, "half a copy");
        vieillir(d + vivant, 2 * 3600);
    }) << false << QStringList{} << QString();
    // Thirty minutes by the server's clock tell a dead copy's file from a live one's.
    for (const auto& [minutes, reste] : {std::pair{10, true}, {29, true}, {31, false}})
        QTest::addRow("a temporary file %d minutes old %s", minutes, reste ? "stays" : "goes")
            << Plantation([vivant, minutes](const QString& d) {
                   ecrire(d + vivant, "half a copy");
                   vieillir(d + vivant, minutes * 60);
               })
            << false << (reste ? QStringList{vivant} : QStringList{}) << QString();
    QTest::newRow("a check deletes no temporary file") << Plantation([vivant](const QString& d) {
        ecrire(d + vivant, "half a copy");
        vieillir(d + vivant, 2 * 3600);
    }) << true << QStringList{vivant} << QString();
    // Where a share refuses hidden names, the copy's names show; they are found all the same.
    const QString visible = QString::fromUtf8(copie::nomtemporaire(false));
    QTest::newRow("an old temporary file that shows goes")
        << Plantation([visible](const QString& d) {
               ecrire(d + visible, "half a copy");
               vieillir(d + visible, 2 * 3600);
           })
        << false << QStringList{} << QString();
    const QString visibleancien = QString::fromUtf8(copie::nomancien("exercices.txt", false));
    QTest::newRow("a file set aside under a name that shows goes back")
        << Plantation([visibleancien](const QString& d) { ecrire(d + visibleancien, "old"); })
        << false << QStringList{"exercices.txt"} << remis;
    QTest::newRow("look-alikes of the names that show stay") << Plantation([](const QString& d) {
        for (const char* s : {"vitrane-0k4s8zq1b2c3d.tmp", "vitrane-notes.tmp"}) {
            ecrire(d + s, "the station's own");
            vieillir(d + s, 2 * 3600);
        }
    }) << false << QStringList{"vitrane-0k4s8zq1b2c3d.tmp", "vitrane-notes.tmp"}
                                                             << QString();
    const QStringList sosies = {".guide.vitrane-installation", ".notes.vitrane-2024ab1c2d3e",
                                ".vitrane-0k4s8zq1b2c3d.tmp",
                                ".vitrane-0000000000000abcd.ancien.exercices.txt"};
    QTest::newRow("a person's look-alike names stay, however old")
        << Plantation([sosies](const QString& d) {
               for (const QString& s : sosies) {
                   ecrire(d + s, "the station's own");
                   vieillir(d + s, 2 * 3600);
               }
           })
        << false << sosies << QString();
}

void TestReseau::restes()
{
    QFETCH(Plantation, planter);
    QFETCH(bool, verification);
    QFETCH(QStringList, apres);
    QFETCH(QString, remarque);
    const QString dossier = salle.partages + "/c/";
    planter(dossier);
    QVERIFY(!QTest::currentTestFailed());
    const QString nom = QFileInfo(source).fileName();
    Lignes l;
    l[0] = "\\\\poste1\\c\\";
    QString resultat;
    if (verification) {
        TransportReseau t;
        t.identites = &identites;
        CopieTous c({tacheverification(0, l[0], source)}, t, 4, CopieTous::Travail::Verification);
        c.executer();
        resultat = Verdict::de(c.taches()[0], c.resultats()[0], c.remis(0)).texte;
        QCOMPARE(c.resultats()[0], Erreur{});
    } else {
        TransportReseau t;
        const RapportCopie r = copier(l, t);
        resultat = r.lignes[0].resultat;
        QVERIFY2(r.lignes[0].reussi, qPrintable(resultat));
        QCOMPARE(lire(dossier + nom), donnees);
        apres << nom;
    }
    QVERIFY2(resultat.endsWith(remarque), qPrintable(resultat));
    QCOMPARE(resultat.contains("remis en place"), !remarque.isEmpty());
    apres.sort();
    QCOMPARE(contenu(dossier), apres);
    if (apres.contains("exercices.txt") && !remarque.isEmpty())
        QCOMPARE(lire(dossier + "exercices.txt"), QByteArray("old"));
}

void TestReseau::verificationarretee()
{
    // A check stopped while its probe file is on the station deletes it before it ends.
    TransportReseau t;
    t.identites = &identites;
    const Destination d = destination("\\\\poste1\\c\\", QString());
    const QByteArray dossier = QFile::encodeName(salle.partages + "/c");
    for (int essai = 0; essai < 10; ++essai) {
        const int veille = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(veille >= 0);
        QVERIFY(::inotify_add_watch(veille, dossier.constData(), IN_CREATE) >= 0);
        Arret arret;
        // The stop comes the moment the probe file appears.
        std::thread guetteur([&] {
            char evenement[4096];
            if (::read(veille, evenement, sizeof evenement) > 0)
                arret.declencher();
        });
        Conduite conduite;
        conduite.arret = &arret;
        const Erreur e = t.verifier(d, conduite);
        if (!arret.demande())
            ecrire(salle.partages + "/c/reveil", {}); // wakes the watcher
        guetteur.join();
        ::close(veille);
        QFile::remove(salle.partages + "/c/reveil");
        QVERIFY2(!e || e.cause == Cause::Annulee, qPrintable(e.raison()));
        QCOMPARE(contenu(salle.partages + "/c"), QStringList());
    }
}

void TestReseau::verificationcommelacopie_data()
{
    // What the check of a line says for the chosen file is what its copy then does.
    QTest::addColumn<QString>("ligne");  // "%l" stands for a local folder on a 1 MiB disk
    QTest::addColumn<int>("taille");     // the chosen file's size
    QTest::addColumn<QString>("raison"); // empty: ready, and copied
    QTest::newRow("a file larger than the room left on a share")
        << "\\\\poste1\\plein\\" << (3 << 20) << "disque plein";
    QTest::newRow("a small file on that share") << "\\\\poste1\\plein\\" << 4096 << "";
    QTest::newRow("a file larger than the room left on a local disk")
        << "%l/" << (3 << 20) << "disque plein";
    QTest::newRow("a small file on that disk") << "%l/" << 4096 << "";
    // Its answer to the question of room left is zeros: it says nothing, the share is not full.
    QTest::newRow("a share of another server, which does not tell its room")
        << "\\\\autre\\c\\" << (3 << 20) << "";
}

void TestReseau::verificationcommelacopie()
{
    QFETCH(QString, ligne);
    QFETCH(int, taille);
    QFETCH(QString, raison);
    const QString petit = local->filePath("petit");
    QDir().mkpath(petit);
    if (ligne.contains("%l")) {
        QVERIFY(montages::disponibles());
        QVERIFY(montages::tmpfs(petit, 1 << 20));
        ligne.replace("%l", petit);
    }
    donnees = aleatoire(taille);
    ecrire(source, donnees);
    TransportReseau t;
    t.identites = &identites;
    CopieTous c({tacheverification(0, ligne, source)}, t, 4, CopieTous::Travail::Verification);
    c.executer();
    const Verdict v = Verdict::de(c.taches()[0], c.resultats()[0]);
    Lignes l;
    l[0] = ligne;
    const RapportCopie r = copier(l, t);
    if (ligne.startsWith(petit))
        QVERIFY(montages::demonter(petit));
    QVERIFY2(v.etat == (raison.isEmpty() ? Verdict::Pret : Verdict::Refus), qPrintable(v.texte));
    if (!raison.isEmpty())
        QCOMPARE(v.texte, raison);
    QCOMPARE(r.lignes[0].resultat, raison.isEmpty() ? QString("copié") : raison);
}

void TestReseau::dixlignesmelangees()
{
    const QString nom = QFileInfo(source).fileName();
    for (const char* d : {"l1", "l2"})
        QDir().mkpath(local->filePath(d));
    QDir().mkpath(salle.partages + "/c/p2");
    const Lignes l = {local->filePath("l1/"),     "\\\\muet\\c\\",      "\\\\poste1\\c\\",
                      "\\\\ferme\\c\\",           "smb://poste2/c/p2/", "\\\\muet\\d\\",
                      local->filePath("absent/"), "\\\\inconnu\\c\\",   local->filePath("l2/"),
                      "c:\\educatif\\garvel\\"};
    TransportReseau t;
    const int avant = muet->connexions();
    const RapportCopie r = copier(l, t);
    const int pourdix = muet->connexions() - avant;
    const QStringList attendus = {
        "copié",
        "délai dépassé",
        "copié",
        "station injoignable",
        "copié",
        "délai dépassé", // the same silent station: at once
        "dossier introuvable",
        "station injoignable (nom inconnu)",
        "copié",
        "chemin non disponible sur ce système (lecteur « c: » de Windows)"};
    QCOMPARE(r.lignes.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(r.lignes[i].poste, i + 1);
        QCOMPARE(r.lignes[i].resultat, attendus[i]);
    }
    QCOMPARE(lire(local->filePath("l1/") + nom), donnees);
    QCOMPARE(lire(local->filePath("l2/") + nom), donnees);
    QCOMPARE(lire(salle.partages + "/c/" + nom), donnees);
    QCOMPARE(lire(salle.partages + "/c/p2/" + nom), donnees);
    QCOMPARE(contenu(salle.partages + "/c"), (QStringList{nom, "p2"}));

    // The silent station was sought once for its two lines: as often as for one.
    Lignes une;
    une[0] = "\\\\muet\\c\\";
    const int pourune = muet->connexions();
    QCOMPARE(copier(une, t).lignes[0].resultat, "délai dépassé");
    QCOMPARE(pourdix, muet->connexions() - pourune);
    // And once only: one time-out, not one for each question the copy has for it.
    QCOMPARE(pourdix, 1);
}

void TestReseau::deuxnomspourundossier()
{
    // Two station names of one server reach one folder: the copies go one after the
    // other, in line order, and neither breaks the other. Again and again, since a clash
    // shows only now and then.
    QDir().mkpath(salle.partages + "/prive");
    const QString nom = QFileInfo(source).fileName();
    const QByteArray premier = QByteArray("first line's copy\n").repeated(20000);
    ecrire(source, premier);
    const QString autre = local->filePath("autre/") + nom;
    QDir().mkpath(local->filePath("autre"));
    Lignes l;
    l[0] = "\\\\poste1\\prive\\";
    l[1] = "\\\\poste2\\prive\\";
    reponses = {salle.eleve};
    TransportReseau t;
    for (int tour = 0; tour < 10; ++tour) {
        // The second line copies another file of the same name: it must be the one that stays.
        t.identites = &identites;
        identites.nouvellecopie();
        QList<Tache> taches = planifier(l, {source});
        taches[1].source = autre;
        ecrire(autre, QByteArray("second line's copy, round ") + QByteArray::number(tour));
        CopieTous c(taches, t);
        c.executer();
        const RapportCopie r = c.rapport();
        QVERIFY2(r.complet(), qPrintable(r.lignes[0].resultat + " / " + r.lignes[1].resultat));
        QCOMPARE(lire(salle.partages + "/prive/" + nom), lire(autre));
        QCOMPARE(contenu(salle.partages + "/prive"), QStringList{nom});
    }
}

void TestReseau::copieurtue()
{
    // A network copier killed while its writers send a large file on a slow link: they go
    // with it, leaving the temporary file unfinished, and the old file stays in place.
    const QString nom = QFileInfo(source).fileName();
    ecrire(salle.partages + "/c/" + nom, "old");
    donnees = aleatoire(64 << 20);
    ecrire(source, donnees);
    QList<pid_t> copieurs, ecrivains;
    Conduite conduite;
    bool tue = false;
    conduite.avance = [&](qint64 fait, qint64) {
        if (fait == 0 || tue)
            return;
        // Once its writers have started, one by one as it sends.
        copieurs = ::copieurs();
        ecrivains.clear();
        for (pid_t p : copieurs)
            ecrivains << enfants(p);
        if (copieurs.size() == 1 && ecrivains.size() > 1)
            tue = ::kill(copieurs[0], SIGKILL) == 0;
    };
    Erreur e;
    {
        Bride bride("100mbit");
        QVERIFY(bride.ok());
        e = reseau::copier(source, "smb://poste1/c/" + nom, conduite, nullptr);
        QVERIFY(tue);
        QCOMPARE(copieurs.size(), 1);
        QVERIFY(ecrivains.size() > 1);
        for (pid_t p : ecrivains)
            QTRY_VERIFY_WITH_TIMEOUT(!vivant(p), 20000);
    }
    QCOMPARE(e.cause, Cause::CopieurIndisponible);
    QCOMPARE(lire(salle.partages + "/c/" + nom), QByteArray("old"));
    // What a killed copy leaves: its temporary file, which a later copy clears once old.
    QStringList restes = contenu(salle.partages + "/c");
    QCOMPARE(restes.size(), 2);
    QVERIFY(restes.removeOne(nom));
    QVERIFY(copie::temporaire(restes[0].toUtf8()));
    QVERIFY(lire(salle.partages + "/c/" + restes[0]) != donnees);
}

void TestReseau::ecrivaintue()
{
    // One of the writers of a large file killed on a slow link: the copy fails as the
    // copier's own, never as the station's, and the old file stays in place.
    const QString nom = QFileInfo(source).fileName();
    ecrire(salle.partages + "/c/" + nom, "old");
    donnees = aleatoire(64 << 20);
    ecrire(source, donnees);
    pid_t tue = -1;
    Conduite conduite;
    conduite.avance = [&](qint64 fait, qint64) {
        if (fait == 0 || tue > 0)
            return;
        const QList<pid_t> copieurs = ::copieurs();
        const QList<pid_t> ecrivains = copieurs.size() == 1 ? enfants(copieurs[0]) : QList<pid_t>{};
        if (!ecrivains.isEmpty() && ::kill(ecrivains.last(), SIGKILL) == 0)
            tue = ecrivains.last();
    };
    Erreur e;
    {
        Bride bride("100mbit");
        QVERIFY(bride.ok());
        e = reseau::copier(source, "smb://poste1/c/" + nom, conduite, nullptr);
    }
    QVERIFY(tue > 0);
    QCOMPARE(e.raison(),
             QStringLiteral("copieur réseau indisponible (un processus d'écriture s'est arrêté)"));
    QCOMPARE(lire(salle.partages + "/c/" + nom), QByteArray("old"));
    for (const QString& n : contenu(salle.partages + "/c"))
        QVERIFY2(n == nom || copie::temporaire(n.toUtf8()), qPrintable(n));
}

void TestReseau::ouvriersneufs_data()
{
    QTest::addColumn<bool>("dossier"); // a folder's small files, or one large file
    QTest::newRow("the writers of a large file") << false;
    QTest::newRow("the helpers of a folder's copy") << true;
}

// The copier's writers and helpers start afresh, each with a library of its own: none
// holds a socket of the copier's, its connection to the station above all (Samba's
// client library is not promised to survive a fork without exec).
void TestReseau::ouvriersneufs()
{
    QFETCH(bool, dossier);
    const QString nom = QFileInfo(source).fileName();
    if (dossier) {
        Arbre fichiers;
        for (int i = 0; i < 40; ++i)
            fichiers.insert(QStringLiteral("f%1.bin").arg(i), aleatoire(64 << 10));
        QDir(source).removeRecursively();
        QFile::remove(source);
        ecrirearbre(source, fichiers);
    } else {
        donnees = aleatoire(48 << 20);
        ecrire(source, donnees);
    }
    // Only a worker that has reached the station on its own counts: it is past its start.
    int vus = 0;
    QStringList partages;
    Conduite conduite;
    conduite.avance = [&](qint64, qint64) {
        const QList<pid_t> c = copieurs();
        if (c.size() != 1)
            return;
        const QSet<quint64> siens = sockets(c[0]);
        for (pid_t p : enfants(c[0])) {
            const QSet<quint64> leurs = sockets(p);
            if ((connexionssmb(p) - siens).isEmpty())
                continue;
            ++vus;
            for (quint64 s : leurs& siens)
                partages << QStringLiteral("%1: socket:[%2]").arg(p).arg(s);
        }
    };
    Erreur e;
    {
        Bride bride(dossier ? "20mbit" : "100mbit");
        QVERIFY(bride.ok());
        copie::ResultatDossier r;
        e = dossier ? reseau::copierdossier(source, "smb://poste1/c/" + nom, conduite, nullptr, r)
                    : reseau::copier(source, "smb://poste1/c/" + nom, conduite, nullptr);
    }
    QVERIFY2(!e, qPrintable(e.raison()));
    QVERIFY(vus > 0);
    QCOMPARE(partages, QStringList());
    if (!dossier)
        QCOMPARE(lire(salle.partages + "/c/" + nom), donnees);
}

void TestReseau::pendantlattente_data()
{
    // The copy looks at the folder as it reaches the station, then may wait long for its
    // turn: what another computer did there meanwhile is found when the file takes its
    // name.
    QTest::addColumn<bool>("avant");    // the file is there when the folder is looked at
    QTest::addColumn<QString>("geste"); // what happens there during the wait
    QTest::addColumn<int>("errnum");    // the copy's failure, 0 if it succeeds
    QTest::newRow("a file takes the name") << false << "fichier" << 0;
    QTest::newRow("a folder with files takes the name") << false << "dossier" << EISDIR;
    QTest::newRow("the file goes") << true << "effacer" << 0;
}

void TestReseau::pendantlattente()
{
    QFETCH(bool, avant);
    QFETCH(QString, geste);
    QFETCH(int, errnum);
    const QString nom = QFileInfo(source).fileName();
    const QString arrivee = salle.partages + "/c/" + nom;
    if (avant)
        ecrire(arrivee, "old");
    int tours = 0;
    Conduite conduite;
    conduite.pret = [&] {
        ++tours;
        if (geste == "fichier")
            ecrire(arrivee, "another computer's");
        else if (geste == "dossier" && QDir().mkpath(arrivee))
            ecrire(arrivee + "/devoir.txt", "a pupil's work");
        else
            QFile::remove(arrivee);
        return true;
    };
    const Erreur e = reseau::copier(source, "smb://poste1/c/" + nom, conduite, nullptr);
    QCOMPARE(tours, 1);
    QVERIFY2(e.errnum == errnum, qPrintable(e.raison() + " " + e.cle()));
    if (errnum == 0) {
        QVERIFY2(!e, qPrintable(e.raison()));
        QCOMPARE(lire(arrivee), donnees);
        QCOMPARE(QFileInfo(arrivee).lastModified(), QFileInfo(source).lastModified());
    } else {
        QCOMPARE(lire(arrivee + "/devoir.txt"), QByteArray("a pupil's work"));
    }
    // Nothing of the copy's own is left there.
    QCOMPARE(contenu(salle.partages + "/c"), QStringList{nom});
}

void TestReseau::stationmuette()
{
    // A station that stops answering while writers send a large file (its link is cut):
    // the copy is given up rather than waited on for ever, and the old file stays.
    const QString nom = QFileInfo(source).fileName();
    ecrire(salle.partages + "/c/" + nom, "old");
    donnees = aleatoire(64 << 20);
    ecrire(source, donnees);
    bool coupe = false;
    Conduite conduite;
    conduite.avance = [&](qint64 fait, qint64) {
        if (fait > 0 && !coupe)
            coupe = QProcess::execute("ip", {"link", "set", "lo", "down"}) == 0;
    };
    Erreur e;
    {
        Bride bride("100mbit");
        QVERIFY(bride.ok());
        e = reseau::copier(source, "smb://poste1/c/" + nom, conduite, nullptr);
        QCOMPARE(QProcess::execute("ip", {"link", "set", "lo", "up"}), 0);
    }
    QVERIFY(coupe);
    QVERIFY2(e.injoignable(), qPrintable(e.raison()));
    QCOMPARE(lire(salle.partages + "/c/" + nom), QByteArray("old"));
    for (const QString& n : contenu(salle.partages + "/c"))
        QVERIFY2(n == nom || copie::temporaire(n.toUtf8()), qPrintable(n));
}

void TestReseau::serveurtue()
{
    // The station's server killed while writers send a large file: a cut connection,
    // never a copy reported done, and the old file stays; the next copy, on new connections,
    // succeeds.
    const QString nom = QFileInfo(source).fileName();
    ecrire(salle.partages + "/c/" + nom, "old");
    donnees = aleatoire(64 << 20);
    ecrire(source, donnees);
    QList<pid_t> tues;
    Conduite conduite;
    conduite.avance = [&](qint64 fait, qint64) {
        if (fait == 0 || !tues.isEmpty())
            return;
        for (pid_t p : serveurs())
            if (::kill(p, SIGKILL) == 0)
                tues << p;
    };
    Erreur e;
    {
        Bride bride("100mbit");
        QVERIFY(bride.ok());
        e = reseau::copier(source, "smb://poste1/c/" + nom, conduite, nullptr);
    }
    QVERIFY(!tues.isEmpty());
    // Whichever way the library words a connection cut by the other end.
    QVERIFY2(e.cause == Cause::ConnexionInterrompue, qPrintable(e.raison() + " " + e.cle()));
    // The station answered: it is said so, and not offered to be switched on.
    QCOMPARE(e.raison(), QStringLiteral("connexion coupée par la station"));
    QVERIFY(!e.eteinte());
    QCOMPARE(lire(salle.partages + "/c/" + nom), QByteArray("old"));
    for (const QString& n : contenu(salle.partages + "/c"))
        QVERIFY2(n == nom || copie::temporaire(n.toUtf8()), qPrintable(n));
    const Erreur apres = reseau::copier(source, "smb://poste1/c/" + nom, {}, nullptr);
    QVERIFY2(!apres, qPrintable(apres.raison()));
    QCOMPARE(lire(salle.partages + "/c/" + nom), donnees);
}

void TestReseau::uneseuleconnexion()
{
    // A station that takes one connection at a time: the writers of a large file cannot
    // reach it, and the copy's own connection sends it all.
    const QString nom = QFileInfo(source).fileName();
    donnees = aleatoire(32 << 20);
    ecrire(source, donnees);
    const Erreur e = reseau::copier(source, "smb://poste1/unique/" + nom, {}, nullptr);
    QVERIFY2(!e, qPrintable(e.raison()));
    QCOMPARE(lire(salle.partages + "/unique/" + nom), donnees);
    QCOMPARE(contenu(salle.partages + "/unique"), QStringList{nom});
}

void TestReseau::lienlent_data()
{
    // A slow link, busy but healthy: every write is answered, only later than a silent
    // station would be given up. No copy may end for lack of an answer.
    QTest::addColumn<QByteArray>("debit");
    QTest::addColumn<int>("copies"); // at the same time, each to its own station name
    QTest::addColumn<int>("taille");
    QTest::newRow("four large copies share a 32 Mbit/s link")
        << QByteArray("32mbit") << 4 << (12 << 20);
    QTest::newRow("one large copy by several writers on a 10 Mbit/s link")
        << QByteArray("10mbit") << 1 << (16 << 20);
}

void TestReseau::lienlent()
{
    QFETCH(QByteArray, debit);
    QFETCH(int, copies);
    QFETCH(int, taille);
    donnees = aleatoire(taille);
    ecrire(source, donnees);
    QStringList noms;
    for (int i = 0; i < copies; ++i)
        noms << QStringLiteral("lourd-%1.bin").arg(i);
    std::vector<Erreur> resultats(copies);
    {
        Bride bride(debit);
        QVERIFY(bride.ok());
        std::vector<std::thread> fils;
        for (int i = 0; i < copies; ++i)
            fils.emplace_back([&, i] {
                const QString ligne = QStringLiteral("\\\\poste%1\\c\\").arg(i % 4 + 1);
                resultats[i] = TransportReseau().copier(source, destination(ligne, noms[i]), {});
            });
        for (std::thread& f : fils)
            f.join();
    }
    for (int i = 0; i < copies; ++i) {
        QVERIFY2(!resultats[i], qPrintable(noms[i] + " : " + resultats[i].raison()));
        QCOMPARE(lire(salle.partages + "/c/" + noms[i]), donnees);
    }
    QCOMPARE(contenu(salle.partages + "/c"), noms);
}

void TestReseau::ancienprotocole()
{
    // An old station that speaks only SMB1, which this client does not: it answered, so
    // it is on. The copy and the check say why, and how to allow it; neither offers to
    // switch it on, and nothing is written there.
    QVERIFY(station({"creer", "ancien", "10.42.0.9", "02:42:0a:2a:00:09"}));
    QVERIFY(station({"smb1", "ancien"}));
    QVERIFY(station({"allumer", "ancien"}));
    const QString raison = "la station ne parle que l'ancien protocole SMB1 (pour l'accepter : "
                           "« client min protocol = NT1 » dans /etc/samba/smb.conf)";
    Lignes l;
    l[0] = "\\\\ancien\\c\\";
    l[1] = "\\\\ancien\\c\\garvel\\";
    TransportReseau t;
    const RapportCopie r = copier(l, t);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(r.lignes[i].resultat, raison);
        QVERIFY(!r.lignes[i].eteinte);
    }
    CopieTous c({tacheverification(0, l[0], source)}, t, 4, CopieTous::Travail::Verification);
    c.executer();
    QCOMPARE(c.resultats()[0].cause, Cause::AncienProtocole);
    QVERIFY(!c.resultats()[0].eteinte());
    QCOMPARE(Verdict::de(c.taches()[0], c.resultats()[0]).texte, raison);
    QCOMPARE(contenu(QFileInfo(salle.partages).path() + "/stations/ancien/c"), QStringList{});
}

void TestReseau::deuxcopiesdumemenom()
{
    // Two teachers copy the same name into one share folder at the same moment, from two
    // computers (two copiers side by side, each by its own station name): each is told
    // the truth, copied or replaced by the other copy, never a missing folder; the file
    // left is one whole copy. Again and again, since a
    // clash shows only now and then; one round in two over an old file.
    const QString nom = QFileInfo(source).fileName();
    const QString arrivee = salle.partages + "/c/" + nom;
    const QString autre = local->filePath("autre/") + nom;
    QDir().mkpath(local->filePath("autre"));
    const QString remplace = "remplacé par une autre copie au même moment";
    for (int tour = 0; tour < 20; ++tour) {
        const QByteArray sienne = "the other teacher's copy, round " + QByteArray::number(tour);
        ecrire(autre, sienne);
        if (tour % 2)
            ecrire(arrivee, "old");
        else
            QFile::remove(arrivee);
        Erreur resultats[2];
        std::thread fils[2];
        const QString sources[2] = {source, autre};
        for (int i = 0; i < 2; ++i)
            fils[i] = std::thread([&, i] {
                const QString ligne = QStringLiteral("\\\\poste%1\\c\\").arg(i + 1);
                resultats[i] = TransportReseau().copier(sources[i], destination(ligne, nom), {});
            });
        for (std::thread& f : fils)
            f.join();
        for (const Erreur& e : resultats)
            QVERIFY2(!e || e.raison() == remplace, qPrintable(e.raison()));
        QVERIFY(!resultats[0] || !resultats[1]);
        const QByteArray la = lire(arrivee);
        QVERIFY(la == donnees || la == sienne);
        // No temporary file; at most the old version one copy set aside while the other
        // copy put it back, under its own name, which a later copy clears.
        QStringList restes = contenu(salle.partages + "/c");
        QVERIFY2(restes.removeOne(nom), qPrintable(restes.join(", ")));
        for (const QString& n : restes)
            QVERIFY2(copie::ancien(n.toUtf8(), nom.toUtf8()) == nom.toUtf8(), qPrintable(n));
    }
}

void TestReseau::datesnongardees()
{
    // A share that does not keep the dates the copy sets: the copy stands, and its line
    // says that the dates were not kept; where they are, it says nothing.
    const QString nom = QFileInfo(source).fileName();
    vieillir(source, 3 * 86400);
    Lignes l;
    l[0] = "\\\\poste1\\dates\\";
    l[1] = "\\\\poste1\\c\\";
    TransportReseau t;
    const RapportCopie r = copier(l, t);
    QCOMPARE(r.lignes[0].resultat, "copié ; date non gardée par la station");
    QVERIFY(r.lignes[0].reussi);
    QVERIFY(r.lignes[0].avertissement);
    QCOMPARE(lire(salle.partages + "/dates/" + nom), donnees);
    QVERIFY(QFileInfo(salle.partages + "/dates/" + nom).lastModified() !=
            QFileInfo(source).lastModified());
    QCOMPARE(r.lignes[1].resultat, "copié");
    QVERIFY(!r.lignes[1].avertissement);
    QCOMPARE(QFileInfo(salle.partages + "/c/" + nom).lastModified(),
             QFileInfo(source).lastModified());
}

void TestReseau::quatreconnexions_data()
{
    QTest::addColumn<int>("ensemble"); // copies that send at once, as the program tells
    QTest::addColumn<int>("connexions");
    QTest::newRow("alone") << 0 << 4;
    QTest::newRow("one of two copies at once") << 2 << 2;
    QTest::newRow("one of ten copies at once") << 10 << 1;
}

void TestReseau::quatreconnexions()
{
    // A file of many bands on a slow link: writers start while there is much left to
    // send, yet the station is given no more than four connections for the one file; a
    // copy that shares the link with others at once opens its part of them only.
    QFETCH(int, ensemble);
    QFETCH(int, connexions);
    const QString nom = QFileInfo(source).fileName();
    donnees = aleatoire(128 << 20);
    ecrire(source, donnees);
    // Earlier cases' connections gone first: each server process counted is this copy's.
    QTRY_VERIFY_WITH_TIMEOUT(serveurs().isEmpty(), 20000);
    qsizetype plus = 0;
    Conduite conduite;
    conduite.ensemble = ensemble;
    conduite.avance = [&](qint64, qint64) { plus = std::max(plus, serveurs().size()); };
    Erreur e;
    {
        Bride bride("200mbit");
        QVERIFY(bride.ok());
        e = reseau::copier(source, "smb://poste1/c/" + nom, conduite, nullptr);
    }
    QVERIFY2(!e, qPrintable(e.raison()));
    QCOMPARE(plus, connexions);
    QCOMPARE(lire(salle.partages + "/c/" + nom), donnees);
}

void TestReseau::autreserveur_data()
{
    // Servers that do not write as Samba does. A file takes its name only whole; if it
    // cannot be made whole, the good file already there stays.
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<QString>("partage"); // its folder on the server's side
    QTest::addColumn<int>("taille");
    // Of support/fautes.cpp, in the network copier: "NAME" or "NAME=VALUE".
    QTest::addColumn<QByteArray>("faute");
    QTest::addColumn<QString>("resultat");
    const QString autre = "\\\\autre\\c\\", samba = "\\\\poste1\\c\\";
    const QString court = "la station n'a pas gardé tout le fichier (rien n'a été remplacé)";
    // impacket's server skips a write that starts past the file's end, and says it wrote;
    // it keeps none of the dates it is given either (the source's are years old here).
    const QString sansdate = "copié ; date non gardée par la station";
    QTest::newRow("another server, a large file over a good one")
        << autre << "autre" << (64 << 20) << QByteArray() << sansdate;
    QTest::newRow("another server, a file of two writers")
        << autre << "autre" << (16 << 20) + 5 << QByteArray() << sansdate;
    QTest::newRow("another server, a small file")
        << autre << "autre" << 4096 << QByteArray() << sansdate;
    QTest::newRow("another server that will not set a file's length first")
        << autre << "autre" << (64 << 20) << QByteArray("VITRANE_FAUTES_LONGUEUR") << sansdate;
    QTest::newRow("a server that keeps less than it was sent, a large file")
        << samba << "c" << (64 << 20) << QByteArray("VITRANE_FAUTES_COURT") << court;
    QTest::newRow("a server that keeps less than it was sent, a small file")
        << samba << "c" << 4096 << QByteArray("VITRANE_FAUTES_COURT") << court;
    // The old file was set aside when the new one cannot take its name: it goes back.
    QTest::newRow("a share that will not give the new file its name")
        << samba << "c" << (16 << 20) + 5 << QByteArray("VITRANE_FAUTES_RENOMMER")
        << "accès refusé";
    QTest::newRow("a share that will not give the new file its name, a small file")
        << samba << "c" << 4096 << QByteArray("VITRANE_FAUTES_RENOMMER") << "accès refusé";
    // Writers that cannot be started are done without: the others send their pieces.
    QTest::newRow("no process for a second writer")
        << samba << "c" << (64 << 20) << QByteArray("VITRANE_FAUTES_FOURCHE=1") << "copié";
    QTest::newRow("no process for any writer")
        << samba << "c" << (64 << 20) << QByteArray("VITRANE_FAUTES_FOURCHE=0") << "copié";
    QTest::newRow("no pipe for a second writer's news")
        << samba << "c" << (64 << 20) << QByteArray("VITRANE_FAUTES_TUBES=2") << "copié";
    QTest::newRow("no pipe to stop a second writer")
        << samba << "c" << (64 << 20) << QByteArray("VITRANE_FAUTES_TUBES=3") << "copié";
}

void TestReseau::autreserveur()
{
    QFETCH(QString, ligne);
    QFETCH(QString, partage);
    QFETCH(int, taille);
    QFETCH(QByteArray, faute);
    QFETCH(QString, resultat);
    const QString nom = QFileInfo(source).fileName();
    const QString arrivee = salle.partages + "/" + partage + "/" + nom;
    donnees = aleatoire(taille);
    ecrire(source, donnees);
    // Dates far from now: a server that keeps none is seen as such, however slow the copy.
    const utimbuf dates{1000000000, 1000000000};
    QCOMPARE(::utime(QFile::encodeName(source).constData(), &dates), 0);
    const QByteArray ancien = aleatoire(taille);
    ecrire(arrivee, ancien);
    // The copier inherits the environment the copy starts with.
    struct Environnement {
        QList<QPair<QByteArray, std::optional<QByteArray>>> avant;
        void mettre(const char* n, const QByteArray& v)
        {
            avant.append(
                {n, qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt});
            qputenv(n, v);
        }
        ~Environnement()
        {
            for (const auto& [n, v] : avant)
                v ? qputenv(n.constData(), *v) : qunsetenv(n.constData());
        }
    } env;
    if (!faute.isEmpty()) {
        env.mettre("LD_PRELOAD", VITRANE_FAUTES);
        // Beside a sanitized copier's own runtime.
        env.mettre("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        const qsizetype egal = faute.indexOf('=');
        const QByteArray nom = egal < 0 ? faute : faute.first(egal);
        env.mettre(nom.constData(), egal < 0 ? QByteArray("1") : faute.mid(egal + 1));
    }
    TransportReseau t;
    Lignes l;
    l[0] = ligne;
    const RapportCopie r = copier(l, t);
    QCOMPARE(r.lignes[0].resultat, resultat);
    QVERIFY(lire(arrivee) == (r.lignes[0].reussi ? donnees : ancien));
    QCOMPARE(contenu(salle.partages + "/" + partage), QStringList{nom});
}

void TestReseau::environnementducopieur_data()
{
    QTest::addColumn<QByteArray>("avant"); // the libraries the user has loaded first
    QTest::newRow("aucune") << QByteArray();
    QTest::newRow("une de l'utilisateur") << QByteArrayLiteral("libz.so.1");
}

// The copier gets this program's environment as it is, with the libraries of Samba's
// client it looks symbols up in loaded first, after those the user asked for; and it
// copies so started.
void TestReseau::environnementducopieur()
{
    QFETCH(QByteArray, avant);
    const std::optional<QByteArray> ancien = qEnvironmentVariableIsSet("LD_PRELOAD")
                                                 ? std::optional(qgetenv("LD_PRELOAD"))
                                                 : std::nullopt;
    const std::optional<QByteArray> options = qEnvironmentVariableIsSet("ASAN_OPTIONS")
                                                  ? std::optional(qgetenv("ASAN_OPTIONS"))
                                                  : std::nullopt;
    const QByteArray asan = options.value_or(QByteArray());
    const auto remettre = qScopeGuard([&ancien, &options] {
        ancien ? qputenv("LD_PRELOAD", *ancien) : qunsetenv("LD_PRELOAD");
        options ? qputenv("ASAN_OPTIONS", *options) : qunsetenv("ASAN_OPTIONS");
        qunsetenv("VITRANE_ESSAI");
    });
    avant.isEmpty() ? qunsetenv("LD_PRELOAD") : qputenv("LD_PRELOAD", avant);
    // Built with AddressSanitizer, the copier refuses to start behind another library
    // unless told not to look.
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    qputenv("VITRANE_ESSAI", "une valeur \xc3\xa0 garder");
    const QString vu = local->filePath("environnement");
    const QString script = local->filePath("copieur.sh");
    ecrire(script, QStringLiteral("#!/bin/sh\nenv -0 > '%1'\nexec '%2' \"$@\"\n")
                       .arg(vu, reseau::programme())
                       .toUtf8());
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TransportReseau t;
    t.copieur.programme = script;
    Lignes l;
    l[0] = "\\\\poste1\\c\\";
    QVERIFY(copier(l, t).complet());
    QCOMPARE(lire(salle.partages + "/c/" + QFileInfo(source).fileName()), donnees);

    const QList<QByteArray> env = lire(vu).split('\0');
    QVERIFY(env.contains("VITRANE_ESSAI=une valeur \xc3\xa0 garder"));
    QList<QByteArray> listes;
    for (const QByteArray& v : env)
        if (v.startsWith("LD_PRELOAD="))
            listes << v.mid(11);
    QVERIFY(listes.size() <= 1);
    QList<QByteArray> liste = listes.value(0).split(':');
    if (listes.isEmpty())
        liste.clear();
    QVERIFY2(!liste.contains(QByteArray()), listes.value(0).constData());
    if (!avant.isEmpty())
        QCOMPARE(liste.value(0), avant);
    const QList<QByteArray> nos = liste.mid(avant.isEmpty() ? 0 : 1);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's library must come first: nothing is added.
    QVERIFY(nos.isEmpty());
#else
    QVERIFY(!nos.isEmpty());
    for (const QByteArray& f : nos) {
        QVERIFY2(f.startsWith('/') && QFileInfo(QFile::decodeName(f)).isFile(), f.constData());
        QCOMPARE(nos.count(f), 1);
    }
#endif
}

QTEST_GUILESS_MAIN(TestReseau)
#include "tst_reseau.moc"
