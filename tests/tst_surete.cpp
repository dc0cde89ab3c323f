// What keeps a copy safe where no result shows it: a local copy reaches storage before it
// takes its name, and its folder after, a folder's files as a single file's (seen through the shim
// of support/fautes.cpp); a network copier that ignores the stop is stopped by force.
#include "copy/copietous.h"
#include "network/protocole.h"
#include "network/reseau.h"
#include "support/fichiers.h"
#include "support/processus.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace {

// One call the shim noted.
struct Appel {
    QByteArray appel, chemin, inode, resultat;
};

QList<Appel> journal(const QByteArray& texte)
{
    QList<Appel> j;
    for (const QByteArray& l : texte.split('\n')) {
        const QList<QByteArray> m = l.split('\t');
        if (m.size() == 4)
            j.append({m[0], m[1], m[2], m[3]});
    }
    return j;
}

// The environment of a program run under the shim, which notes its calls in `notes`.
QProcessEnvironment souslecale(const QString& notes)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", VITRANE_FAUTES);
    // A sanitized build's runtime would otherwise refuse a library loaded before it.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    env.insert("VITRANE_FAUTES_JOURNAL", notes);
    return env;
}

QByteArray inode(const QString& chemin)
{
    struct stat st {};
    if (::stat(QFile::encodeName(chemin).constData(), &st) != 0)
        return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

// The first call from `debut` on that `convient` accepts, or -1.
template <typename F> qsizetype chercher(const QList<Appel>& j, qsizetype debut, F convient)
{
    for (qsizetype i = std::max<qsizetype>(debut, 0); i < j.size(); ++i)
        if (convient(j[i]))
            return i;
    return -1;
}

} // namespace

class TestSurete : public QObject {
    Q_OBJECT
private slots:
    void ecriture_data();
    void ecriture();
    void dossier_data();
    void dossier();
    void arretforce_data();
    void arretforce();
    void sortielente();
    void findecopieur_data();
    void findecopieur();
    void descripteursgardes();
    void sanssigpipe();
    void conversationrompue_data();
    void conversationrompue();
    void copieurentendmal_data();
    void copieurentendmal();
    void carnet();
    void motdepasseefface();
    void comptefaux_data();
    void comptefaux();
    void messages_data();
    void messages();
    void modes_data();
    void modes();
    void textelong();
};

void TestSurete::ecriture_data()
{
    QTest::addColumn<bool>("ancien");    // a file already has the destination's name
    QTest::addColumn<bool>("sansnom");   // the filesystem refuses unnamed temporary files
    QTest::addColumn<bool>("fermeture"); // closing the copy, once in place, fails

    QTest::newRow("a new file reaches storage before it takes its name") << false << false << false;
    QTest::newRow("a replacing file reaches storage before it takes the name")
        << true << false << false;
    QTest::newRow("a named temporary file, where unnamed ones are refused")
        << true << true << false;
    QTest::newRow("a failed close once the file is in place still counts as copied")
        << true << false << true;
}

