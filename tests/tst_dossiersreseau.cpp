// A whole folder copied onto a real share (run by smb/reseau.sh): by one network copier
// for the whole folder, with what is set aside and why, a full share in the middle of
// the tree and a second round of only what failed, a stop and a killed copier.
#include "copy/copiefichier.h"
#include "copy/copietous.h"
#include "copy/destination.h"
#include "network/reseau.h"
#include "support/arbres.h"
#include "support/bride.h"
#include "support/fichiers.h"
#include "support/processus.h"
#include "support/salle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

namespace {

enum class Interruption { Annulee, CopieurTue, AideTuee };

// What happened to the station's copy of a folder since it was made, given the folder on
// the station and the folder copied (the type of an Ajout).
using Retouche = std::function<void(const QString&, const QString&)>;

bool dater(const QString& chemin, qint64 secondes, long nanos)
{
    const struct timespec t[2] = {{secondes, nanos}, {secondes, nanos}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(chemin).constData(), t, AT_SYMLINK_NOFOLLOW) ==
           0;
}

struct stat etat(const QString& chemin)
{
    struct stat st {};
    ::lstat(QFile::encodeName(chemin).constData(), &st);
    return st;
}

} // namespace

Q_DECLARE_METATYPE(Ajout)
Q_DECLARE_METATYPE(Interruption)

class TestDossiersReseau : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void arbres_data();
    void arbres();
    void partageplein();
    void interruption_data();
    void interruption();
    void arretsansenvoi();
    void misdecote();
    void nompriscotedesonancien();
    void fichieraunomdudossier();
    void partagesdecole_data();
    void partagesdecole();
    void barreobliquedansunnom();
    void lienlent();
    void autreserveur();
    void tour_data();
    void tour();
    void stationmuette();
    void casse();
    void autrecasseauposte();
    void deuxcopiesdumemedossier();
    void dejaajour_data();
    void dejaajour();
    void dejaajoursansrequetes();

private:
    Salle salle;
    std::unique_ptr<QTemporaryDir> racine;
    QString source;
    QString dehors;
    QString journal; // one line each time a network copier starts
    TransportReseau transport;
    int demarrages() const { return lire(journal).count('\n'); }
};

void TestDossiersReseau::initTestCase()
{
    const std::optional<Salle> s = Salle::ouverte();
    if (!s)
        QSKIP(Salle::absente);
    salle = *s;
}

void TestDossiersReseau::init()
{
    salle.vider({"c", "plein", "invite", "caches", "unique", "dates", "autre"});
    racine = std::make_unique<QTemporaryDir>();
    source = racine->filePath("origine/" + lecon);
    dehors = racine->filePath("dehors");
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QDir().mkpath(dehors));
    // The network copier, started through a script that counts its starts.
    journal = racine->filePath("demarrages");
    ecrire(journal, {});
    const QString script = racine->filePath("copieur.sh");
    ecrire(script, QStringLiteral("#!/bin/sh\necho >>'%1'\nexec '%2' \"$@\"\n")
                       .arg(journal, reseau::programme())
                       .toUtf8());
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    transport.copieur.programme = script;
}

void TestDossiersReseau::arbres_data()
{
    QTest::addColumn<Arbre>("fichiers");
    QTest::addColumn<Ajout>("ajout");
    QTest::addColumn<QStringList>("ecartes");

    const QString long255 = QString(251, 'n') + ".txt";
    const Ajout rien = [](const QString&, const QString&) {};
    Arbre beaucoup;
    for (int i = 0; i < 60; ++i)
        beaucoup.insert(QStringLiteral("exercices/%1/f%2.txt").arg(i % 4).arg(i),
                        "exercice " + QByteArray::number(i));
    beaucoup.insert("gros.bin", aleatoire(3 << 20));

    QTest::newRow("sous-dossiers imbriqués, un vide")
        << Arbre{{"texte.txt", "Leçon 7"},
                 {"images/carte.png", aleatoire(70000)},
                 {"images/petites/tres/profond/b.png", "b"},
                 {"vide/", {}},
                 {"donnees/vide aussi/", {}}}
        << rien << QStringList{};
    QTest::newRow("noms de 255 octets")
        << Arbre{{long255, "long"}, {QString(60, 'd') + "/" + long255, "plus long"}} << rien
        << QStringList{};
    QTest::newRow("liens dedans et vers le dehors, un tube")
        << Arbre{{"texte.txt", "Leçon 7"}, {"images/carte.png", "carte"}}
        << Ajout([](const QString& s, const QString& d) {
               ecrire(d + "/secret.txt", "ne doit pas partir");
               QVERIFY(QFile::link("texte.txt", s + "/raccourci.txt"));
               QVERIFY(QFile::link(d + "/secret.txt", s + "/images/secret.txt"));
               QVERIFY(QFile::link(d, s + "/dehors"));
               QCOMPARE(::mkfifo(QFile::encodeName(s + "/images/tube").constData(), 0644), 0);
           })
        << QStringList{"dehors : lien symbolique, non suivi",
                       "images/secret.txt : lien symbolique, non suivi",
                       "images/tube : pas un fichier ordinaire (c'est un tube)",
                       "raccourci.txt : lien symbolique, non suivi"};
    QTest::newRow("soixante fichiers et un gros") << beaucoup << rien << QStringList{};
}

