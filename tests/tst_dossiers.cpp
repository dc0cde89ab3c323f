// A whole folder copied onto lines, on real folders: what lands, what is set aside and
// why, a full disk in the middle of the tree, a stop, and a second round of only what
// failed.
#include "copy/bilan.h"
#include "copy/copiedossier.h"
#include "copy/copietous.h"
#include "copy/transport.h"
#include "copy/verification.h"
#include "session/sessioncopie.h"
#include "support/arbres.h"
#include "support/fichiers.h"
#include "support/montages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Which file a path is: a file written again is another one.
QByteArray inode(const QString& chemin)
{
    struct stat st {};
    ::lstat(QFile::encodeName(chemin).constData(), &st);
    return QByteArray::number(quint64(st.st_ino));
}

timespec modification(const QString& chemin)
{
    struct stat st {};
    ::lstat(QFile::encodeName(chemin).constData(), &st);
    return st.st_mtim;
}

} // namespace

// What becomes of one file of a folder being copied.
using Changement = std::function<void(const QString& fichier)>;

Q_DECLARE_METATYPE(Ajout)
Q_DECLARE_METATYPE(Changement)

class TestDossiers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void arbres_data();
    void arbres();
    void cibles_data();
    void cibles();
    void nomcolle();
    void nomsillisibles();
    void disqueplein();
    void arret();
    void rapport_data();
    void rapport();
    void plan();
    void session();
    void repriseinjoignable();
    void avancement();
    void verification();
    void changements_data();
    void changements();
    void reprisesansorigine();

private:
    std::unique_ptr<QTemporaryDir> racine;
    QString source; // the folder chosen
    QString dehors; // a folder beside it
    QString poste;  // the station's folder, the line with its final separator
};

void TestDossiers::init()
{
    racine = std::make_unique<QTemporaryDir>();
    source = racine->filePath("origine/" + lecon);
    dehors = racine->filePath("dehors");
    poste = racine->filePath("poste") + "/";
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QDir().mkpath(dehors));
    QVERIFY(QDir().mkpath(poste));
}

void TestDossiers::cleanup()
{
    montages::demonter(poste);
    montages::demonter(racine->filePath("lie"));
    racine.reset();
}

void TestDossiers::arbres_data()
{
    QTest::addColumn<Arbre>("fichiers");
    QTest::addColumn<Ajout>("ajout");
    QTest::addColumn<QStringList>("ecartes");

    const QString long255 = QString(251, 'n') + ".txt";
    const QString dossier255 = QString(255, 'd');
    const Ajout rien = [](const QString&, const QString&) {};

    QTest::newRow("sous-dossiers imbriqués, un vide")
        << Arbre{{"texte.txt", "Leçon 7"},
                 {"images/carte.png", aleatoire(70000)},
                 {"images/petites/a.png", "a"},
                 {"images/petites/tres/profond/b.png", "b"},
                 {"vide/", {}},
                 {"donnees/vide aussi/", {}}}
        << rien << QStringList{};
    QTest::newRow("noms de 255 octets") << Arbre{{long255, "long"},
                                                 {dossier255 + "/" + long255, "plus long"},
                                                 {QString(125, u'é') + "x.txt", "accents"}}
                                        << rien << QStringList{};
    QTest::newRow("lien vers un fichier du dossier")
        << Arbre{{"texte.txt", "Leçon 7"}} << Ajout([](const QString& s, const QString&) {
               QVERIFY(QFile::link("texte.txt", s + "/raccourci.txt"));
           })
        << QStringList{"raccourci.txt : lien symbolique, non suivi"};
    QTest::newRow("liens vers le dehors")
        << Arbre{{"images/carte.png", "carte"}} << Ajout([](const QString& s, const QString& d) {
               ecrire(d + "/secret.txt", "ne doit pas partir");
               QVERIFY(QDir().mkpath(d + "/prive"));
               ecrire(d + "/prive/note.txt", "ne doit pas partir non plus");
               QVERIFY(QFile::link(d + "/secret.txt", s + "/images/secret.txt"));
               QVERIFY(QFile::link(d + "/prive", s + "/prive"));
               QVERIFY(QFile::link("../../../dehors", s + "/images/remonte"));
           })
        << QStringList{"images/remonte : lien symbolique, non suivi",
                       "images/secret.txt : lien symbolique, non suivi",
                       "prive : lien symbolique, non suivi"};
    QTest::newRow("tube")
        << Arbre{{"a.txt", "a"}, {"donnees/b.txt", "b"}}
        << Ajout([](const QString& s, const QString&) {
               QCOMPARE(::mkfifo(QFile::encodeName(s + "/donnees/tube").constData(), 0644), 0);
           })
        << QStringList{"donnees/tube : pas un fichier ordinaire (c'est un tube)"};
    QTest::newRow("dossier vide") << Arbre{} << rien << QStringList{};
}