void TestSurete::ecriture()
{
    QFETCH(bool, ancien);
    QFETCH(bool, sansnom);
    QFETCH(bool, fermeture);
    QTemporaryDir racine;
    const QString dossier = QFileInfo(racine.path()).canonicalFilePath() + "/poste";
    QVERIFY(QDir().mkpath(dossier));
    const QString source = racine.filePath("cours.txt");
    const QString cible = dossier + "/cours.txt";
    const QByteArray donnees = aleatoire(3 << 20);
    ecrire(source, donnees);
    if (ancien)
        ecrire(cible, "old");
    const QString notes = racine.filePath("journal");

    QProcessEnvironment env = souslecale(notes);
    if (sansnom)
        env.insert("VITRANE_FAUTES_SANSNOM", "1");
    if (fermeture)
        env.insert("VITRANE_FAUTES_FERMETURE", cible);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VITRANE_SURETE_COPIE, {source, cible});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, p.readAllStandardError().constData());
    QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("aucune"));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(lire(cible), donnees);
    QCOMPARE(contenu(dossier), QStringList{"cours.txt"});

    const QByteArray texte = lire(notes);
    const QList<Appel> j = journal(texte);
    const QByteArray fichier = inode(cible), repertoire = inode(dossier);
    const QByteArray chemin = QFile::encodeName(cible);
    const qsizetype nom = chercher(j, 0, [&](const Appel& a) {
        return a.appel.startsWith("rename") && a.chemin == chemin && a.resultat == "0";
    });
    QVERIFY2(nom >= 0, texte.constData());
    QCOMPARE(j[nom].inode, fichier);
    // The data first, under its temporary name...
    const qsizetype donnee = chercher(j, 0, [&](const Appel& a) {
        return (a.appel == "fsync" || a.appel == "fdatasync") && a.inode == fichier &&
               a.resultat == "0";
    });
    QVERIFY2(donnee >= 0 && donnee < nom, texte.constData());
    // ...then the folder that holds the new name.
    const qsizetype entree = chercher(j, nom + 1, [&](const Appel& a) {
        return a.appel == "fsync" && a.inode == repertoire && a.resultat == "0";
    });
    QVERIFY2(entree > nom, texte.constData());

    // The faults asked for were met.
    const qsizetype refus = chercher(
        j, 0, [](const Appel& a) { return a.appel == "openat" && a.resultat == "EOPNOTSUPP"; });
    QCOMPARE(refus >= 0, sansnom);
    const qsizetype echec = chercher(j, nom + 1, [&](const Appel& a) {
        return a.appel == "close" && a.inode == fichier && a.resultat == "EIO";
    });
    QCOMPARE(echec >= 0, fermeture);
}

void TestSurete::dossier_data()
{
    QTest::addColumn<bool>("syncfsechoue");
    QTest::newRow("one flush of the filesystem for a batch of files") << false;
    QTest::newRow("that flush fails: each file flushes on its own") << true;
}

// A folder's files wait, written, to be flushed together: each still reaches storage after
// its last byte is written and before it takes its name, and each folder after its last
// name. More files than one batch, in nested folders.
void TestSurete::dossier()
{
    QFETCH(bool, syncfsechoue);
    QTemporaryDir racine;
    const QString base = QFileInfo(racine.path()).canonicalFilePath();
    const QString source = base + "/lecon";
    const QString cible = base + "/poste/lecon";
    QVERIFY(QDir().mkpath(base + "/poste"));
    QStringList fichiers;
    for (int i = 0; i < 150; ++i)
        fichiers << (i < 100 ? QStringLiteral("a/f%1.txt") : QStringLiteral("b/c/f%1.txt")).arg(i);
    fichiers << "racine.txt";
    for (const QString& f : fichiers) {
        QVERIFY(QDir().mkpath(QFileInfo(source + "/" + f).path()));
        ecrire(source + "/" + f, aleatoire(2000 + fichiers.indexOf(f)));
    }
    const QString notes = racine.filePath("journal");
    QProcessEnvironment env = souslecale(notes);
    if (syncfsechoue)
        env.insert("VITRANE_FAUTES_SYNCFS", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VITRANE_SURETE_COPIE, {source, cible});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, p.readAllStandardError().constData());
    QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("aucune"));

    const QByteArray texte = lire(notes);
    const QList<Appel> j = journal(texte);
    QMap<QString, qsizetype> derniernom; // each folder's last name given
    int parsyncfs = 0;
    for (const QString& f : fichiers) {
        const QString chemin = cible + "/" + f;
        QCOMPARE(lire(chemin), lire(source + "/" + f));
        const QByteArray fichier = inode(chemin);
        const qsizetype nom = chercher(j, 0, [&](const Appel& a) {
            return a.appel.startsWith("rename") && a.chemin == QFile::encodeName(chemin) &&
                   a.resultat == "0";
        });
        QVERIFY2(nom >= 0, qPrintable(f));
        QCOMPARE(j[nom].inode, fichier);
        qsizetype donnee = -1;
        for (qsizetype i = 0; i < nom; ++i)
            if (j[i].appel == "copy_file_range" && j[i].inode == fichier)
                donnee = i;
        QVERIFY2(donnee >= 0, qPrintable(f));
        const QByteArray disque = fichier.left(fichier.indexOf(':') + 1);
        const qsizetype propre = chercher(j, donnee + 1, [&](const Appel& a) {
            return a.appel == "fsync" && a.inode == fichier && a.resultat == "0";
        });
        const qsizetype commun = chercher(j, donnee + 1, [&](const Appel& a) {
            return a.appel == "syncfs" && a.inode.startsWith(disque) && a.resultat == "0";
        });
        const bool vide = (propre >= 0 && propre < nom) || (commun >= 0 && commun < nom);
        QVERIFY2(vide, qPrintable(f + " is named before it reaches storage"));
        parsyncfs += commun >= 0 && commun < nom;
        const QString dossier = QFileInfo(chemin).path();
        derniernom[dossier] = std::max(derniernom.value(dossier, -1), nom);
    }
    // Flushed together where the filesystem can say the batch reached storage.
    QCOMPARE(parsyncfs, syncfsechoue ? 0 : int(fichiers.size()));
    for (auto it = derniernom.cbegin(); it != derniernom.cend(); ++it) {
        const QByteArray d = inode(it.key());
        const qsizetype entree = chercher(j, it.value() + 1, [&](const Appel& a) {
            return a.appel == "fsync" && a.inode == d && a.resultat == "0";
        });
        QVERIFY2(entree > it.value(), qPrintable(it.key()));
    }
}