// Whatever the folder holds, it lands on the share as it lands in a local folder, by one
// network copier: files already there replaced, none taken away, dates kept.
void TestDossiersReseau::arbres()
{
    QFETCH(Arbre, fichiers);
    QFETCH(Ajout, ajout);
    QFETCH(QStringList, ecartes);

    ecrirearbre(source, fichiers);
    ajout(source, dehors);
    for (const QString& f : fichiers.keys())
        if (!f.endsWith('/')) {
            const utimbuf dates{1000000000, 1000000000};
            QCOMPARE(::utime(QFile::encodeName(source + "/" + f).constData(), &dates), 0);
        }
    const QString arrivee = salle.partages + "/c/" + lecon;
    Arbre avant{{"garder.txt", "au poste"}};
    avant.insert(fichiers.firstKey(), "ancienne version");
    ecrirearbre(arrivee, avant);

    CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
    c.executer();

    Arbre voulu = attendu(fichiers);
    voulu.insert("garder.txt", "au poste");
    QCOMPARE(lirearbre(arrivee), voulu);
    QCOMPARE(c.resultats().value(0), Erreur());
    const copie::ResultatDossier r = c.dossier(0);
    QStringList vus = details(r);
    vus.sort();
    QCOMPARE(vus, ecartes);
    QVERIFY(r.entier);
    int n = 0;
    qint64 octets = 0;
    for (auto it = fichiers.cbegin(); it != fichiers.cend(); ++it)
        if (!it.key().endsWith('/')) {
            ++n;
            octets += it.value().size();
            QCOMPARE(QFileInfo(arrivee + "/" + it.key()).lastModified().toSecsSinceEpoch(),
                     1000000000);
        }
    QCOMPARE(r.fichiers, n);
    QCOMPARE(r.copies, n);
    QCOMPARE(r.octets, octets);
    QCOMPARE(c.rapport().lignes.value(0).avertissement, !ecartes.isEmpty());
    QCOMPARE(demarrages(), 1);
}

// A full share in the middle of the tree: the files done stay new, the one that did not
// fit keeps its old version, the report names it; a second round copies that one alone.
void TestDossiersReseau::partageplein()
{
    const QByteArray gros = aleatoire(600 * 1024);
    const Arbre fichiers{{"a.txt", "a neuf"},
                         {"images/b.bin", gros},
                         {"images/c.txt", "c neuf"},
                         {"z/d.txt", "d neuf"}};
    ecrirearbre(source, fichiers);
    const QString arrivee = salle.partages + "/plein/" + lecon;
    ecrirearbre(arrivee, {{"a.txt", "a ancien"},
                          {"images/b.bin", "b ancien"},
                          {"images/c.txt", "c ancien"},
                          {"z/d.txt", "d ancien"}});
    const QString bouche = salle.partages + "/plein/bouche";
    remplir(bouche);
    QVERIFY(QFile::resize(bouche, QFileInfo(bouche).size() - 128 * 1024));

    const QString ligne = "\\\\poste1\\plein\\";
    CopieTous c({tache(source, ligne)}, transport);
    c.executer();

    // Small files go several at once: one that is written while the large one fills the
    // share may find no room either. Whatever failed failed for want of room and kept its
    // old version; the rest is new.
    const copie::ResultatDossier r = c.dossier(0);
    QCOMPARE(c.resultats().value(0).cause, Cause::DisquePlein);
    QVERIFY(r.entier);
    QStringList echoues;
    for (const auto& x : r.echecs) {
        QCOMPARE(x.erreur.cause, Cause::DisquePlein);
        echoues << x.chemin;
    }
    QVERIFY2(echoues.contains("images/b.bin"), qPrintable(details(r).join(", ")));
    const Arbre anciens{{"a.txt", "a ancien"},
                        {"images/b.bin", "b ancien"},
                        {"images/c.txt", "c ancien"},
                        {"z/d.txt", "d ancien"}};
    Arbre voulu = attendu(fichiers);
    for (const QString& f : echoues)
        voulu[f] = anciens[f];
    QCOMPARE(lirearbre(arrivee), voulu);
    QCOMPARE(r.copies, 4 - int(echoues.size()));
    QCOMPARE(c.rapport().lignes.value(0).resultat,
             QString(r.copies > 1 ? "%1 fichiers sur 4 copiés — lecon-07/%2 : disque plein"
                                  : "%1 fichier sur 4 copié — lecon-07/%2 : disque plein")
                 .arg(r.copies)
                 .arg(echoues.first()));

    QVERIFY(QFile::remove(bouche));
    ecrire(source + "/a.txt", "a changé depuis");
    Tache reprise = tache(source, ligne);
    reprise.seulement = r.echecs;
    CopieTous c2({reprise}, transport);
    c2.executer();

    for (const QString& f : echoues)
        voulu[f] = fichiers[f];
    QCOMPARE(lirearbre(arrivee), voulu);
    QCOMPARE(c2.resultats().value(0), Erreur());
    QCOMPARE(c2.dossier(0).copies, int(echoues.size()));
    QCOMPARE(demarrages(), 2);
}

void TestDossiersReseau::interruption_data()
{
    QTest::addColumn<Interruption>("comment");
    QTest::newRow("copie annulée") << Interruption::Annulee;
    QTest::newRow("copieur tué") << Interruption::CopieurTue;
    QTest::newRow("une connexion des petits fichiers tuée") << Interruption::AideTuee;
}