// Whatever the folder holds: its files and folders land under the line, with their
// content and date; files already there are replaced, and none is taken away; what is
// not a file or a folder is named with its reason and nothing of it lands.
void TestDossiers::arbres()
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
    // Already on the station: an old version of one file, and a file of its own.
    const QString arrivee = poste + lecon;
    Arbre avant{{"garder.txt", "au poste"}};
    if (!fichiers.isEmpty() && !fichiers.firstKey().endsWith('/'))
        avant.insert(fichiers.firstKey(), "ancienne version");
    ecrirearbre(arrivee, avant);

    Transport t;
    CopieTous c({tache(source, poste)}, t);
    c.executer();

    Arbre voulu = attendu(fichiers);
    voulu.insert("garder.txt", "au poste");
    QCOMPARE(lirearbre(arrivee), voulu);
    QCOMPARE(c.resultats().value(0), Erreur());
    const copie::ResultatDossier r = c.dossier(0);
    QStringList vus = details(r);
    vus.sort();
    QCOMPARE(vus, ecartes);
    QVERIFY(r.echecs.isEmpty());
    QVERIFY(r.entier);
    qsizetype octets = 0;
    int n = 0;
    for (auto it = fichiers.cbegin(); it != fichiers.cend(); ++it)
        if (!it.key().endsWith('/')) {
            ++n;
            octets += it.value().size();
            const timespec m = modification(arrivee + "/" + it.key());
            QCOMPARE(m.tv_sec, 1000000000);
            QCOMPARE(m.tv_nsec, 0);
        }
    QCOMPARE(r.fichiers, n);
    QCOMPARE(r.copies, n);
    QCOMPARE(r.octets, octets);
    // Counted for the main window as the copy counts it; nothing once the count is stopped.
    const std::optional<copie::Mesure> mesure = copie::mesurer(source);
    QVERIFY(mesure);
    QCOMPARE(mesure->fichiers, n);
    QCOMPARE(mesure->octets, octets);
    std::stop_source arret;
    arret.request_stop();
    QVERIFY(!copie::mesurer(source, arret.get_token()));
    QCOMPARE(c.rapport().lignes.value(0).reussi, true);
    QCOMPARE(c.rapport().lignes.value(0).avertissement, !ecartes.isEmpty());
}