void TestSurete::arretforce_data()
{
    // The stand-in ignores the stop on a share named "sourd" (copieur_sourd.cpp).
    QTest::addColumn<QString>("ligne");
    QTest::newRow("a copier that stops when told") << "\\\\127.0.0.1\\docile\\";
    QTest::newRow("a copier that ignores the stop is killed") << "\\\\127.0.0.1\\sourd\\";
}

void TestSurete::arretforce()
{
    QFETCH(QString, ligne);
    QTemporaryDir racine;
    const QString source = racine.filePath("devoir.txt");
    ecrire(source, "a few bytes");
    TransportReseau t;
    t.copieur.programme = VITRANE_SOURD;
    t.copieur.delaiarret = 300;
    CopieTous c(planifier(lignes({ligne}), {source}), t);
    QObject::connect(&c, &CopieTous::avance, [&c](int, qint64 fait) {
        if (fait > 0)
            c.annuler();
    });
    c.demarrer();
    const bool finie = QTest::qWaitFor([&] { return c.finie(); }, 20000);
    const pid_t pid = lire(source + ".pid").toInt();
    // A copy stuck on its copier would keep the test from ending: it fails instead.
    if (!finie && pid > 0)
        ::kill(pid, SIGKILL);
    QVERIFY2(finie, "the copy did not end after its stop");
    QCOMPARE(c.rapport().lignes[0].resultat, "non copié (copie annulée)");
    // Told to stop once, after its data began to move.
    QCOMPARE(lire(source + ".recu"), QByteArray("aucune\nva\nannuler\n"));
    QVERIFY(pid > 0);
    // Gone and reaped: no copier left running, no zombie either. It is reaped by a thread
    // of its own, which may hear of its end after the copy ended.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0 && errno == ESRCH, 20000);
}