// Stopped, or its copier killed, or one of the connections that take small files, in the
// middle: every file on the share is its old version or its new one; a stop leaves no
// temporary file; the next copy completes it.
void TestDossiersReseau::interruption()
{
    QFETCH(Interruption, comment);
    const bool tue = comment == Interruption::CopieurTue;
    constexpr qint64 taille = 200 * 1024;
    Arbre fichiers, anciens;
    for (int i = 0; i < 12; ++i) {
        const QString nom = QStringLiteral("partie%1/f%2.bin").arg(i % 3).arg(i);
        fichiers.insert(nom, QByteArray::number(i) + aleatoire(taille - 1));
        anciens.insert(nom, "ancien " + QByteArray::number(i));
    }
    ecrirearbre(source, fichiers);
    const QString arrivee = salle.partages + "/c/" + lecon;
    ecrirearbre(arrivee, anciens);

    Arret arret;
    Conduite conduite;
    conduite.arret = &arret;
    bool fait = false;
    // A stop comes with the first bytes, so that files remain to stop whatever the
    // machine's load; a kill waits until helpers are under way.
    const qint64 seuil = comment == Interruption::Annulee ? 0 : 2 * taille;
    conduite.avance = [&](qint64 octets, qint64) {
        if (octets <= seuil || fait)
            return;
        fait = true;
        if (comment == Interruption::Annulee) {
            arret.declencher();
            return;
        }
        const QList<pid_t> c = copieurs();
        QCOMPARE(c.size(), 1);
        if (tue) {
            ::kill(c[0], SIGKILL);
            return;
        }
        const QList<pid_t> aides = enfants(c[0]);
        QVERIFY(!aides.isEmpty());
        ::kill(aides[0], SIGKILL);
    };
    copie::ResultatDossier r;
    const Erreur e = reseau::copierdossier(source, "smb://poste1/c/" + lecon, conduite, nullptr, r,
                                           {}, transport.copieur);

    QVERIFY(fait);
    if (comment == Interruption::AideTuee) {
        // The others go on: whatever the lost connection held fails alone.
        QVERIFY(r.entier);
        QCOMPARE(r.copies + r.echecs.size(), fichiers.size());
        QCOMPARE(bool(e), !r.echecs.isEmpty());
    } else {
        QCOMPARE(e.cause, tue ? Cause::CopieurIndisponible : Cause::Annulee);
        // Stopped, the copier names every file it did not copy; killed, it says nothing.
        QCOMPARE(r.entier, !tue);
    }
    Arbre la = lirearbre(arrivee);
    const QStringList restes = temporaires(la);
    if (comment == Interruption::Annulee)
        QCOMPARE(restes, QStringList());
    // Killed between setting an old file aside and putting the new one in its place: the
    // old one waits under a hidden name, and the next copy puts it back first.
    for (const QString& t : restes) {
        const QFileInfo i(t);
        const std::optional<QByteArray> de = copie::ancien(i.fileName().toUtf8());
        const QString nom = de ? i.path() + "/" + QString::fromUtf8(*de) : QString();
        if (de && !la.contains(nom))
            la.insert(nom, la[t]);
        la.remove(t);
    }
    QCOMPARE(la.keys(), attendu(fichiers).keys());
    int neufs = 0;
    for (auto it = fichiers.cbegin(); it != fichiers.cend(); ++it) {
        QVERIFY2(la[it.key()] == it.value() || la[it.key()] == anciens[it.key()],
                 qPrintable(it.key()));
        neufs += la[it.key()] == it.value();
    }
    if (comment != Interruption::AideTuee)
        QVERIFY(neufs < fichiers.size());
    // A connection killed after a file took its name, before it said so: that file is
    // new, though counted as failed (a retry copies it again).
    if (comment == Interruption::Annulee)
        QCOMPARE(neufs, r.copies);
    else if (comment == Interruption::AideTuee)
        QVERIFY(neufs >= r.copies);

    // The next round: only what failed where the list is whole, else the whole folder.
    Tache suite = tache(source, "\\\\poste1\\c\\");
    if (r.entier)
        suite.seulement = r.echecs;
    CopieTous c({suite}, transport);
    c.executer();
    QCOMPARE(c.resultats().value(0), Erreur());
    if (comment == Interruption::Annulee)
        QCOMPARE(c.dossier(0).copies, fichiers.size() - neufs);
    la = lirearbre(arrivee);
    for (const QString& t : temporaires(la))
        la.remove(t);
    QCOMPARE(la, attendu(fichiers));
}

// Stopped during a second copy, where every file is already there and nothing is sent:
// the copier hears the stop as it walks, not once it has seen every file, and names what
// it did not reach.
void TestDossiersReseau::arretsansenvoi()
{
    Arbre fichiers;
    for (int i = 0; i < 1200; ++i)
        fichiers.insert(QStringLiteral("partie%1/f%2.txt").arg(i % 120).arg(i),
                        "exercice " + QByteArray::number(i));
    ecrirearbre(source, fichiers);
    {
        CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
        c.executer();
        QCOMPARE(c.dossier(0).copies, int(fichiers.size()));
    }
    Arret arret;
    Conduite conduite;
    conduite.arret = &arret;
    // At its first word of progress: the walk has just begun.
    conduite.avance = [&arret](qint64, qint64) { arret.declencher(); };
    copie::ResultatDossier r;
    const Erreur e = reseau::copierdossier(source, "smb://poste1/c/" + lecon, conduite, nullptr, r,
                                           {}, transport.copieur);
    QCOMPARE(e.cause, Cause::Annulee);
    QVERIFY(r.entier);
    QCOMPARE(r.ajour, r.copies);
    QVERIFY2(r.copies < int(fichiers.size()) / 2, qPrintable(QString::number(r.copies)));
    QVERIFY(!r.echecs.isEmpty());
    for (const auto& x : r.echecs)
        QCOMPARE(x.erreur.cause, Cause::Annulee);
    // Nothing on the share changed.
    QCOMPARE(lirearbre(salle.partages + "/c/" + lecon), attendu(fichiers));
}

// Old files that killed copies set aside in a folder already on the share, for the first
// file copied there and for later ones (which do not look at the folder again; a long
// name's is known only to a copy of that name): each goes back under its name before the
// new version replaces it, and none is left aside.
void TestDossiersReseau::misdecote()
{
    const Arbre fichiers{{"images/a.png", "a neuf"},
                         {"images/b.png", "b neuf"},
                         {"images/c.png", "c neuf"},
                         {"longs/" + QString(240, 'l') + ".txt", "long neuf"},
                         {"longs/" + QString(240, 'm') + ".txt", "autre long neuf"}};
    ecrirearbre(source, fichiers);
    const QString arrivee = salle.partages + "/c/" + lecon;
    Arbre avant;
    for (const QString& f : fichiers.keys()) {
        const QFileInfo i(f);
        const QString dossier = i.path() == "." ? QString() : i.path() + "/";
        avant.insert(dossier + QString::fromUtf8(copie::nomancien(i.fileName().toUtf8())),
                     "ancien");
    }
    ecrirearbre(arrivee, avant);

    CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
    c.executer();

    QCOMPARE(c.resultats().value(0), Erreur());
    QCOMPARE(lirearbre(arrivee), attendu(fichiers));
    QVERIFY2(c.rapport().lignes.value(0).resultat.contains("remis en place"),
             qPrintable(c.rapport().lignes.value(0).resultat));
}