void TestDossiers::cibles_data()
{
    QTest::addColumn<QString>("ligne");     // relative to the temporary folder
    QTest::addColumn<Ajout>("preparation"); // given the temporary folder
    QTest::addColumn<Arbre>("arrivee");     // what must then be under the line's lecon-07
    QTest::addColumn<QString>("raison");

    const Ajout rien = [](const QString&, const QString&) {};
    QTest::newRow("le dossier du poste manque")
        << "absent/" << rien << Arbre{} << "dossier introuvable";
    QTest::newRow("un lien au nom du dossier, chez le poste")
        << "poste/" << Ajout([](const QString& r, const QString&) {
               QVERIFY(QFile::link(r + "/dehors", r + "/poste/lecon-07"));
           })
        << Arbre{} << "lien symbolique, non suivi";
    QTest::newRow("un fichier au nom du dossier, chez le poste")
        << "poste/"
        << Ajout([](const QString& r, const QString&) { ecrire(r + "/poste/lecon-07", "x"); })
        << Arbre{} << "la destination est un fichier, pas un dossier";
    const QString dedans = "destination à l'intérieur du dossier copié";
    QTest::newRow("la ligne mène dans le dossier copié")
        << "origine/lecon-07/" << rien << Arbre{} << dedans;
    QTest::newRow("la ligne mène dans un sous-dossier du dossier copié")
        << "origine/lecon-07/images/" << rien << Arbre{} << dedans;
    QTest::newRow("la ligne écrite autrement")
        << "origine//./lecon-07/../lecon-07/images/" << rien << Arbre{} << dedans;
    QTest::newRow("la ligne passe par un lien vers le dossier copié")
        << "raccourci/images/" << Ajout([](const QString& r, const QString&) {
               QVERIFY(QFile::link(r + "/origine/lecon-07", r + "/raccourci"));
           })
        << Arbre{} << dedans;
    QTest::newRow("la ligne passe par un montage lié du dossier copié")
        << "lie/images/" << Ajout([](const QString& r, const QString&) {
               QVERIFY(QDir().mkpath(r + "/lie"));
               QVERIFY(montages::lier(r + "/origine/lecon-07", r + "/lie"));
           })
        << Arbre{} << dedans;
    QTest::newRow("la ligne est le dossier d'origine")
        << "origine/" << rien << Arbre{} << "destination identique au fichier d'origine";
    QTest::newRow("un dossier voisin au nom qui commence pareil")
        << "origine/lecon-07b/" << Ajout([](const QString& r, const QString&) {
               QVERIFY(QDir().mkpath(r + "/origine/lecon-07b"));
           })
        << Arbre{{"texte.txt", "Leçon 7"}, {"images", dossiermarque}, {"images/a.png", "a"}}
        << "copié";
}

// Where the folder goes on the station: never through a link, never into itself.
void TestDossiers::cibles()
{
    QFETCH(QString, ligne);
    QFETCH(Ajout, preparation);
    QFETCH(Arbre, arrivee);
    QFETCH(QString, raison);

    ecrirearbre(source, {{"texte.txt", "Leçon 7"}, {"images/a.png", "a"}});
    if (ligne.startsWith("lie/") && !montages::disponibles())
        QSKIP("a bind mount needs root");
    preparation(racine->path(), dehors);
    if (QTest::currentTestFailed())
        return;
    const Arbre origine = lirearbre(source);

    Transport t;
    CopieTous c({tache(source, racine->filePath(ligne))}, t);
    c.executer();

    QCOMPARE(c.rapport().lignes.value(0).resultat.section(" :", 0, 0), raison);
    QCOMPARE(lirearbre(dehors), Arbre());
    // Nothing written into the folder copied, whatever the line.
    QCOMPARE(lirearbre(source), origine);
    if (ligne.startsWith("origine/lecon-07"))
        QCOMPARE(lirearbre(racine->filePath(ligne) + lecon), arrivee);
}

// A line without its final separator: the folder's name is glued to the line's last
// folder, as a file's is, and the report says so.
void TestDossiers::nomcolle()
{
    ecrirearbre(source, {{"texte.txt", "Leçon 7"}, {"images/a.png", "a"}});
    const QString ligne = racine->filePath("poste");
    Transport t;
    CopieTous c({tache(source, ligne)}, t);
    c.executer();

    QCOMPARE(lirearbre(ligne + lecon), attendu({{"texte.txt", "Leçon 7"}, {"images/a.png", "a"}}));
    const LigneRapport l = c.rapport().lignes.value(0);
    QVERIFY(l.reussi);
    QVERIFY(l.avertissement);
    QCOMPARE(l.resultat, "copié : 2 fichiers, 9 octets ; sous le nom « postelecon-07 » (la ligne "
                         "ne finit pas par « / »)");
    QCOMPARE(c.rapport().titre(),
             "Le dossier a été copié partout, mais pas toujours sous le nom attendu.");
}