void TestSurete::sortielente()
{
    // A copier slow to go after its last word is waited for: its copy counts once it has
    // ended cleanly, and it is reaped by then.
    QTemporaryDir racine;
    const QString source = racine.filePath("devoir.txt");
    ecrire(source, "a few bytes");
    TransportReseau t;
    t.copieur.programme = VITRANE_SOURD;
    Erreur e = Erreur::de(Cause::Annulee);
    std::atomic<bool> finie{false};
    std::thread copie([&] {
        e = t.copier(source, destination("\\\\poste1\\lent\\", "devoir.txt"), {});
        finie = true;
    });
    // Told to write, it has said its last word; it lingers until the gate opens.
    QTRY_VERIFY_WITH_TIMEOUT(lire(source + ".recu").contains("va\n"), 20000);
    const pid_t pid = lire(source + ".pid").toInt();
    QVERIFY(pid > 0);
    QVERIFY(vivant(pid));
    QVERIFY(!finie);
    ecrire(source + ".porte", {});
    copie.join();
    QCOMPARE(e, Erreur{});
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void TestSurete::findecopieur_data()
{
    // How the stand-in copier ends, as its share's name says (copieur_sourd.cpp), and what
    // the copy says: its word counts only from a copier that then ends cleanly, and one
    // that says nothing is not waited for for ever.
    QTest::addColumn<QString>("partage");
    QTest::addColumn<QString>("raison");
    const QString indisponible = "copieur réseau indisponible (le copieur réseau %1)";
    QTest::newRow("its last word, then status 0") << "fin-0"
                                                  << "copié";
    QTest::newRow("its last word, then status 3")
        << "fin-3" << indisponible.arg("a fini en erreur, code 3");
    QTest::newRow("its last word, then killed")
        << "fin-tue" << indisponible.arg("a été arrêté par le signal 9");
    QTest::newRow("its last word, then it never goes")
        << "lent" << indisponible.arg("ne répond plus");
    QTest::newRow("its last word, then more, for ever")
        << "bavard" << indisponible.arg("ne répond plus");
    QTest::newRow("not a word") << "muet" << indisponible.arg("ne répond plus");
}

void TestSurete::findecopieur()
{
    QFETCH(QString, partage);
    QFETCH(QString, raison);
    QTemporaryDir racine;
    const QString source = racine.filePath("devoir.txt");
    ecrire(source, "a few bytes");
    TransportReseau t;
    t.copieur.programme = VITRANE_SOURD;
    t.copieur.silence = 2000;
    const Erreur e =
        t.copier(source, destination("\\\\poste1\\" + partage + "\\", "devoir.txt"), {});
    QCOMPARE(e.raison(), raison);
    // Gone and reaped, whatever its end.
    const pid_t pid = lire(source + ".pid").toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

// A network copier started while a local folder copy holds its folders and the files
// waiting for their flush gets none of them: only its conversation and the error output.
void TestSurete::descripteursgardes()
{
    QTemporaryDir racine;
    const QString source = racine.filePath("lecon");
    QVERIFY(QDir().mkpath(source + "/sous"));
    for (int i = 0; i < 5; ++i)
        ecrire(source + QStringLiteral("/sous/f%1.txt").arg(i), "texte");
    QVERIFY(QDir().mkpath(racine.filePath("poste")));
    const QString devoir = racine.filePath("devoir.txt");
    ecrire(devoir, "a few bytes");
    TransportReseau t;
    t.copieur.programme = VITRANE_SOURD;
    Conduite conduite;
    bool lance = false;
    // Once the first file is told done, the whole batch and the walk's folders are open.
    conduite.fichiers = [&](int faits, int) {
        if (faits != 1 || lance)
            return;
        lance = true;
        const Erreur e = t.copier(devoir, destination("\\\\poste1\\fds\\", "devoir.txt"), {});
        QVERIFY(e);
    };
    copie::ResultatDossier r;
    QCOMPARE(copie::copierdossier(source, racine.filePath("poste/lecon"), conduite, r), Erreur());
    QVERIFY(lance);
    QCOMPARE(r.copies, 5);
    QCOMPARE(lire(devoir + ".fds"), QByteArray("0\n1\n2\n"));
}

void TestSurete::sanssigpipe()
{
    // A network copier that dies before reading what it is sent takes nothing with it,
    // and the program's signal dispositions stay its own.
    struct sigaction avant {
    }, apres{};
    QCOMPARE(::sigaction(SIGPIPE, nullptr, &avant), 0);
    QTemporaryDir racine;
    const QString source = racine.filePath("devoir.txt");
    ecrire(source, "a few bytes");
    TransportReseau t;
    t.copieur.programme = "/bin/true";
    const Erreur e = t.copier(source, destination("\\\\poste1\\c\\", "devoir.txt"), {});
    QCOMPARE(e.cause, Cause::CopieurIndisponible);
    QCOMPARE(::sigaction(SIGPIPE, nullptr, &apres), 0);
    QVERIFY(apres.sa_handler == avant.sa_handler);
}

void TestSurete::conversationrompue_data()
{
    // What the copier says first, as the stand-in's share name carries it, and what the
    // copy then reports: a line that is not the protocol is a failure of the copier, never
    // a success.
    QTest::addColumn<QByteArray>("dit");
    QTest::addColumn<int>("cause");
    QTest::newRow("a well-formed end after its turn, the control")
        << QByteArray("pret\t\nfin\taucune\t0\t\n") << int(Cause::Aucune);
    QTest::newRow("a failure before its turn")
        << QByteArray("fin\tstation-injoignable\t113\t\n") << int(Cause::StationInjoignable);
    QTest::newRow("a success before its turn")
        << QByteArray("fin\taucune\t0\t\n") << int(Cause::CopieurIndisponible);
    QTest::newRow("an unknown verb")
        << QByteArray("fini\taucune\t0\t\n") << int(Cause::CopieurIndisponible);
    QTest::newRow("an end without its code")
        << QByteArray("fin\taucune\n") << int(Cause::CopieurIndisponible);
    QTest::newRow("an end whose code is not a number")
        << QByteArray("fin\taucune\tzero\t\n") << int(Cause::CopieurIndisponible);
    QTest::newRow("progress that is not a number, then a good end")
        << QByteArray("avance\t-5\t10\nfin\taucune\t0\t\n") << int(Cause::CopieurIndisponible);
    QTest::newRow("the program's own words")
        << QByteArray("va\nfin\taucune\t0\t\n") << int(Cause::CopieurIndisponible);
    QTest::newRow("a line that never ends")
        << QByteArray(100 * 1024, 'a') << int(Cause::CopieurIndisponible);
    QTest::newRow("an unknown cause")
        << QByteArray("fin\tinconnue\t0\t\n") << int(Cause::CopieurIndisponible);
}

void TestSurete::conversationrompue()
{
    QFETCH(QByteArray, dit);
    QFETCH(int, cause);
    QTemporaryDir racine;
    const QString source = racine.filePath("devoir.txt");
    ecrire(source, "a few bytes");
    TransportReseau t;
    t.copieur.programme = VITRANE_SOURD;
    const QString partage = "dit-" + QString::fromLatin1(dit.toPercentEncoding());
    const Erreur e =
        t.copier(source, destination("smb://127.0.0.1/" + partage + "/", "devoir.txt"), {});
    QCOMPARE(int(e.cause), cause);
}

void TestSurete::copieurentendmal_data()
{
    // What the program says first to the network copier, and whether the copier takes it
    // for a broken conversation: it then ends at once, saying so, and copies nothing.
    QTest::addColumn<QByteArray>("dit");
    QTest::addColumn<bool>("rompu");
    QTest::newRow("no credentials, the control") << QByteArray("aucune\n") << false;
    QTest::newRow("credentials, the control") << QByteArray("identite\td\tu\tp\n") << false;
    QTest::newRow("a word too many") << QByteArray("aucune\tde trop\n") << true;
    QTest::newRow("credentials and a word too many")
        << QByteArray("identite\td\tu\tp\tde trop\n") << true;
    QTest::newRow("a word too few") << QByteArray("identite\td\tu\n") << true;
    // Past the 64 KiB a line may hold, and still no end: not waited for.
    QTest::newRow("a line of 100 KiB that never ends") << QByteArray(100 * 1024, 'a') << true;
}

void TestSurete::copieurentendmal()
{
    QFETCH(QByteArray, dit);
    QFETCH(bool, rompu);
    QTemporaryDir racine;
    const QString source = racine.filePath("devoir.txt");
    ecrire(source, "a few bytes");
    // Nothing listens there: a copier that goes on fails to reach it.
    QProcess p;
    p.start(VITRANE_RESEAU, {source, "smb://127.0.0.1/c/devoir.txt"});
    QVERIFY(p.waitForStarted());
    p.write(dit);
    // The program stays, silent, as long as the copier runs.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QList<QByteArray> lignes = p.readAllStandardOutput().split('\n');
    const QByteArray incorrect =
        protocole::ligne(protocole::Verbe::Fin, {Erreur::de(Cause::CopieurIndisponible).cle(), "0",
                                                 "message incorrect du programme"})
            .trimmed();
    QVERIFY2(lignes.size() >= 2 && lignes.last().isEmpty(), qPrintable(lignes.join('|')));
    const QByteArray fin = lignes[lignes.size() - 2];
    QVERIFY2(fin.startsWith("fin\t"), fin.constData());
    QCOMPARE(fin == incorrect, rompu);
    // Given up before reaching any station.
    if (rompu)
        for (const QByteArray& l : lignes)
            QVERIFY2(!l.startsWith("pret\t"), l.constData());
}

void TestSurete::carnet()
{
    // The room's address book reaches storage before it takes its name: a crash in
    // between leaves the old book or the new one whole, never an empty one.
    QTemporaryDir racine;
    const QString salle = QFileInfo(racine.path()).canonicalFilePath() + "/salle";
    QVERIFY(QDir().mkpath(salle));
    const QString piece = salle + "/Vitrane.adresses";
    const QString notes = racine.filePath("journal");
    for (int tour = 0; tour < 2; ++tour) { // a new book, then one replacing it
        QProcess p;
        p.setProcessEnvironment(souslecale(notes));
        p.start(VITRANE_SURETE_CARNET,
                {salle, racine.filePath("secours"), QStringLiteral("poste%1").arg(tour)});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput().trimmed(), QFile::encodeName(piece));
        const QByteArray texte = lire(notes);
        const QList<Appel> j = journal(texte);
        const QByteArray fichier = inode(piece);
        const qsizetype nom = chercher(j, 0, [&](const Appel& a) {
            return a.appel.startsWith("rename") && a.chemin == QFile::encodeName(piece) &&
                   a.resultat == "0";
        });
        QVERIFY2(nom >= 0, texte.constData());
        QCOMPARE(j[nom].inode, fichier);
        const qsizetype vide = chercher(j, 0, [&](const Appel& a) {
            return (a.appel == "fsync" || a.appel == "fdatasync") && a.inode == fichier &&
                   a.resultat == "0";
        });
        QVERIFY2(vide >= 0 && vide < nom, texte.constData());
        QVERIFY(QFile::remove(notes));
    }
    QCOMPARE(contenu(salle), QStringList{"Vitrane.adresses"});
}

void TestSurete::motdepasseefface()
{
    // After a copy with credentials, no writable memory of the program holds the password
    // as the line to the network copier spells it: every buffer that held that line, or
    // part of it, was wiped before it was freed. Freed memory is kept as it was (never
    // reused) while the copy runs, so that a buffer freed unwiped is still there to see.
    // A sanitizer's own allocator keeps freed memory its own way, and maps terabytes of
    // shadow memory no scan can read: the ordinary build looks.
    if (QByteArray(VITRANE_GARDE).isEmpty())
        QSKIP("the memory of a sanitized program cannot be searched whole");
    QTemporaryDir racine;
    const QString source = racine.filePath("devoir.txt");
    ecrire(source, "a few bytes");
    // This run's own password: nothing else in memory holds it by chance.
    const QString motdepasse =
        "Mz" + QString::number(QRandomGenerator::global()->generate64() | 1, 36);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", VITRANE_GARDE);
    p.setProcessEnvironment(env);
    p.start(VITRANE_SURETE_SECRET, {VITRANE_SOURD, source, "compte-essai", motdepasse});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // Found nowhere, the copy done: the copier was given the password.
    QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("0 aucune"));
    QVERIFY(lire(source + ".recu").contains("\tcompte-essai\t" + motdepasse.toUtf8() + "\n"));
}