// Files on the share beside their older versions that killed copies set aside, and
// the copy of each failing (a server that keeps less than it is sent): the current files
// stay, never replaced by the older ones; those stay aside.
void TestDossiersReseau::nompriscotedesonancien()
{
    const Arbre fichiers{{"texte.txt", "texte neuf"},
                         {"images/a.png", "a neuf"},
                         {"images/b.png", "b neuf"},
                         {"longs/" + QString(240, 'l') + ".txt", "long neuf"},
                         {"video/film.bin", aleatoire(9 << 20)}};
    ecrirearbre(source, fichiers);
    const QString arrivee = salle.partages + "/c/" + lecon;
    Arbre avant;
    for (const QString& f : fichiers.keys()) {
        const QFileInfo i(f);
        const QString dossier = i.path() == "." ? QString() : i.path() + "/";
        avant.insert(f, "au poste");
        avant.insert(dossier + QString::fromUtf8(copie::nomancien(i.fileName().toUtf8())),
                     "ancien");
    }
    ecrirearbre(arrivee, avant);
    const QString script = racine->filePath("copieurcourt.sh");
    ecrire(script, QStringLiteral("#!/bin/sh\nLD_PRELOAD='%1' VITRANE_FAUTES_COURT=1 "
                                  "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" "
                                  "exec '%2' \"$@\"\n")
                       .arg(VITRANE_FAUTES, reseau::programme())
                       .toUtf8());
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    transport.copieur.programme = script;

    CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
    c.executer();

    QCOMPARE(c.resultats().value(0).cause, Cause::FichierIncomplet);
    QCOMPARE(c.dossier(0).copies, 0);
    QCOMPARE(lirearbre(arrivee), attendu(avant));
}

// A file on the share where the folder's copy makes a sub-folder: that sub-folder fails,
// named with its reason, the file stays, the rest is copied.
void TestDossiersReseau::fichieraunomdudossier()
{
    ecrirearbre(source, {{"texte.txt", "Leçon 7"}, {"images/a.png", "a"}});
    const QString arrivee = salle.partages + "/c/" + lecon;
    ecrirearbre(arrivee, {{"images", "un fichier"}});

    CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
    c.executer();

    QCOMPARE(c.rapport().lignes.value(0).resultat,
             "1 fichier sur 2 copié — lecon-07/images : la destination est un fichier, pas un "
             "dossier");
    QCOMPARE(lirearbre(arrivee), (Arbre{{"images", "un fichier"}, {"texte.txt", "Leçon 7"}}));
}

void TestDossiersReseau::partagesdecole_data()
{
    QTest::addColumn<QString>("partage");
    QTest::addColumn<QString>("remarque"); // what the line says after what was copied
    QTest::newRow("un partage invité sans compte imposé") << "invite"
                                                          << "";
    QTest::newRow("un partage qui interdit les noms cachés") << "caches"
                                                             << "";
    QTest::newRow("un poste qui ne prend qu'une connexion") << "unique"
                                                            << "";
    QTest::newRow("un partage qui ne garde pas les dates") << "dates"
                                                           << " ; date non gardée par la station";
}

// Shares as schools leave them: the folder lands whole, then a second copy of a changed
// folder replaces every file, and nothing of the copy's own stays there.
void TestDossiersReseau::partagesdecole()
{
    QFETCH(QString, partage);
    QFETCH(QString, remarque);
    Arbre fichiers{{"texte.txt", "Leçon 7"}, {"images/carte.png", aleatoire(70000)}};
    for (int i = 0; i < 21; ++i)
        fichiers.insert(QStringLiteral("exercices/f%1.txt").arg(i),
                        "exercice " + QByteArray::number(i));
    const QString arrivee = salle.partages + "/" + partage + "/" + lecon;
    for (int tour = 0; tour < 2; ++tour) {
        if (tour == 1)
            for (auto it = fichiers.begin(); it != fichiers.end(); ++it)
                it.value() += " (corrigé)";
        ecrirearbre(source, fichiers);
        CopieTous c({tache(source, "\\\\poste1\\" + partage + "\\")}, transport);
        c.executer();
        QCOMPARE(c.rapport().lignes.value(0).resultat,
                 QStringLiteral("copié : 23 fichiers, %1").arg(copie::taille(c.dossier(0).octets)) +
                     remarque);
        QCOMPARE(lirearbre(arrivee), attendu(fichiers));
    }
    QCOMPARE(contenu(salle.partages + "/" + partage), QStringList{lecon});
}

// A backslash in a name of the folder (a file's or a sub-folder's, allowed on this system)
// would be read by the share as a separator: each is refused with its reason, before
// anything is sent, and the rest is copied.
void TestDossiersReseau::barreobliquedansunnom()
{
    ecrirearbre(source, {{"texte.txt", "Leçon 7"}, {"a\\b.txt", "b"}, {"c\\d/e.txt", "e"}});
    const QString arrivee = salle.partages + "/c/" + lecon;

    CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
    c.executer();

    const copie::ResultatDossier r = c.dossier(0);
    QVERIFY(r.entier);
    QCOMPARE(r.copies, 1);
    QStringList echecs;
    for (const auto& x : r.echecs) {
        QCOMPARE(x.erreur.raison(), "nom refusé par la station (caractère « \\ » interdit)");
        echecs << x.chemin;
    }
    echecs.sort();
    QCOMPARE(echecs, (QStringList{"a\\b.txt", "c\\d"}));
    QCOMPARE(lirearbre(arrivee), (Arbre{{"texte.txt", "Leçon 7"}}));
}

void TestDossiersReseau::lienlent()
{
    // A small file that takes longer than a silent copier is given, on a slow link:
    // the copier tells the program that the copy goes on, and is not taken for a hung one.
    Arbre fichiers;
    // Written in one request, answered within the station's time-out.
    fichiers.insert(QStringLiteral("f.bin"), aleatoire(1 << 20));
    ecrirearbre(source, fichiers);
    transport.copieur.silence = 1000;
    copie::ResultatDossier r;
    Erreur e;
    {
        Bride bride("2mbit");
        QVERIFY(bride.ok());
        e = reseau::copierdossier(source, "smb://poste1/c/" + lecon, {}, nullptr, r, {},
                                  transport.copieur);
    }
    QVERIFY2(!e, qPrintable(e.raison()));
    QCOMPARE(r.copies, 1);
    QCOMPARE(lirearbre(salle.partages + "/c/" + lecon), attendu(fichiers));
}

