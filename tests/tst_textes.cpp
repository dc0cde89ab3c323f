/*
 * Checks the program's fixed texts (main help, the paths window's remark, and the about box) by
 * opening the main window and triggering the menu action that shows each one. FauxDialogues
 * records each message's text, title and style, while the affichage test installs real Qt dialogs
 * and reads the modal QMessageBox itself. init gives every test row a fresh temporary folder and
 * Module1. montrer then builds Services and Form1 over whatever dialogs object the row installed,
 * so dialogues must be set before montrer runs. Two further tests call textes::francais for
 * spacing and textes::apropos for the optional file of about-box lines.
 */
#include "app/services.h"
#include "main_window/form1.h"
#include "main_window/qtdialogs.h"
#include "messages/textes.h"
#include "paths/module1.h"
#include "paths_window/chemins.h"
#include "support/fauxdialogues.h"
#include "support/fichiers.h"
#include "support/modal.h"
#include "support/principal.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Written out in full, piece by piece, independently of the program's own building.
const QString aide = QStringLiteral(
    "Rien de compliqu\u00e9 :\n\r\n\r"
    "Avant tout: Cliquez sur menu - Param\u00e8tres afin d'inscrire sur chaque ligne blanche, \n\r"
    "le chemin sur le r\u00e9seau de chaque r\u00e9pertoire \u00e0 atteindre.\n\r\n\r"
    "1- Choisissez le fichier qui va \u00eatre copi\u00e9.\n\r"
    "2- Allumez les PC concern\u00e9s. Copiez ce fichier.\n\r\n\r"
    "Apr\u00e8s tout : C'est termin\u00e9, quittez.\n\r"
    "____________________________________________________________\n\r"
    "Remarque :\n\r\n\r"
    "Les chemins sont une fois pour toute sauvegard\u00e9s dans un fichier nomm\u00e9:\n\r"
    "                     Vitrane.vtq\n\r"
    "(mais \u00e0 tout moment modifiable en changeant les chemins du menu : "
    "Param\u00e8trages.\n\r\n\r"
    "PS : Vous pouvez utiliser ce programme pour copier n'importe quel fichier, pas uniquement "
    "pour GARVEL.");

// Lines here are separated by LF followed by CR, not CR LF. The morceaux fragments and the
// affichage replacements rely on that order.
const QString remarque = QStringLiteral(
    "Indiquez sur les lignes l'adresse du r\u00e9pertoire GARVEL pour chaque poste du r\u00e9seau."
    "\n\r\n\r"
    "                               EXEMPLES :\n\r\n\r"
    "1 -  Pour un r\u00e9pertoire sur le m\u00eame disque que celui o\u00f9 a \u00e9t\u00e9 "
    "tap\u00e9 le "
    "texte:\n\r"
    "            c:\\educatif\\garvel\\\n\r\n\r"
    "2 -  Pour un r\u00e9pertoire sur un autre poste du r\u00e9seau (ici le poste : poste1) :\n\r"
    "            \\\\poste1\\c\\educatif\\garvel\\\n\r");

// The first lines use LF CR, but from the contact line on the separator is CR LF. Both kinds must
// collapse to one break in the real box.
const QString apropos = QStringLiteral(
    "Vitrane (sur windows 95)\n\r\n\r"
    "En cas de probl\u00e8me, appelez l'animateur du r\u00e9seau de l'\u00e9cole.\n\r"
    "Contact : reseau@ecole.example\r\n"
    "Diffus\u00e9 par le service r\u00e9seau de l'\u00e9cole\r\n\r\n"
    "D\u00e9cembre 2026");

} // namespace

// QtTest calls init before each data row of each test function and cleanup after it. Every row
// therefore starts with new objects.
class TestTextes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textes_data();
    void textes();
    void morceaux_data();
    void morceaux();
    void affichage_data();
    void affichage();
    void typographie_data();
    void typographie();
    void aproposdelecole_data();
    void aproposdelecole();