void TestSurete::comptefaux_data()
{
    // What the stand-in tells of a folder of two files, a.txt (3 bytes) and b.txt (4):
    // a count that does not add up is never a success.
    QTest::addColumn<QByteArray>("dit");
    QTest::addColumn<QString>("raison");
    const QByteArray pret = "pret\t\n";
    const QByteArray reussi = "fin\taucune\t0\t\n";
    const QByteArray refuse = "fin\tacces-refuse\t13\t\n";
    const QByteArray echecb = "element\techec\tb.txt\tacces-refuse\t13\t\n";
    const QString faux = "copieur réseau indisponible (compte incorrect)";
    QTest::newRow("every file copied, the control")
        << pret + "dossier\t2\t2\t7\t1\t0\n" + reussi << "copié";
    QTest::newRow("one file named failed, the control")
        << pret + echecb + "dossier\t2\t1\t3\t1\t0\n" + refuse << "accès refusé";
    QTest::newRow("a success without a count") << pret + reussi << faux;
    QTest::newRow("a success with fewer files than the folder holds")
        << pret + "dossier\t1\t1\t3\t1\t0\n" + reussi << faux;
    QTest::newRow("a success with a file not copied")
        << pret + "dossier\t2\t1\t3\t1\t0\n" + reussi << faux;
    QTest::newRow("a success with a failure named")
        << pret + echecb + "dossier\t2\t1\t3\t1\t0\n" + reussi << faux;
    QTest::newRow("a success with bytes missing")
        << pret + "dossier\t2\t2\t5\t1\t0\n" + reussi << faux;
    QTest::newRow("a success of a walk not ended")
        << pret + "dossier\t2\t2\t7\t0\t0\n" + reussi << faux;
    QTest::newRow("a failure whose files do not add up")
        << pret + echecb + "dossier\t2\t0\t0\t1\t0\n" + refuse << faux;
}