// A server that skips a write past the file's end, and says it wrote: the large file of a
// folder arrives whole, as the small ones. It also takes the dates it is given and keeps
// its own: the line says so, for the small files that helpers copy as for the large one.
void TestDossiersReseau::autreserveur()
{
    const Arbre fichiers{{"texte.txt", "Leçon 7"},
                         {"images/carte.png", aleatoire(70000)},
                         {"video/film.bin", aleatoire((20 << 20) + 3)}};
    ecrirearbre(source, fichiers);
    const QString arrivee = salle.partages + "/autre/" + lecon;
    ecrirearbre(arrivee, {{"video/film.bin", aleatoire(20 << 20)}});
    CopieTous c({tache(source, "\\\\autre\\c\\")}, transport);
    c.executer();
    QCOMPARE(c.resultats().value(0), Erreur());
    QCOMPARE(lirearbre(arrivee), attendu(fichiers));
    QCOMPARE(c.dossier(0).copies, 3);
    QVERIFY(!c.rapport().lignes.value(0).resultat.contains("date non gardée"));

    // Sources years old, small ones only: the server's dates are the copy's own day.
    QVERIFY(QDir(arrivee).removeRecursively());
    QVERIFY(QFile::remove(source + "/video/film.bin"));
    const qint64 t = QDateTime::currentSecsSinceEpoch() - 3 * 86400;
    const utimbuf vieux{static_cast<time_t>(t), static_cast<time_t>(t)};
    for (const char* f : {"texte.txt", "images/carte.png"})
        QCOMPARE(::utime(QFile::encodeName(source + "/" + f).constData(), &vieux), 0);
    CopieTous d({tache(source, "\\\\autre\\c\\")}, transport);
    d.executer();
    QCOMPARE(d.resultats().value(0), Erreur());
    QCOMPARE(d.dossier(0).copies, 2);
    QCOMPARE(d.rapport().lignes.value(0).resultat,
             "copié : 2 fichiers, 68,4 Ko ; date non gardée par la station");
}

void TestDossiersReseau::tour_data()
{
    QTest::addColumn<bool>("dossier");
    QTest::newRow("a file") << false;
    QTest::newRow("a folder") << true;
}

// The turn to send data is asked only when something is to be sent: a copy of what the
// station already holds neither asks nor waits for one, and is a success all the same;
// a copy that must send and is refused its turn sends nothing.
void TestDossiersReseau::tour()
{
    QFETCH(bool, dossier);
    ecrirearbre(source, {{"texte.txt", "Leçon 7"}, {"images/carte.png", aleatoire(70000)}});
    const QString depuis = dossier ? source : source + "/texte.txt";
    const QString nom = dossier ? lecon : QStringLiteral("texte.txt");
    const QString url = "smb://poste1/c/" + nom;
    const QString arrivee = salle.partages + "/c/" + nom;
    auto copier = [&](bool donner, int& demandes, bool& ajour) {
        demandes = 0;
        ajour = false;
        Conduite conduite;
        conduite.pret = [&] {
            ++demandes;
            return donner;
        };
        conduite.ajour = [&] { ajour = true; };
        copie::ResultatDossier r;
        const Erreur e =
            dossier
                ? reseau::copierdossier(depuis, url, conduite, nullptr, r, {}, transport.copieur)
                : reseau::copier(depuis, url, conduite, nullptr, transport.copieur);
        ajour = ajour || (dossier && r.fichiers == 2 && r.ajour == 2);
        return e;
    };
    int demandes = 0;
    bool ajour = false;
    Erreur e = copier(true, demandes, ajour);
    QVERIFY2(!e, qPrintable(e.raison()));
    QCOMPARE(demandes, 1);
    QVERIFY(!ajour);

    // Already there: no turn asked, none needed.
    e = copier(false, demandes, ajour);
    QVERIFY2(!e, qPrintable(e.raison()));
    QCOMPARE(demandes, 0);
    QVERIFY(ajour);

    // Changed at the source: the turn is asked, once, and its refusal stops the copy
    // before anything is written.
    const Arbre avant = lirearbre(salle.partages + "/c");
    ecrirearbre(source, {{"texte.txt", "Leçon 8, plus longue"}});
    e = copier(false, demandes, ajour);
    QCOMPARE(e.cause, Cause::Annulee);
    QCOMPARE(demandes, 1);
    QCOMPARE(lirearbre(salle.partages + "/c"), avant);
    QVERIFY(QFileInfo::exists(arrivee));
}

// A station that stops answering half way through a folder (its link is cut): the line
// says so, as for a file, rather than the copier being taken for a hung one while it
// looks again at every folder it wrote in.
void TestDossiersReseau::stationmuette()
{
    Arbre fichiers;
    for (int i = 0; i < 60; ++i)
        fichiers.insert(QStringLiteral("partie%1/f%2.txt").arg(i % 6).arg(i), aleatoire(100 << 10));
    ecrirearbre(source, fichiers);
    bool coupe = false;
    Conduite conduite;
    // Cut once files of several folders are there, with a third of them still to go.
    conduite.fichiers = [&](int faits, int) {
        if (faits >= 20 && !coupe)
            coupe = QProcess::execute("ip", {"link", "set", "lo", "down"}) == 0;
    };
    copie::ResultatDossier r;
    Erreur e;
    {
        Bride bride("20mbit");
        QVERIFY(bride.ok());
        e = reseau::copierdossier(source, "smb://poste1/c/" + lecon, conduite, nullptr, r, {},
                                  transport.copieur);
        QCOMPARE(QProcess::execute("ip", {"link", "set", "lo", "up"}), 0);
    }
    QVERIFY(coupe);
    QVERIFY2(e.injoignable(), qPrintable(e.raison()));
    QVERIFY(r.copies < 60);
}