// A name this program cannot write back as it reads it fails alone, and again for the
// same reason when the failures are copied again; the counts add up over both rounds.
void TestDossiers::nomsillisibles()
{
    ecrirearbre(source, {{"ok.txt", "bon"}});
    const QByteArray illisible = QFile::encodeName(source) + "/caf\xe9.txt";
    const int fd = ::open(illisible.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    copie::ResultatDossier r;
    QCOMPARE(copie::copierdossier(source, poste + lecon, {}, r).cause, Cause::NomSourceIllisible);
    QCOMPARE(r.fichiers, 2);
    QCOMPARE(r.copies, 1);
    QCOMPARE(r.echecs.size(), 1);
    QCOMPARE(r.echecs[0].erreur.cause, Cause::NomSourceIllisible);

    copie::ResultatDossier r2;
    QCOMPARE(copie::copierdossier(source, poste + lecon, {}, r2, r.echecs).cause,
             Cause::NomSourceIllisible);
    QCOMPARE(r2.echecs.size(), 1);
    QCOMPARE(r2.echecs[0].erreur.cause, Cause::NomSourceIllisible);
    r.ajouter(r2);
    QCOMPARE(r.fichiers, 2);
    QCOMPARE(r.copies, 1);
    QCOMPARE(contenu(poste + lecon), QStringList{"ok.txt"});
}

// A full disk in the middle of the tree: the files done stay new, the one that did not
// fit keeps its old version, the report names it; a second round copies that one alone.
void TestDossiers::disqueplein()
{
    if (!montages::disponibles())
        QSKIP("a filesystem of its own needs root");
    QVERIFY(montages::tmpfs(poste, 1 << 20));
    const QByteArray gros = aleatoire(600 * 1024);
    const Arbre fichiers{{"a.txt", "a neuf"},
                         {"images/b.bin", gros},
                         {"images/c.txt", "c neuf"},
                         {"z/d.txt", "d neuf"}};
    ecrirearbre(source, fichiers);
    Arbre anciens{{"a.txt", "a ancien"},
                  {"images/b.bin", "b ancien"},
                  {"images/c.txt", "c ancien"},
                  {"z/d.txt", "d ancien"}};
    ecrirearbre(poste + lecon, anciens);
    // Room for the small files, not for the big one.
    const QString bouche = poste + "bouche";
    remplir(bouche);
    QVERIFY(QFile::resize(bouche, QFileInfo(bouche).size() - 128 * 1024));

    Transport t;
    CopieTous c({tache(source, poste)}, t);
    c.executer();

    Arbre voulu = attendu(fichiers);
    voulu["images/b.bin"] = "b ancien";
    QCOMPARE(lirearbre(poste + lecon), voulu);
    QCOMPARE(c.resultats().value(0).cause, Cause::DisquePlein);
    const copie::ResultatDossier r = c.dossier(0);
    QCOMPARE(details(r), QStringList{"images/b.bin : disque plein"});
    QVERIFY(r.entier);
    const LigneRapport l = c.rapport().lignes.value(0);
    QVERIFY(!l.reussi);
    QCOMPARE(l.resultat, "3 fichiers sur 4 copiés — lecon-07/images/b.bin : disque plein");
    QCOMPARE(l.details, QStringList{"lecon-07/images/b.bin : disque plein"});

    // Room again; a file that changed meanwhile shows whether it is copied again.
    QVERIFY(QFile::remove(bouche));
    ecrire(source + "/a.txt", "a changé depuis");
    Tache reprise = tache(source, poste);
    reprise.seulement = r.echecs;
    CopieTous c2({reprise}, t);
    c2.executer();

    voulu["images/b.bin"] = gros;
    QCOMPARE(lirearbre(poste + lecon), voulu);
    QCOMPARE(c2.resultats().value(0), Erreur());
    copie::ResultatDossier total = r;
    total.ajouter(c2.dossier(0));
    QCOMPARE(total.copies, 4);
    QVERIFY(total.echecs.isEmpty());
    QCOMPARE(LigneRapport::dedossier(reprise, {}, total).resultat, "copié : 4 fichiers, 600 Ko");
}

// Stopped in the middle: every file on the station is its old version or its new one,
// no temporary file stays, and the next round copies only what was not copied.
void TestDossiers::arret()
{
    constexpr qint64 taille = 100 * 1024;
    Arbre fichiers, anciens;
    for (int i = 0; i < 8; ++i) {
        const QString nom = QStringLiteral("partie%1/f%2.bin").arg(i % 3).arg(i);
        fichiers.insert(nom, QByteArray::number(i) + aleatoire(taille - 1));
        anciens.insert(nom, "ancien " + QByteArray::number(i));
    }
    ecrirearbre(source, fichiers);
    ecrirearbre(poste + lecon, anciens);

    Arret arret;
    Conduite conduite;
    conduite.arret = &arret;
    // Stops once two files are whole, when the data of the third has moved but it has
    // not taken its name yet.
    conduite.avance = [&](qint64 fait, qint64) {
        if (fait > 2 * taille)
            arret.declencher();
    };
    copie::ResultatDossier r;
    const Erreur e = copie::copierdossier(source, poste + lecon, conduite, r);

    QCOMPARE(e.cause, Cause::Annulee);
    QCOMPARE(r.fichiers, 8);
    QCOMPARE(r.copies, 2);
    const Arbre arrivee = lirearbre(poste + lecon);
    QCOMPARE(temporaires(arrivee), QStringList());
    QStringList neufs, restes;
    for (auto it = fichiers.cbegin(); it != fichiers.cend(); ++it) {
        const QByteArray la = arrivee.value(it.key());
        QVERIFY2(la == it.value() || la == anciens.value(it.key()), qPrintable(it.key()));
        (la == it.value() ? neufs : restes) << it.key();
    }
    QCOMPARE(neufs.size(), 2);

    // Every file not copied is named, a sub-folder not reached as a whole: the next round
    // takes only those, and leaves the files already copied as they are.
    QVERIFY(r.entier);
    QStringList nommes;
    for (const auto& x : r.echecs) {
        QCOMPARE(x.erreur.cause, Cause::Annulee);
        if (x.dossier)
            for (const QString& f : fichiers.keys())
                if (f.startsWith(x.chemin + "/"))
                    nommes << f;
        if (!x.dossier)
            nommes << x.chemin;
    }
    nommes.sort();
    QCOMPARE(nommes, restes);
    QMap<QString, QByteArray> inodes;
    for (const QString& f : neufs)
        inodes[f] = inode(poste + lecon + "/" + f);
    copie::ResultatDossier r2;
    QCOMPARE(copie::copierdossier(source, poste + lecon, {}, r2, r.echecs), Erreur());
    QCOMPARE(lirearbre(poste + lecon), attendu(fichiers));
    for (const QString& f : neufs)
        QCOMPARE(inode(poste + lecon + "/" + f), inodes[f]);
    QCOMPARE(r2.copies, restes.size());
}

void TestDossiers::rapport_data()
{
    using Element = copie::ResultatDossier::Element;
    QTest::addColumn<copie::ResultatDossier>("dossier");
    QTest::addColumn<Erreur>("erreur");
    QTest::addColumn<bool>("reussi");
    QTest::addColumn<QString>("resultat");
    QTest::addColumn<QStringList>("details");

    copie::ResultatDossier tout;
    tout.fichiers = tout.copies = 12;
    tout.octets = 3565158;
    QTest::newRow("tout copié") << tout << Erreur() << true << "copié : 12 fichiers, 3,4 Mo"
                                << QStringList();
    copie::ResultatDossier un;
    un.fichiers = un.copies = 1;
    un.octets = 1;
    QTest::newRow("un fichier d'un octet")
        << un << Erreur() << true << "copié : 1 fichier, 1 octet" << QStringList();
    copie::ResultatDossier partiel = tout;
    partiel.copies = 7;
    partiel.echecs = {Element{"images/carte.png", Erreur::de(Cause::DisquePlein)},
                      Element{"images/plan.png", Erreur::de(Cause::DisquePlein)},
                      Element{"sons", Erreur::de(Cause::AccesRefuse), true}};
    QTest::newRow("des échecs")
        << partiel << Erreur::de(Cause::DisquePlein) << false
        << "7 fichiers sur 12 copiés — lecon-07/images/carte.png : disque plein"
        << QStringList{"lecon-07/images/carte.png : disque plein",
                       "lecon-07/images/plan.png : disque plein", "lecon-07/sons : accès refusé"};
    copie::ResultatDossier ecarte = tout;
    ecarte.ecartes = {Element{"raccourci", Erreur::de(Cause::LienNonSuivi)}};
    QTest::newRow("un lien laissé")
        << ecarte << Erreur() << true
        << "copié : 12 fichiers, 3,4 Mo ; non copié : lecon-07/raccourci : lien symbolique, "
           "non suivi"
        << QStringList{"lecon-07/raccourci : lien symbolique, non suivi"};
    QTest::newRow("le dossier du poste manque")
        << copie::ResultatDossier{} << Erreur::de(Cause::DossierIntrouvable) << false
        << "dossier introuvable" << QStringList();
}

// The row a folder gives in the report, in the user's words.
void TestDossiers::rapport()
{
    QFETCH(copie::ResultatDossier, dossier);
    QFETCH(Erreur, erreur);
    QFETCH(bool, reussi);
    QFETCH(QString, resultat);
    QFETCH(QStringList, details);

    const LigneRapport l = LigneRapport::dedossier(tache(source, poste), erreur, dossier);
    QCOMPARE(l.reussi, reussi);
    QCOMPARE(l.resultat, resultat);
    QCOMPARE(l.details, details);
    const QStringList bulle = l.infobulle(2).split('\n');
    QCOMPARE(bulle.value(0), resultat);
    QCOMPARE(bulle.mid(2, 2), details.mid(0, 2));
    QCOMPARE(bulle.size() > 4, details.size() > 2);
}

// A folder chosen is planned as a folder on every line; a file as a file.
void TestDossiers::plan()
{
    ecrire(racine->filePath("origine/fiche.txt"), "fiche");
    const QList<Tache> t = planifier(lignes({poste, "", racine->filePath("autre/")}),
                                     {source, racine->filePath("origine/fiche.txt")});
    QCOMPARE(t.size(), 4);
    QCOMPARE(t[0].dossier, true);
    QCOMPARE(t[0].dest.chemin, poste + lecon);
    QCOMPARE(t[1].dossier, false);
    QCOMPARE(t[2].dossier, true);
    QCOMPARE(t[2].ligne, 2);
}

// The session's rounds: a folder is chosen as a file is, its line tells how much of it was
// copied, and "Réessayer les échecs" copies again only the files that failed, then
// finds nothing left to do.
void TestDossiers::session()
{
    ecrirearbre(source, {{"a.txt", "a"}, {"images/carte.png", "carte"}, {"images/b.png", "bb"}});
    // A folder where the station wants the file: that file alone fails.
    QVERIFY(QDir().mkpath(poste + lecon + "/images/carte.png"));
    ecrire(racine->filePath("fiche.txt"), "fiche");

    Transport t;
    SessionCopie s(t);
    QSignalSpy fin(&s, &SessionCopie::finie);
    QSignalSpy tours(&s, &SessionCopie::tourcommence);
    QCOMPARE(SessionCopie::controler({source}).motif, SessionCopie::Refus::Aucun);
    QVERIFY(s.copier({source, racine->filePath("fiche.txt")}, lignes({poste})));
    QVERIFY(fin.wait(60000));
    QCOMPARE(s.rapport().lignes.size(), 2);
    LigneRapport l = s.rapport().lignes[0];
    QCOMPARE(l.resultat,
             "2 fichiers sur 3 copiés — lecon-07/images/carte.png : la destination est un dossier");
    QCOMPARE(l.details, QStringList{"lecon-07/images/carte.png : la destination est un dossier"});
    QCOMPARE(s.rapport().lignes[1].resultat, "copié");

    QVERIFY(QDir(poste + lecon + "/images/carte.png").removeRecursively());
    ecrire(source + "/a.txt", "a changé depuis");
    QVERIFY(s.reessayer());
    QVERIFY(fin.wait(60000));
    QCOMPARE(s.taches().size(), 1);
    QCOMPARE(lirearbre(poste + lecon), (Arbre{{"a.txt", "a"},
                                              {"images", dossiermarque},
                                              {"images/b.png", "bb"},
                                              {"images/carte.png", "carte"}}));
    l = s.rapport().lignes[0];
    QVERIFY(l.reussi);
    QCOMPARE(l.resultat, "copié : 3 fichiers, 8 octets");
    QCOMPARE(l.details, QStringList());
    QCOMPARE(s.rapport().complet(), true);

    QVERIFY(!s.reessayer());
    QCOMPARE(tours.size(), 2);
}

// A round of "Réessayer les échecs" that does not reach the station's folder at all:
// what failed before stays to copy, and the next round copies that alone, never the
// whole folder again.
void TestDossiers::repriseinjoignable()
{
    ecrirearbre(source, {{"a.txt", "a"}, {"images/carte.png", "carte"}, {"images/b.png", "bb"}});
    QVERIFY(QDir().mkpath(poste + lecon + "/images/carte.png"));
    Transport t;
    SessionCopie s(t);
    QSignalSpy fin(&s, &SessionCopie::finie);
    QVERIFY(s.copier({source}, lignes({poste})));
    QVERIFY(fin.wait(60000));
    QVERIFY(!s.rapport().lignes[0].reussi);

    // The station's folder gone for a round.
    QVERIFY(QDir(poste + lecon + "/images/carte.png").removeRecursively());
    const QString ailleurs = racine->filePath("poste-ailleurs");
    QVERIFY(QDir().rename(poste, ailleurs));
    ecrire(source + "/a.txt", "a changé depuis");
    QVERIFY(s.reessayer());
    QVERIFY(fin.wait(60000));
    QCOMPARE(s.rapport().lignes[0].resultat, "dossier introuvable");

    QVERIFY(QDir().rename(ailleurs, poste));
    QVERIFY(s.reessayer());
    QVERIFY(fin.wait(60000));
    QCOMPARE(lirearbre(poste + lecon), (Arbre{{"a.txt", "a"},
                                              {"images", dossiermarque},
                                              {"images/b.png", "bb"},
                                              {"images/carte.png", "carte"}}));
    QCOMPARE(s.rapport().lignes[0].resultat, "copié : 3 fichiers, 8 octets");
}

// What a progress display learns of a folder: its files one by one, then all of them,
// and its bytes as a whole, each station's copy apart.
void TestDossiers::avancement()
{
    Arbre fichiers;
    for (int i = 0; i < 5; ++i)
        fichiers.insert(QStringLiteral("d%1/f%2.txt").arg(i % 2).arg(i), QByteArray(1000 + i, 'x'));
    ecrirearbre(source, fichiers);
    const QString autre = racine->filePath("poste2") + "/";
    QVERIFY(QDir().mkpath(autre));

    Transport t;
    CopieTous c({tache(source, poste), tache(source, autre)}, t);
    Bilan bilan(c);
    QList<QPair<int, int>> vus;
    connect(
        &c, &CopieTous::fichiers, this,
        [&](int tache, int faits, int total) {
            if (tache == 0)
                vus.append({faits, total});
        },
        Qt::DirectConnection);
    QSignalSpy fin(&c, &CopieTous::fin);
    c.demarrer();
    QVERIFY(fin.wait(60000));
    QCOMPARE(vus, (QList<QPair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    QTRY_COMPARE(bilan.somme().finies, 2);
    const Bilan::Somme s = bilan.somme();
    QCOMPARE(s.fichiers, 10);
    QCOMPARE(s.faits, 10);
    QCOMPARE(s.total, 2 * (5 * 1000 + 10));
    QCOMPARE(s.fait, s.total);
}

// With a folder chosen, the marks of the paths window check each line's folder: the
// folder already on the station, from an earlier copy, stands in the way of nothing.
void TestDossiers::verification()
{
    ecrirearbre(source, {{"a.txt", "a"}});
    ecrirearbre(poste + lecon, {{"a.txt", "ancien"}});
    Transport t;
    CopieTous c({tacheverification(0, poste, source),
                 tacheverification(1, racine->filePath("absent/"), source),
                 tacheverification(2, source + "/", source),
                 tacheverification(3, racine->filePath("origine/lecon-07/images"), source)},
                t, 4, CopieTous::Travail::Verification);
    c.executer();
    QCOMPARE(c.resultats().value(0), Erreur());
    QCOMPARE(c.resultats().value(1).cause, Cause::DossierIntrouvable);
    // A line inside the folder is marked red, with the report's words, a line without its
    // final separator too.
    for (int i : {2, 3}) {
        QCOMPARE(c.resultats().value(i).cause, Cause::DansLaSource);
        QCOMPARE(Verdict::de(c.taches()[i], c.resultats()[i]).texte,
                 QString("destination à l'intérieur du dossier copié"));
    }
    QCOMPARE(lirearbre(poste + lecon), (Arbre{{"a.txt", "ancien"}}));
}

void TestDossiers::changements_data()
{
    // What becomes of each file of the folder once the first one is being copied; the
    // reason each of the others then fails with.
    QTest::addColumn<Changement>("changement");
    QTest::addColumn<QString>("raison");
    QTest::newRow("les fichiers changés en tubes") << Changement([](const QString& f) {
        QVERIFY(QFile::remove(f));
        QCOMPARE(::mkfifo(QFile::encodeName(f).constData(), 0644), 0);
    }) << "le fichier d'origine a changé pendant la copie";
    QTest::newRow("les fichiers effacés")
        << Changement([](const QString& f) { QVERIFY(QFile::remove(f)); })
        << "fichier d'origine introuvable";
}

// Files of the folder that change under the copy, once its names are read: each fails
// with its own reason, never counted copied, and the report says the folder was copied in
// part, not that nothing was.
void TestDossiers::changements()
{
    QFETCH(Changement, changement);
    QFETCH(QString, raison);
    QStringList noms;
    for (char c = 'a'; c <= 'h'; ++c) {
        noms << QStringLiteral("%1.txt").arg(QLatin1Char(c));
        ecrire(source + "/" + noms.last(), QByteArray(1000, c));
    }
    Transport t;
    CopieTous c({tache(source, poste)}, t);
    int appels = 0;
    // The first call is the folder's start; the second, the first file's copy, once the
    // folder's names are read.
    connect(
        &c, &CopieTous::avance, this,
        [&](int, qint64, qint64) {
            if (++appels == 2)
                for (const QString& n : noms)
                    changement(source + "/" + n);
        },
        Qt::DirectConnection);
    c.executer();

    const copie::ResultatDossier r = c.dossier(0);
    QCOMPARE(r.fichiers, 8);
    QCOMPARE(r.copies, 1);
    QCOMPARE(r.octets, 1000);
    QCOMPARE(r.ecartes, QList<copie::ResultatDossier::Element>());
    QCOMPARE(r.echecs.size(), 7);
    const QStringList arrives = contenu(poste + lecon);
    QCOMPARE(arrives.size(), 1);
    for (const auto& e : r.echecs) {
        QCOMPARE(e.erreur.raison(), raison);
        QVERIFY(noms.contains(e.chemin) && e.chemin != arrives[0]);
    }
    const RapportCopie rapport = c.rapport();
    QCOMPARE(rapport.lignes.value(0).reussi, false);
    QVERIFY2(rapport.lignes.value(0).resultat.startsWith("1 fichier sur 8 copié — lecon-07/"),
             qPrintable(rapport.lignes.value(0).resultat));
    QCOMPARE(rapport.resume(), QString("Aucune copie n'a réussi en entier (1 tentée) : 1 faite en "
                                       "partie."));
}

// A second round of what failed, once the source's sub-folder that held it has gone: the
// file to copy vanished, the station's folder did not.
void TestDossiers::reprisesansorigine()
{
    ecrirearbre(source, {{"texte.txt", "Leçon 7"}, {"sous/a.txt", "a"}});
    QVERIFY(QDir().mkpath(poste + lecon + "/sous/a.txt/garde"));
    copie::ResultatDossier r;
    QCOMPARE(copie::copierdossier(source, poste + lecon, {}, r).cause, Cause::EstUnDossier);
    QCOMPARE(details(r), QStringList{"sous/a.txt : la destination est un dossier"});
    QVERIFY(QDir(source + "/sous").removeRecursively());

    copie::ResultatDossier r2;
    QCOMPARE(copie::copierdossier(source, poste + lecon, {}, r2, r.echecs).cause,
             Cause::SourceIntrouvable);
    QCOMPARE(details(r2), QStringList{"sous/a.txt : fichier d'origine introuvable"});
}

QTEST_GUILESS_MAIN(TestDossiers)
#include "tst_dossiers.moc"