void TestSurete::comptefaux()
{
    QFETCH(QByteArray, dit);
    QFETCH(QString, raison);
    QTemporaryDir racine;
    const QString source = racine.filePath("lecon");
    QVERIFY(QDir().mkpath(source));
    ecrire(source + "/a.txt", "abc");
    ecrire(source + "/b.txt", "defg");
    TransportReseau t;
    t.copieur.programme = VITRANE_SOURD;
    const QString partage = "dit-" + QString::fromLatin1(dit.toPercentEncoding());
    copie::ResultatDossier r;
    const Erreur e = t.copierdossier(
        source, destination("smb://127.0.0.1/" + partage + "/", "lecon"), {}, r, {});
    QCOMPARE(e.raison(), raison);
    // A count not believed is not kept: the next round copies the whole folder.
    if (e.cause == Cause::CopieurIndisponible) {
        QVERIFY(!r.entier);
        QVERIFY(r.echecs.isEmpty());
    }
}

void TestSurete::messages_data()
{
    // Lines as either side of a network copy reads them, and whether the one table takes
    // them: as many words as the verb has, each of its kind, numbers in their range, texts
    // whole UTF-8. Whatever it refuses is a broken conversation, never half understood.
    QTest::addColumn<QByteArray>("ligne");
    QTest::addColumn<bool>("lue");
    QTest::newRow("progress") << QByteArray("avance\t5\t10") << true;
    QTest::newRow("an end with an accented detail")
        << QByteArray("fin\tacces-refuse\t13\tr%C3%A9pertoire") << true;
    QTest::newRow("credentials") << QByteArray("identite\td\tu\tp") << true;
    QTest::newRow("a folder's count") << QByteArray("dossier\t2\t1\t3\t1\t0") << true;
    QTest::newRow("a helper's end") << QByteArray("fait\taucune\t0\t\t1\t0") << true;
    QTest::newRow("a writer's failure") << QByteArray("rate\t5\t0") << true;
    QTest::newRow("a file handed to a helper, its name not UTF-8")
        << QByteArray("confie\tsmb%3A%2F%2Fposte1%2Fc%2F\tdevoir%E9.txt\t1") << true;
    QTest::newRow("an unknown verb") << QByteArray("fini\taucune\t0\t") << false;
    QTest::newRow("a word too few") << QByteArray("avance\t5") << false;
    QTest::newRow("a word too many") << QByteArray("sansdate\tx") << false;
    QTest::newRow("compare the bytes of what a station holds") << QByteArray("comparer") << true;
    QTest::newRow("compare, with a word") << QByteArray("comparer\t1") << false;
    QTest::newRow("an end without its detail") << QByteArray("fin\taucune\t0") << false;
    QTest::newRow("a negative number") << QByteArray("avance\t-5\t10") << false;
    QTest::newRow("a number of 19 digits") << QByteArray("avance\t1000000000000000000\t1") << false;
    QTest::newRow("a code out of range") << QByteArray("fin\taucune\t100001\t") << false;
    QTest::newRow("more files than a count holds")
        << QByteArray("fichiers\t1\t2147483648") << false;
    QTest::newRow("a flag that is neither 0 nor 1")
        << QByteArray("dossier\t2\t1\t3\t2\t0") << false;
    QTest::newRow("a writer's failure with a flag of 2") << QByteArray("rate\t5\t2") << false;
    QTest::newRow("a text cut in the middle of a character") << QByteArray("remis\tr%C3") << false;
    QTest::newRow("a text cut in the middle of a character, not encoded")
        << QByteArray("element\techec\tr\xC3\tacces-refuse\t13\t") << false;
    QTest::newRow("a text with a character's long form") << QByteArray("remis\t%C0%AF") << false;
    QTest::newRow("a text with a lone surrogate") << QByteArray("remis\t%ED%A0%80") << false;
    QTest::newRow("a helper's detail longer than allowed")
        << QByteArray("fait\taucune\t0\t") + QByteArray(2001, 'x') + "\t0\t0" << false;
    QTest::newRow("a mode's word as a line") << QByteArray("--verifier\t0\tsmb://p/c/") << false;
}