// Names that differ only by case are one on the share: of each pair, the first met is
// copied and the second fails naming it, a file or a folder, in every round; accented
// letters as plain ones.
void TestDossiersReseau::casse()
{
    ecrirearbre(source, {{"Casse.txt", "majuscule"},
                         {"casse.txt", "minuscule"},
                         {"\u00c9t\u00e9.txt", "majuscule"},
                         {"\u00e9t\u00e9.txt", "minuscule"},
                         {"Images/a.png", "a"},
                         {"images/b.png", "b"},
                         {"autre.txt", "autre"}});
    const QString arrivee = salle.partages + "/c/" + lecon;
    Tache t = tache(source, "\\\\poste1\\c\\");
    for (int tour = 0; tour < 2; ++tour) {
        CopieTous c({t}, transport);
        c.executer();
        const copie::ResultatDossier r = c.dossier(0);
        QVERIFY(r.entier);
        QCOMPARE(r.echecs.size(), 3);
        QCOMPARE(c.rapport().lignes.value(0).reussi, false);
        QStringList echoues;
        for (const auto& e : r.echecs) {
            const bool dossier = e.chemin.compare("images", Qt::CaseInsensitive) == 0;
            QCOMPARE(e.dossier, dossier);
            QCOMPARE(e.erreur.cause, Cause::MemeNomStation);
            // The other name of the pair, the one copied.
            QCOMPARE(e.erreur.detail.toCaseFolded(), e.chemin.toCaseFolded());
            QVERIFY(e.erreur.detail != e.chemin);
            QVERIFY2(e.erreur.raison().startsWith("même nom que « " + e.erreur.detail + " »"),
                     qPrintable(e.erreur.raison()));
            echoues << e.chemin;
        }
        // On the share, each pair as its first: one file, one folder, untouched by the other.
        const QStringList sur = contenu(arrivee);
        QCOMPARE(sur.size(), 4);
        QVERIFY(sur.contains("autre.txt"));
        for (const QString& n : sur) {
            QVERIFY(!echoues.contains(n));
            if (n.compare("casse.txt", Qt::CaseInsensitive) == 0 ||
                n.compare(u"\u00e9t\u00e9.txt", Qt::CaseInsensitive) == 0)
                QCOMPARE(lire(arrivee + "/" + n),
                         n.front().isUpper() ? QByteArray("majuscule") : QByteArray("minuscule"));
            if (n.compare("images", Qt::CaseInsensitive) == 0)
                QCOMPARE(contenu(arrivee + "/" + n),
                         QStringList{n == "Images" ? "a.png" : "b.png"});
        }
        if (tour == 0) {
            QCOMPARE(r.fichiers, 7);
            QCOMPARE(r.copies, 4);
        }
        // Again only what failed: still refused, the other name still kept.
        t.seulement = r.echecs;
    }
}

// A second copy where the station holds some files under another case (the same files,
// the same dates): the share takes the names for one, so they are found and left alone,
// "déjà à jour", accented or not, under the names the station gave them.
void TestDossiersReseau::autrecasseauposte()
{
    const Arbre fichiers{{"\u00e9t\u00e9.txt", "le\u00e7on d'\u00e9t\u00e9"},
                         {"Notes.TXT", "notes"},
                         {"autre.txt", "autre"}};
    ecrirearbre(source, fichiers);
    for (const QString& f : fichiers.keys())
        QVERIFY(dater(source + "/" + f, 1000000000, 250'000'000));
    const QString arrivee = salle.partages + "/c/" + lecon;
    {
        CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
        c.executer();
        QCOMPARE(c.dossier(0).copies, int(fichiers.size()));
    }
    // Renamed on the station itself: the dates stay.
    QVERIFY(QFile::rename(arrivee + "/\u00e9t\u00e9.txt", arrivee + "/\u00c9T\u00c9.txt"));
    QVERIFY(QFile::rename(arrivee + "/Notes.TXT", arrivee + "/notes.txt"));
    const Arbre avant = lirearbre(arrivee);
    QMap<QString, ino_t> inodes;
    for (const QString& f : avant.keys())
        inodes.insert(f, etat(arrivee + "/" + f).st_ino);

    CopieTous c({tache(source, "\\\\poste1\\c\\")}, transport);
    c.executer();
    QCOMPARE(c.resultats().value(0), Erreur());
    const copie::ResultatDossier r = c.dossier(0);
    QCOMPARE(r.copies, int(fichiers.size()));
    QCOMPARE(r.ajour, int(fichiers.size()));
    QCOMPARE(r.octets, 0);
    QCOMPARE(lirearbre(arrivee), avant);
    for (auto it = inodes.cbegin(); it != inodes.cend(); ++it)
        QCOMPARE(etat(arrivee + "/" + it.key()).st_ino, it.value());
}

// Two teachers copy the same folder into one share folder at the same moment, from two
// computers (two copiers, each by its own station name), over old files: every file ends
// as one copy's whole version, a version its copy said it copied; never the old one, never
// gone. Again and again: the two meet in a different place each round.
void TestDossiersReseau::deuxcopiesdumemedossier()
{
    const QString autre = racine->filePath("autre/" + lecon);
    QVERIFY(QDir().mkpath(autre));
    const QString arrivee = salle.partages + "/c/" + lecon;
    for (int tour = 0; tour < 4; ++tour) {
        Arbre versions[2], anciens;
        for (int i = 0; i < 16; ++i) {
            const QString nom = QStringLiteral("partie%1/f%2.txt").arg(i % 2).arg(i);
            for (int k = 0; k < 2; ++k)
                versions[k].insert(nom, QStringLiteral("copie %1, tour %2, fichier %3")
                                            .arg(k)
                                            .arg(tour)
                                            .arg(i)
                                            .toUtf8());
            anciens.insert(nom, "ancien");
        }
        // One of a few bands, so that it goes by several writers.
        for (int k = 0; k < 2; ++k)
            versions[k].insert("gros.bin", QByteArray::number(k) + aleatoire(300 * 1024));
        anciens.insert("gros.bin", "ancien");
        QDir(source).removeRecursively();
        QDir(autre).removeRecursively();
        ecrirearbre(source, versions[0]);
        ecrirearbre(autre, versions[1]);
        QDir(arrivee).removeRecursively();
        ecrirearbre(arrivee, anciens);

        copie::ResultatDossier r[2];
        Erreur e[2];
        std::thread fils[2];
        const QString sources[2] = {source, autre};
        for (int k = 0; k < 2; ++k)
            fils[k] = std::thread([&, k] {
                e[k] = reseau::copierdossier(sources[k],
                                             QStringLiteral("smb://poste%1/c/").arg(k + 1) + lecon,
                                             {}, nullptr, r[k], {}, transport.copieur);
            });
        for (std::thread& f : fils)
            f.join();

        const Arbre la = lirearbre(arrivee);
        for (auto it = anciens.cbegin(); it != anciens.cend(); ++it) {
            const QString& nom = it.key();
            const QString quoi = QStringLiteral("tour %1, %2").arg(tour).arg(nom);
            QVERIFY2(la.contains(nom), qPrintable(quoi + " : disparu"));
            const int k = la[nom] == versions[0][nom] ? 0 : la[nom] == versions[1][nom] ? 1 : -1;
            QVERIFY2(k >= 0, qPrintable(quoi + " : " + la[nom].left(40)));
            for (const auto& x : r[k].echecs)
                QVERIFY2(x.chemin != nom,
                         qPrintable(quoi + " : gardé, mais dit " + x.erreur.raison()));
        }
        for (int k = 0; k < 2; ++k) {
            QVERIFY2(!e[k] || e[k].cause == Cause::Remplacee, qPrintable(e[k].raison()));
            QVERIFY(r[k].entier);
            for (const auto& x : r[k].echecs)
                QVERIFY2(x.erreur.cause == Cause::Remplacee, qPrintable(x.erreur.raison()));
        }
    }
}