private:
    void montrer(const QString& commande);

    // A new folder for each row: Module1 is built on its path, so nothing the module writes
    // carries over between rows.
    std::unique_ptr<QTemporaryDir> dossier;
    // Services is built from a reference to this object, so dialogues must outlive services and f.
    std::unique_ptr<DialogsCopie> dialogues;
    std::unique_ptr<Module1> module;
    std::unique_ptr<Services> services;
    std::unique_ptr<Form1> f;
};

void TestTextes::init()
{
    dossier = std::make_unique<QTemporaryDir>();
    module = std::make_unique<Module1>(dossier->path());
}

void TestTextes::cleanup()
{
    // Teardown runs in reverse of construction: the window, then the services holding references,
    // then the dialogs they point to.
    f.reset();
    services.reset();
    dialogues.reset();
    // Waits until no modal box is left open, so a stray dialog cannot capture the next row's
    // input.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestTextes::montrer(const QString& commande)
{
    // Built here rather than in init because each test chooses its own dialogs object first.
    services = std::make_unique<Services>(*dialogues, *module);
    f = std::make_unique<Form1>(services->form1(), *module, [] {});
    f->show();
    // mnEx belongs to the paths window, not the main window. That window is opened through mnchem,
    // its mnEx is triggered, and then its Command1 is clicked.
    if (commande == "mnEx") {
        f->mnchem->trigger();
        f->fenetrechemins()->mnEx->trigger();
        f->fenetrechemins()->Command1->click();
    } else {
        // Every other command is a main-window QAction looked up by object name.
        f->findChild<QAction*>(commande)->trigger();
    }
}

void TestTextes::textes_data()
{
    QTest::addColumn<QString>("commande");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("titre");
    // Titles keep their leading and trailing spaces. The about box reuses the paths window's "
    // Remarque " title.
    QTest::newRow("Aide of the main window") << "mnaide" << aide << " Au secours ! ";
    QTest::newRow("Aide of the paths window") << "mnEx" << remarque << " Remarque ";
    QTest::newRow("A propos") << "mnap" << apropos << " Remarque ";
}

void TestTextes::textes()
{
    QFETCH(QString, commande);
    QFETCH(QString, texte);
    QFETCH(QString, titre);
    // dialogues takes ownership. The raw pointer is kept only to read the recorded messages.
    auto* faux = new FauxDialogues;
    dialogues.reset(faux);
    montrer(commande);
    QCOMPARE(faux->messages.size(), 1);
    const FauxDialogues::Message& m = faux->messages[0];
    QCOMPARE(m.style, 0);
    QCOMPARE(m.titre, titre);
    // Character by character, so a difference names its place.
    for (qsizetype i = 0; i < std::min(m.texte.size(), texte.size()); ++i)
        QVERIFY2(m.texte[i] == texte[i],
                 qPrintable(QString("at %1: got U+%2, expected U+%3 after \"%4\"")
                                .arg(i)
                                .arg(m.texte[i].unicode(), 4, 16, QChar('0'))
                                .arg(texte[i].unicode(), 4, 16, QChar('0'))
                                .arg(texte.mid(std::max<qsizetype>(0, i - 20),
                                               std::min<qsizetype>(i, 20)))));
    // The loop covers only the common prefix, so a text one character short would pass it. This
    // size check catches that case.
    QCOMPARE(m.texte.size(), texte.size());
    // Built afresh each time: the same text again.
    QAction* encore =
        commande == "mnEx" ? f->fenetrechemins()->mnEx : f->findChild<QAction*>(commande);
    // The paths window is already open, so its own mnEx is triggered directly. A second message
    // equal to the first shows the text is the same on every showing.
    encore->trigger();
    QCOMPARE(faux->messages.size(), 2);
    QCOMPARE(faux->messages[1].texte, texte);
}

void TestTextes::morceaux_data()
{
    QTest::addColumn<QString>("commande");
    QTest::addColumn<QString>("debut");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<QString>("milieu");
    // Each row checks the start, the end and one inner fragment. Here that fragment is the 21
    // spaces that indent the settings file name.
    QTest::newRow("main help starts with two LF CR, ends on GARVEL.")
        << "mnaide" << QStringLiteral("Rien de compliqu\u00e9 :\n\r\n\rAvant") << "GARVEL."
        << QString(21, ' ') + "Vitrane.vtq\n\r(";
    QTest::newRow("main help's sixty underscores")
        << "mnaide"
        << "Rien"
        << "GARVEL."
        << "\n\r" + QString(60, '_') + "\n\rRemarque :\n\r\n\rLes";
    QTest::newRow("paths help ends with LF CR")
        << "mnEx"
        << "Indiquez sur les lignes"
        << "garvel\\\n\r"
        << "\n\r" + QString(31, ' ') + "EXEMPLES :\n\r\n\r1 -  Pour";
    QTest::newRow("paths help's two examples, 12 spaces each")
        << "mnEx"
        << "Indiquez"
        << "\n\r" + QString(12, ' ') + "\\\\poste1\\c\\educatif\\garvel\\\n\r"
        << "\n\r" + QString(12, ' ') + "c:\\educatif\\garvel\\\n\r\n\r2 -  Pour";
    QTest::newRow("about switches to CR LF after the e-mail line")
        << "mnap"
        << "Vitrane (sur windows 95)\n\r\n\r" << QStringLiteral("\r\n\r\nD\u00e9cembre 2026")
        << QStringLiteral("l'\u00e9cole.\n\rContact : reseau@ecole.example\r\nDiffus\u00e9");
}

void TestTextes::morceaux()
{
    QFETCH(QString, commande);
    QFETCH(QString, debut);
    QFETCH(QString, fin);
    QFETCH(QString, milieu);
    auto* faux = new FauxDialogues;
    dialogues.reset(faux);
    montrer(commande);
    QCOMPARE(faux->messages.size(), 1);
    const QString t = faux->messages[0].texte;
    QVERIFY(t.startsWith(debut));
    QVERIFY(t.endsWith(fin));
    QVERIFY(t.contains(milieu));
}

void TestTextes::affichage_data()
{
    QTest::addColumn<QString>("commande");
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("affiche");
    // Copies are taken because replace changes the string in place, and the namespace constants
    // must stay intact for other rows.
    QString a = aide, r = remarque, p = apropos;
    QTest::newRow("main help") << "mnaide"
                               << " Au secours ! " << a.replace("\n\r", "\n");
    QTest::newRow("paths help") << "mnEx"
                                << " Remarque " << r.replace("\n\r", "\n");
    QTest::newRow("about") << "mnap"
                           << " Remarque " << p.replace("\n\r", "\n").replace("\r\n", "\n");
}

void TestTextes::affichage()
{
    // Through the real message box: one line break for each pair, nothing else.
    QFETCH(QString, commande);
    QFETCH(QString, titre);
    QFETCH(QString, affiche);
    // These are real dialogs, so what is checked is what QMessageBox actually displays.
    dialogues = std::make_unique<QtDialogs>();
    QString vu, titrevu;
    QStringList boutons;
    // Starts as Warning so the NoIcon check fails if the callback never ran.
    QMessageBox::Icon icone = QMessageBox::Warning;
    // This is registered before montrer because the box opens, and blocks, inside the triggered
    // action. The captures are by reference so the values survive after the box closes.
    surmodal([&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        vu = box->text();
        titrevu = box->windowTitle();
        icone = box->icon();
        for (QAbstractButton* b : box->buttons())
            boutons << b->text();
        // Pressing OK closes the box and lets montrer return.
        presser(m, "OK");
    });
    montrer(commande);
    QCOMPARE(vu, affiche);
    QCOMPARE(titrevu, titre);
    QCOMPARE(boutons, QStringList{"OK"});
    QCOMPARE(icone, QMessageBox::NoIcon);
    // Any CR left over from a separator pair would fail here.
    for (QChar c : vu)
        QVERIFY2(c == '\n' || c.unicode() >= 0x20, "no stray control character");
}

void TestTextes::typographie_data()
{
    // The program's own texts in French typography; what is not prose stays as it is.
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");
    // U+00A0, a no-break space, replaces the plain space before a colon.
    QTest::newRow("before a colon") << "Raison : disque plein"
                                    << "Raison\u00a0: disque plein";
    QTest::newRow("before ! ? and ;") << "Vraiment ? Oui ! a ; b"
                                      << "Vraiment\u00a0? Oui\u00a0! a\u00a0; b";
    // The guillemets get a no-break space on their inner sides.
    QTest::newRow("inside the quotes") << "le fichier \u00ab lecon.txt \u00bb"
                                       << "le fichier \u00ab\u00a0lecon.txt\u00a0\u00bb";
    // A colon with no space before it is left alone.
    QTest::newRow("a colon without a space before it: an address, a drive")
        << "smb://poste1/c/ et c:\\"
        << "smb://poste1/c/ et c:\\";
    // A colon that follows a line break is left as it is, with no space inserted.
    QTest::newRow("a space at the start of a line, after a line break") << "a\r\n: b"
                                                                        << "a\r\n: b";
}

void TestTextes::typographie()
{
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    QCOMPARE(textes::francais(texte), attendu);
}

void TestTextes::aproposdelecole_data()
{
    // The school's own lines, from the system-wide file; the separators stay as they are.
    QTest::addColumn<QByteArray>("fichier"); // empty: no file at all
    QTest::addColumn<QString>("texte");
    // No key replaces the heading line, so every expected text starts with it.
    const QString tete = "Vitrane (sur windows 95)\n\r\n\r";
    // An empty array means no file is written, so textes::apropos gets a path that does not exist.
    QTest::newRow("no file: the lines as shipped") << QByteArray() << apropos;
    // The "#" line is skipped, spaces around "=" are trimmed, and each key fills its own line
    // while keeping the shipped separator after it.
    QTest::newRow("every line the school's own")
        << QByteArray("# Coll\xc3\xa8ge Jean Moulin\n"
                      "appel = En cas de souci, voyez M. Durand (salle 12).\n"
                      "contact = Courriel : informatique@college-moulin.fr\n"
                      "organisation = Coll\xc3\xa8ge Jean Moulin, Lyon\n"
                      "date = Septembre 2027\n")
        << tete + "En cas de souci, voyez M. Durand (salle 12).\n\r"
                  "Courriel : informatique@college-moulin.fr\r\n"
                  "Coll\u00e8ge Jean Moulin, Lyon\r\n\r\n"
                  "Septembre 2027";
    // The key is matched despite its capital letter, and a CR LF ending in the file does not reach
    // the value.
    QTest::newRow("one line given, the others as shipped")
        << QByteArray("Contact=Courriel : tice@ecole.fr\r\n")
        << tete + "En cas de probl\u00e8me, appelez l'animateur du r\u00e9seau de l'\u00e9cole.\n\r"
                  "Courriel : tice@ecole.fr\r\n"
                  "Diffus\u00e9 par le service r\u00e9seau de l'\u00e9cole\r\n\r\n"
                  "D\u00e9cembre 2026";
    // The tab and the escape byte are removed rather than replaced, while the visible "[2J" after
    // them stays. The unknown key and the empty contact leave the shipped lines as they were.
    QTest::newRow("control characters left out, unknown keys and empty values ignored")
        << QByteArray("date = Juin\t2027\x1b[2J\ninconnu = x\ncontact =\n")
        << QString(apropos).replace("D\u00e9cembre 2026", "Juin2027[2J");
}

void TestTextes::aproposdelecole()
{
    QFETCH(QByteArray, fichier);
    QFETCH(QString, texte);
    // A local folder is enough here, because textes::apropos only reads the file at the given
    // path.
    QTemporaryDir d;
    const QString chemin = d.filePath("apropos.conf");
    if (!fichier.isEmpty())
        ecrire(chemin, fichier);
    QCOMPARE(textes::apropos(chemin), texte);
}

VITRANE_GUI_TEST_MAIN(TestTextes)
#include "tst_textes.moc"