void TestSurete::messages()
{
    QFETCH(QByteArray, ligne);
    QFETCH(bool, lue);
    const std::optional<protocole::Message> m = protocole::lire(ligne);
    QCOMPARE(m.has_value(), lue);
    if (!m)
        return;
    // What the table took, written again, reads the same.
    const std::optional<protocole::Message> encore =
        protocole::lire(protocole::ligne(m->verbe, m->mots).chopped(1));
    QVERIFY(encore);
    QCOMPARE(encore->mots, m->mots);
}

void TestSurete::modes_data()
{
    // The network copier's command line, as the program writes it and the copier reads it.
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("verbe"); // -1: refused
    using protocole::Verbe;
    const QByteArray source = "/tmp/le\xE9on", url = "smb://poste1/c/le%C3%A7on";
    QTest::newRow("a file") << QList<QByteArray>{source, url} << int(Verbe::ModeFichier);
    QTest::newRow("a folder") << QList<QByteArray>{"--dossier", source, url}
                              << int(Verbe::ModeDossier);
    QTest::newRow("a folder's failures again")
        << QList<QByteArray>{"--reprise=3", source, url} << int(Verbe::ModeReprise);
    QTest::newRow("a check") << QList<QByteArray>{"--verifier", url} << int(Verbe::ModeVerifier);
    QTest::newRow("a check with the room needed")
        << QList<QByteArray>{"--verifier=4096", url} << int(Verbe::ModeVerifier);
    QTest::newRow("no failure to copy again")
        << QList<QByteArray>{"--reprise=0", source, url} << -1;
    QTest::newRow("failures again without their number")
        << QList<QByteArray>{"--reprise", source, url} << -1;
    QTest::newRow("a room that is not a number")
        << QList<QByteArray>{"--verifier=beaucoup", url} << -1;
    QTest::newRow("a negative room") << QList<QByteArray>{"--verifier=-1", url} << -1;
    QTest::newRow("a folder without its address") << QList<QByteArray>{"--dossier", source} << -1;
    QTest::newRow("a number where none goes")
        << QList<QByteArray>{"--dossier=2", source, url} << -1;
    QTest::newRow("an unknown mode") << QList<QByteArray>{"--effacer", url} << -1;
    QTest::newRow("an address cut in a character")
        << QList<QByteArray>{source, "smb://poste1/c/le\xC3"} << -1;
}