void TestDossiersReseau::dejaajour_data()
{
    // The share, what changed on the station since the first copy, whether the second
    // sends all the same; the files it sends (the others are left alone, "déjà à jour");
    // the failures it tells.
    QTest::addColumn<QString>("partage");
    QTest::addColumn<Retouche>("retouche");
    QTest::addColumn<bool>("toujours");
    QTest::addColumn<QStringList>("envoyes");
    QTest::addColumn<QStringList>("echecs");

    const Retouche rien = [](const QString&, const QString&) {};
    const QStringList aucun;
    static const QStringList tous = {
        "a.txt",     "b.txt", "exercices/e1.txt", "exercices/e2.txt", "exercices/fin/z.txt",
        "gros/g.bin"};
    QTest::newRow("rien de changé") << "c" << rien << false << aucun << aucun;
    QTest::newRow("rien de changé, envoyé quand même") << "c" << rien << true << tous << aucun;
    // A pupil's edit: the same size, written now.
    QTest::newRow("changé au poste depuis, même taille")
        << "c" << Retouche([](const QString& a, const QString&) {
               QByteArray d = lire(a + "/exercices/e1.txt");
               d[0] = 'X';
               ecrire(a + "/exercices/e1.txt", d);
           })
        << false << QStringList{"exercices/e1.txt"} << aucun;
    QTest::newRow("un gros fichier changé au poste depuis, même taille")
        << "c" << Retouche([](const QString& a, const QString&) {
               QFile f(a + "/gros/g.bin");
               QVERIFY(f.open(QIODevice::ReadWrite));
               QVERIFY(f.seek(f.size() / 2));
               QVERIFY(f.write("X") == 1);
           })
        << false << QStringList{"gros/g.bin"} << aucun;
    // Within the second the copy gave it: the station keeps fractions, which tell.
    QTest::newRow("même taille, même seconde, autre fraction")
        << "c" << Retouche([](const QString& a, const QString& s) {
               const struct stat st = etat(s + "/b.txt");
               QVERIFY(dater(a + "/b.txt", st.st_mtim.tv_sec,
                             (st.st_mtim.tv_nsec + 1000) % 1000000000));
           })
        << false << QStringList{"b.txt"} << aucun;
    QTest::newRow("même date, autre taille")
        << "c" << Retouche([](const QString& a, const QString& s) {
               ecrire(a + "/a.txt", "autre texte, plus long");
               const struct stat st = etat(s + "/a.txt");
               QVERIFY(dater(a + "/a.txt", st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
           })
        << false << QStringList{"a.txt"} << aucun;
    // A disk that keeps even seconds: the source's date an odd second and a half, the
    // copy's the next even second, without a fraction.
    QTest::newRow("les deux secondes de FAT")
        << "c" << Retouche([](const QString& a, const QString& s) {
               const qint64 t = etat(s + "/a.txt").st_mtim.tv_sec | 1;
               QVERIFY(dater(s + "/a.txt", t, 500'000'000));
               QVERIFY(dater(a + "/a.txt", t + 1, 0));
           })
        << false << aucun << aucun;
    // A link the station holds in place of the file: the share shows the file it points
    // to, as the station's users see it. The same file: left alone; another: the link is
    // replaced, what it points to never written through.
    QTest::newRow("un lien vers le même fichier")
        << "c" << Retouche([](const QString& a, const QString&) {
               QVERIFY(QFile::rename(a + "/a.txt", a + "/a.vrai"));
               QVERIFY(QFile::link("a.vrai", a + "/a.txt"));
           })
        << false << aucun << aucun;
    QTest::newRow("un lien vers un autre fichier")
        << "c" << Retouche([](const QString& a, const QString&) {
               ecrire(a + "/autre.txt", "un autre fichier");
               QVERIFY(QFile::remove(a + "/a.txt"));
               QVERIFY(QFile::link("autre.txt", a + "/a.txt"));
           })
        << false << QStringList{"a.txt"} << aucun;
    QTest::newRow("un dossier là où va le fichier")
        << "c" << Retouche([](const QString& a, const QString&) {
               QVERIFY(QFile::remove(a + "/exercices/e2.txt"));
               QVERIFY(QDir().mkpath(a + "/exercices/e2.txt/dedans"));
           })
        << false << aucun << QStringList{"exercices/e2.txt"};
    QTest::newRow("un dossier presque tout là")
        << "c" << Retouche([](const QString& a, const QString&) {
               QVERIFY(QFile::remove(a + "/b.txt"));
               QVERIFY(QDir(a + "/exercices/fin").removeRecursively());
           })
        << false << QStringList{"b.txt", "exercices/fin/z.txt"} << aucun;
    // Another server, which keeps no date a client sets, and whole seconds only: nothing
    // there is the copy's, until its dates are set on the station itself.
    QTest::newRow("l'autre serveur") << "autre" << rien << false << tous << aucun;
    QTest::newRow("l'autre serveur, les dates remises au poste, une à la seconde d'après")
        << "autre" << Retouche([](const QString& a, const QString& s) {
               for (const QString& f : tous) {
                   const qint64 t = etat(s + "/" + f).st_mtim.tv_sec;
                   QVERIFY(dater(a + "/" + f, f == "b.txt" ? t + 1 : t, 0));
               }
           })
        << false << QStringList{"b.txt"} << aucun;
    // A share that keeps its own dates: nothing there is ever the source's copy.
    QTest::newRow("un partage qui ne garde pas les dates")
        << "dates" << rien << false << tous << aucun;
}

// A second copy of a folder: what the station holds as the copy left it is left alone and
// counted "déjà à jour"; anything else is sent as the first time, or fails with its reason.
void TestDossiersReseau::dejaajour()
{
    QFETCH(QString, partage);
    QFETCH(Retouche, retouche);
    QFETCH(bool, toujours);
    QFETCH(QStringList, envoyes);
    QFETCH(QStringList, echecs);

    const Arbre fichiers{{"a.txt", "leçon"},
                         {"b.txt", "exercices du jour"},
                         {"exercices/e1.txt", "exercice 1"},
                         {"exercices/e2.txt", "exercice 2"},
                         {"exercices/fin/z.txt", "dernier"},
                         // One that a helper does not take.
                         {"gros/g.bin", aleatoire((8 << 20) + 5)}};
    ecrirearbre(source, fichiers);
    // Dated in the past, a fraction of a second in: a change made now shows.
    for (const QString& f : fichiers.keys())
        QVERIFY(dater(source + "/" + f, 1000000000, 250'000'000));
    const QString ligne = partage == "autre" ? "\\\\autre\\c\\" : "\\\\poste1\\" + partage + "\\";
    const QString arrivee = salle.partages + "/" + partage + "/" + lecon;
    {
        CopieTous c({tache(source, ligne)}, transport);
        c.executer();
        QCOMPARE(c.dossier(0).copies, int(fichiers.size()));
    }
    retouche(arrivee, source);
    if (QTest::currentTestFailed())
        return;
    QMap<QString, struct stat> avant;
    for (const QString& f : fichiers.keys())
        avant.insert(f, etat(arrivee + "/" + f));
    // What the station holds besides the folder's files: never touched.
    Arbre autres = lirearbre(arrivee);
    for (const QString& f : fichiers.keys())
        autres.remove(f);

    CopieTous c({tache(source, ligne)}, transport);
    c.toujours = toujours;
    c.executer();

    const copie::ResultatDossier r = c.dossier(0);
    QStringList echoues;
    for (const auto& x : r.echecs)
        echoues << x.chemin;
    QCOMPARE(echoues, echecs);
    QStringList vus;
    for (const QString& f : fichiers.keys()) {
        if (echecs.contains(f))
            continue;
        // Left alone, it is the same file, untouched; sent, a new file of the source's.
        const struct stat apres = etat(arrivee + "/" + f);
        const struct stat& av = avant[f];
        if (apres.st_ino != av.st_ino || apres.st_ctim.tv_sec != av.st_ctim.tv_sec ||
            apres.st_ctim.tv_nsec != av.st_ctim.tv_nsec) {
            vus << f;
            QVERIFY2(S_ISREG(apres.st_mode), qPrintable(f));
            QCOMPARE(lire(arrivee + "/" + f), fichiers[f]);
        }
    }
    QCOMPARE(vus, envoyes);
    QCOMPARE(r.fichiers, int(fichiers.size()));
    QCOMPARE(r.copies, int(fichiers.size() - echecs.size()));
    QCOMPARE(r.ajour, int(fichiers.size() - echecs.size() - envoyes.size()));
    // A link replaced: what it pointed to is as it was.
    const Arbre apres = lirearbre(arrivee);
    for (auto it = autres.cbegin(); it != autres.cend(); ++it)
        QCOMPARE(apres.value(it.key()), it.value());
}

// A second copy of a folder the station holds whole sends no request for each file: the
// listing of each folder tells sizes and dates. Counted as the copier's sends on its SMB
// connections, its helpers' included, under strace.
void TestDossiersReseau::dejaajoursansrequetes()
{
    Arbre fichiers;
    for (int i = 0; i < 120; ++i)
        fichiers.insert(QStringLiteral("partie%1/f%2.txt").arg(i % 3).arg(i),
                        "exercice " + QByteArray::number(i));
    fichiers.insert("texte.txt", "Leçon 7");
    ecrirearbre(source, fichiers);
    const int n = int(fichiers.size());
    const QString ligne = "\\\\poste1\\c\\";
    {
        CopieTous c({tache(source, ligne)}, transport);
        c.executer();
        QCOMPARE(c.dossier(0).copies, n);
        QCOMPARE(c.dossier(0).ajour, 0);
    }

    const QString trace = racine->filePath("trace");
    const QString script = racine->filePath("copieur-trace.sh");
    ecrire(script, QStringLiteral("#!/bin/sh\nexec strace -f -qq -yy -e "
                                  "trace=write,writev,sendmsg,sendto -o '%1' '%2' \"$@\"\n")
                       .arg(trace, reseau::programme())
                       .toUtf8());
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    transport.copieur.programme = script;
    CopieTous c({tache(source, ligne)}, transport);
    c.executer();

    QCOMPARE(c.resultats().value(0), Erreur());
    QCOMPARE(c.dossier(0).ajour, n);
    static const QRegularExpression envoi(
        R"(^\d+ +(write|writev|sendmsg|sendto)\(\d+<TCP:\[[^\]]*->[0-9.]+:445\]>)",
        QRegularExpression::MultilineOption);
    int envois = 0;
    for (auto it = envoi.globalMatch(QString::fromLatin1(lire(trace))); it.hasNext(); it.next())
        ++envois;
    // The connection, and a few requests for each folder; nothing for each file.
    QVERIFY2(envois > 0 && envois < n, qPrintable(QString::number(envois)));
}

QTEST_GUILESS_MAIN(TestDossiersReseau)
#include "tst_dossiersreseau.moc"