void TestSurete::modes()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, verbe);
    const std::optional<protocole::Message> m = protocole::mode(arguments);
    QCOMPARE(m ? int(m->verbe) : -1, verbe);
    if (m) // written back as it was read
        QCOMPARE(protocole::arguments(m->verbe, m->mots), arguments);
}

void TestSurete::textelong()
{
    // A helper's detail past its length is cut where a character begins, whatever the
    // character, and the line is still read.
    for (const QByteArray& caractere :
         {QByteArray("\xC3\xA9"), QByteArray("\xE2\x82\xAC"), QByteArray("\xF0\x9F\x93\x81")}) {
        for (int decalage = 0; decalage < 4; ++decalage) {
            const QByteArray detail = QByteArray(decalage, 'x') + caractere.repeated(1000);
            const std::optional<protocole::Message> m = protocole::lire(
                protocole::ligne(protocole::Verbe::Fait, {"aucune", "0", detail, "0", "0"})
                    .chopped(1));
            QVERIFY2(m, caractere.toHex().constData());
            QVERIFY(m->mots[2].size() <= protocole::detailmax);
            QVERIFY(m->mots[2].size() > protocole::detailmax - caractere.size());
            QVERIFY(detail.startsWith(m->mots[2]));
        }
    }
}

QTEST_GUILESS_MAIN(TestSurete)
#include "tst_surete.moc"
