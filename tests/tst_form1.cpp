/*
 * Qt Test cases for the main window Form1, driven by clicks, keys, drops and direct calls to its
 * slots, then checked through what the fake dialogs recorded: messages, Open dialog settings,
 * collection requests and reports. Before each test, init builds a fresh BancForm1 that owns the
 * window, the fake dialogs and the module, shows the window and waits until it is active; cleanup
 * destroys it. Two helpers stand in for slow work. A statx defined in the test binary holds one
 * chosen path until the test opens a gate, so a test can see whether the window's thread ever
 * blocks. A Retenue-backed measurer holds folder counts until released or stopped, so tests can
 * check that counts run off the window, are stopped by a newer choice or by closing, and that late
 * figures are ignored. Tests that replace the measurer do so before choosing.
 */
#include "main_window/form1.h"
#include "messages/textes.h"
#include "paths/module1.h"
#include "paths_window/chemins.h"
#include "platform/ecran.h"
#include "support/banc.h"
#include "support/fichiers.h"
#include "support/principal.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A source on a mount that does not answer: a look at the file `tenu` waits until the test
// opens the gate, on any thread but the window's; on the window's, where it would hang
// the window, it is only noted. Never for ever: a look that waited too long is noted too.
namespace montagelent {
// Guards every variable below, which both the test thread and any thread calling statx read and
// write.
std::mutex verrou;
std::condition_variable change;
// The held path in the encoded file-name bytes, so it compares directly with the raw name given to
// statx; empty holds nothing.
std::string tenu;
// Set by ouvrir, reset by tenir; once true, every look at the held path passes until the next
// tenir.
bool ouvert = false;
// Number of threads blocked inside statx on the held path at this moment, read by the test through
// enattente.
int attentes = 0;
// Set when the main thread looked at the held path while the gate was shut.
bool surlafenetre = false;
// Set when a wait ended on its 60-second limit rather than on ouvrir.
bool expiree = false;

// Arms the gate for one path and clears the flags of any earlier use; attentes is left alone
// because it counts threads that may still be waiting.
void tenir(const QString& chemin)
{
    std::lock_guard g(verrou);
    tenu = QFile::encodeName(chemin).toStdString();
    ouvert = surlafenetre = expiree = false;
}
// notify_all wakes every waiter at once; each then sees ouvert through its predicate and goes on
// to the real call.
void ouvrir()
{
    std::lock_guard g(verrou);
    ouvert = true;
    change.notify_all();
}
int enattente()
{
    std::lock_guard g(verrou);
    return attentes;
}
} // namespace montagelent

// The test binary defines statx with C linkage, so calls made through the dynamic linker find this
// one before the C library's. The check runs in an inner scope so the lock is released before the
// real call, which may take as long as the file system needs.
extern "C" int statx(int dirfd, const char* chemin, int drapeaux, unsigned int masque,
                     struct statx* st) noexcept
{
    {
        using namespace montagelent;
        std::unique_lock g(verrou);
        // Only the exact held path, and only while the gate is shut, is delayed; every other call
        // goes straight through.
        if (!tenu.empty() && tenu == chemin && !ouvert) {
            // On Linux the main thread's id equals the process id, and the window lives on the
            // main thread, so this tells the window's thread from the others; there the look is
            // only recorded, so a test that got this wrong fails instead of hanging.
            if (::gettid() == ::getpid()) {
                surlafenetre = true;
            } else {
                ++attentes;
                // With a predicate, wait_for returns false only when 60 seconds pass with ouvert
                // still false, and spurious wakeups are absorbed.
                if (!change.wait_for(g, std::chrono::seconds(60), [] { return ouvert; }))
                    expiree = true;
                // Decremented on release and on timeout alike, so enattente drops back once the
                // caller goes on.
                --attentes;
            }
        }
    }
    using Fonction = int (*)(int, const char*, int, unsigned int, struct statx*);
    // A function-local static, so it is looked up once, with thread-safe initialisation; RTLD_NEXT
    // finds the next statx in search order rather than this one.
    static const auto vraie = reinterpret_cast<Fonction>(::dlsym(RTLD_NEXT, "statx"));
    return vraie(dirfd, chemin, drapeaux, masque, st);
}

namespace {
// The warning asked before any choice, whether through the Open dialog or by a drop.
const QString question = QStringLiteral(
    "Avez-vous allum\u00e9 tous les ordinateurs concern\u00e9s ?\r\nFaites-le maintenant !.");
const QString titrequestion = QStringLiteral("                  Attention !");
// Label puts this before the chosen names; montre and the label tests compare against it.
const QString prefixe = QStringLiteral("Fichier :          ");

// Records the order in which windows are shown and hidden.
class Journal : public QObject {
public:
    // Entries such as "chemins show" or "Form1 hide", in the order the events arrived.
    QStringList evenements;
    // Installed on the application, it sees every object's events; it keeps only Show and Hide of
    // the two named windows and returns false so each event still reaches its target.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QString nom = o->objectName();
        if (o->isWidgetType() && (nom == "Form1" || nom == "chemins") &&
            (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            evenements << o->objectName() + (e->type() == QEvent::Show ? " show" : " hide");
        return false;
    }
};
} // namespace

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fenetre();
    void controles_data();
    void controles();
    void couleurs_data();
    void couleurs();
    void focusetordre();
    void entreeetespacequittent_data();
    void entreeetespacequittent();
    void menus();
    void altletters();
    void questionavantlechoix();
    void nonnouvrerien();
    void ouipuischoix();
    void nomlong();
    void etiquette_data();
    void etiquette();
    void bulleetiquette_data();
    void bulleetiquette();
    void annulationaupremieressai();
    void annulationapresunchoix();
    void plusieursfichiers();
    void quitteretfermeture();
    void quitterquittelebouclage();
    void parametrages();
    void copiersansfichier();
    void position();
    void deposer_data();
    void deposer();
    void depotcopie_data();
    void depotcopie();
    void survol();
    void comptage();
    void choixplusrecent_data();
    void choixplusrecent();
    void fermeturependantcomptage();
    void sourcesurmontagelent();
    void ramasser();

private:
    // Owns the window, the fake dialogs and the module; the three pointers below point into it and
    // are valid only from init until cleanup resets it.
    std::unique_ptr<BancForm1> banc;
    FauxDialogues* dialogues = nullptr;
    Module1* module = nullptr;
    Form1* f = nullptr;
};

void TestForm1::init()
{
    // A new bench for each test, so no state carries over from one test to the next.
    banc = std::make_unique<BancForm1>();
    dialogues = &banc->dialogues;
    module = &banc->module;
    f = &banc->f;
    f->show();
    // Keyboard tests need the window active before they send keys.
    QVERIFY(QTest::qWaitForWindowActive(f));
}

void TestForm1::cleanup()
{
    // The bench, and with it the window, goes before aucunefenetre is called.
    banc.reset();
    aucunefenetre();
}

void TestForm1::fenetre()
{
    // The title starts with 33 spaces.
    QCOMPARE(f->windowTitle(),
             QString(33, ' ') + "Copier un fichier sur tous les autres ordinateurs");
    QVERIFY(f->windowFlags() & Qt::Tool); // no taskbar button
    QVERIFY(f->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(f->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(f->minimumSize(), f->maximumSize());
    QCOMPARE(f->centralWidget()->size(), QSize(441, 138)); // 6615 x 2070 twips at 96 dpi
    // The central widget begins right below the menu bar, so the whole form area sits under it.
    QCOMPARE(f->centralWidget()->y(), f->menuBar()->height());
    const QIcon icone = f->windowIcon();
    QVERIFY(!icone.isNull());
    QCOMPARE(icone.pixmap(32, 32).size(), QSize(32, 32));
}

void TestForm1::controles_data()
{
    // Each row: object name, text, geometry in twips, font family and point size.
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("famille");
    QTest::addColumn<double>("points");

    // Geometries are given in twips and converted by ecran::px in controles.
    QTest::newRow("Label2") << "Label2"
                            << QStringLiteral(
                                   "Nom du fichier \u00e0 copier sur tous les ordinateurs "
                                   "allum\u00e9s:")
                            << QRect(180, 165, 6300, 240) << "MS Sans Serif" << 9.75;
    QTest::newRow("Label") << "Label"
                           << "" << QRect(165, 540, 6255, 435) << "Arial" << 14.25;
    QTest::newRow("Label1") << "Label1"
                            << "1" << QRect(1200, 1095, 285, 270) << "Arial" << 12.0;
    QTest::newRow("Label3") << "Label3"
                            << "2" << QRect(3045, 1095, 285, 270) << "Arial" << 12.0;
    QTest::newRow("cmdDlg(1)") << "cmdDlg_1"
                               << "Ouvrir..." << QRect(705, 1410, 1230, 630) << "Arial" << 9.75;
    QTest::newRow("Command1") << "Command1"
                              << "Copier" << QRect(2490, 1410, 1215, 630) << "Arial" << 9.75;
    // Command2 sits at 1395 twips, not 1410 like the other two buttons.
    QTest::newRow("Command2, 15 twips higher")
        << "Command2"
        << "Quitter" << QRect(5265, 1395, 1170, 630) << "Arial" << 9.75;
}

void TestForm1::controles()
{
    QFETCH(QString, nom);
    QFETCH(QString, texte);
    QFETCH(QRect, twips);
    QFETCH(QString, famille);
    QFETCH(double, points);
    // Fails cleanly at QVERIFY when no child has that object name.
    QWidget* w = f->findChild<QWidget*>(nom);
    QVERIFY(w);
    // Each twip value is converted on its own, exactly as the window is expected to do.
    const QRect px(ecran::px(twips.x()), ecran::px(twips.y()), ecran::px(twips.width()),
                   ecran::px(twips.height()));
    QCOMPARE(w->geometry(), px);
    QCOMPARE(w->parentWidget(), f->centralWidget());
    // A widget that is not a label is taken to be a push button.
    if (auto* l = qobject_cast<QLabel*>(w))
        QCOMPARE(l->text(), texte);
    else
        QCOMPARE(qobject_cast<QPushButton*>(w)->text(), texte);
    // The requested family and size are checked here; the face actually drawn is checked two lines
    // down.
    QCOMPARE(w->font().family(), famille);
    QCOMPARE(w->font().pointSizeF(), points);
    QVERIFY(w->font().bold());
    // Drawn with a face of the same metrics where the named one is missing.
    QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("Liberation Sans"));
}

void TestForm1::couleurs_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QColor>("fond");
    // The backgrounds of the three buttons and of Label, by object name.
    QTest::newRow("Ouvrir... orange") << "cmdDlg_1" << QColor(255, 128, 0);
    QTest::newRow("Copier green") << "Command1" << QColor(0, 255, 0);
    QTest::newRow("Quitter white") << "Command2" << QColor(255, 255, 255);
    QTest::newRow("Label light grey") << "Label" << QColor(224, 224, 224);
}

void TestForm1::couleurs()
{
    QFETCH(QString, nom);
    QFETCH(QColor, fond);
    QWidget* w = f->findChild<QWidget*>(nom);
    // grab renders the widget into a pixmap, so these are the colours actually painted.
    const QImage image = w->grab().toImage();
    // Away from the edge and from the centred text.
    QCOMPARE(QColor(image.pixel(6, 6)), fond);
    // The opposite corner, seven pixels in, checks that the fill covers the whole widget.
    QCOMPARE(QColor(image.pixel(image.width() - 7, image.height() - 7)), fond);
    if (nom == "Label") {
        QCOMPARE(f->Label->palette().color(QPalette::WindowText), QColor(64, 64, 64));
        QVERIFY(f->Label->frameShape() != QFrame::NoFrame);
        // A file name must be shown for any pixel to be drawn in the text colour.
        f->Label->setText(prefixe + "abc.txt");
        const QImage avectexte = w->grab().toImage();
        bool gris = false;
        // The scan stops at the first dark-grey pixel it finds.
        for (int x = 0; x < avectexte.width() && !gris; ++x)
            for (int y = 0; y < avectexte.height() && !gris; ++y)
                gris = QColor(avectexte.pixel(x, y)) == QColor(64, 64, 64);
        QVERIFY2(gris, "the file name is drawn in dark grey");
    }
}

void TestForm1::focusetordre()
{
    // Focus starts on Quitter; each Tab moves on, Command2 to Command1 to cmdDlg1 and back to
    // Command2.
    QCOMPARE(QApplication::focusWidget(), f->Command2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f->Command1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f->cmdDlg1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f->Command2);
    // Labels never take focus, so Tab only visits the three buttons.
    for (QLabel* l : f->findChildren<QLabel*>())
        QCOMPARE(l->focusPolicy(), Qt::NoFocus);
}

void TestForm1::entreeetespacequittent_data()
{
    // Each row sends one key to the button with focus.
    QTest::addColumn<int>("touche");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestForm1::entreeetespacequittent()
{
    QFETCH(int, touche);
    // At start the focused widget is Command2, as focusetordre shows, so these keys press Quitter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(touche));
    // fins counts the endings the bench saw; one press must give exactly one, and no message.
    QCOMPARE(banc->fins, 1);
    QVERIFY(dialogues->messages.isEmpty());
}

void TestForm1::menus()
{
    // Four top-level actions, in a fixed order.
    const QList<QAction*> actions = f->menuBar()->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions[0]->text(), QStringLiteral("&Param\u00e9trages"));
    QCOMPARE(actions[0]->objectName(), "mnchem");
    QCOMPARE(actions[1]->text(), "&A propos");
    QCOMPARE(actions[1]->objectName(), "mnap");
    QCOMPARE(actions[2]->text(), "&Aide");
    QCOMPARE(actions[2]->objectName(), "mnaide");
    // Added after the others, which stay where they were.
    QCOMPARE(actions[3]->text(), "&Ramasser...");
    QCOMPARE(actions[3]->objectName(), "mnram");
    for (QAction* a : actions)
        QVERIFY2(!a->menu(), "top-level commands, no sub-menu");

    // A click on a top-level item acts at once.
    QTest::mouseClick(f->menuBar(), Qt::LeftButton, {},
                      f->menuBar()->actionGeometry(actions[2]).center());
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].titre, QStringLiteral(" Au secours ! "));
    QTest::mouseClick(f->menuBar(), Qt::LeftButton, {},
                      f->menuBar()->actionGeometry(actions[1]).center());
    QCOMPARE(dialogues->messages.size(), 2);
    QCOMPARE(dialogues->messages[1].titre, QStringLiteral(" Remarque "));
}

void TestForm1::altletters()
{
    // Alt+A is shared by "A propos" and "Aide": each press moves on to the next.
    QTest::keyClick(f, Qt::Key_A, Qt::AltModifier);
    // QTRY waits while the event loop runs, since the shortcut's action can be handled after
    // keyClick returns.
    QTRY_COMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].titre, QStringLiteral(" Remarque "));
    QTest::keyClick(f, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(dialogues->messages.size(), 2);
    QCOMPARE(dialogues->messages[1].titre, QStringLiteral(" Au secours ! "));
    QTest::keyClick(f, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(dialogues->messages.size(), 3);
    QCOMPARE(dialogues->messages[2].titre, QStringLiteral(" Remarque "));

    // Alt+P opens the paths window and hides the main one; its Command1 brings the main window
    // back.
    QTest::keyClick(f, Qt::Key_P, Qt::AltModifier);
    QTRY_VERIFY(f->fenetrechemins() && f->fenetrechemins()->isVisible());
    QVERIFY(!f->isVisible());
    f->fenetrechemins()->Command1->click();
    QVERIFY(f->isVisible());
}

void TestForm1::questionavantlechoix()
{
    // One queued answer: No, so the flow stops right after the question.
    dialogues->reponses = {vbNo};
    QTest::mouseClick(f->cmdDlg1, Qt::LeftButton);
    QCOMPARE(dialogues->messages.size(), 1);
    // Style and title are checked too, so the question must be asked exactly as before a drop.
    QCOMPARE(dialogues->messages[0].texte, question);
    QCOMPARE(dialogues->messages[0].style, 36);
    QCOMPARE(dialogues->messages[0].titre, titrequestion);
}

void TestForm1::nonnouvrerien()
{
    dialogues->reponses = {vbNo};
    // Called with index 1, the same as a click on cmdDlg_1.
    f->cmdDlg_Click(1);
    // reponse holds the answer's value as text, as deposer checks with QString::number.
    QCOMPARE(f->reponse, "7");
    // No Open dialog is shown, and neither Label nor CMDialog changes.
    QVERIFY(dialogues->ouvertures.isEmpty());
    QCOMPARE(f->Label->text(), QString());
    QCOMPARE(f->CMDialog.FileName, QString());
    QCOMPARE(dialogues->messages.size(), 1);
}

void TestForm1::ouipuischoix()
{
    dialogues->reponses = {vbYes};
    // choix gives one result for each Open dialog shown, taken in order.
    dialogues->choix = {QStringList{"/srv/cours/notes de classe.txt"}};
    f->cmdDlg_Click(1);
    QCOMPARE(f->reponse, "6");
    QCOMPARE(dialogues->ouvertures.size(), 1);
    const FauxDialogues::Ouverture& o = dialogues->ouvertures[0];
    // The settings the window gives the dialog before it opens, as recorded by the fake.
    QCOMPARE(o.FileName, "*.txt");
    QCOMPARE(o.Filter, "Textes|*.txt|Tous fichiers|*.*");
    QCOMPARE(o.Flags, 8705);
    QVERIFY(o.CancelError);
    QCOMPARE(f->Label->text(), prefixe + "notes de classe.txt");
    QCOMPARE(f->CMDialog.FileName, "/srv/cours/notes de classe.txt");
    QCOMPARE(f->CMDialog.FileTitle, "notes de classe.txt");
    // A successful choice adds no message after the question.
    QCOMPARE(dialogues->messages.size(), 1); // the question only

    // The next dialog opens where the last file was chosen.
    dialogues->reponses = {vbYes};
    dialogues->choix = {QStringList{"/srv/cours/autre.txt"}};
    f->cmdDlg_Click(1);
    // InitDir is the folder of the previous FileName, here /srv/cours.
    QCOMPARE(dialogues->ouvertures[1].InitDir, "/srv/cours");
    QCOMPARE(f->Label->text(), prefixe + "autre.txt");
}

void TestForm1::nomlong()
{
    // A long name fits the label, its middle left out; the tooltip holds it whole.
    const QString nom = QString("Exercices de math\u00e9matiques ").repeated(5) + "fin.odt";
    banc->choisir({"/srv/cours/" + nom});
    const QString texte = f->Label->text();
    QVERIFY2(texte.startsWith(prefixe + "Exercices"), qPrintable(texte));
    QVERIFY2(texte.endsWith("fin.odt"), qPrintable(texte));
    // U+2026, the ellipsis character, marks where the middle was taken out.
    QVERIFY(texte.contains(QChar(0x2026)));
    // The cut text must fit inside the label's contents rectangle.
    QVERIFY(f->Label->fontMetrics().horizontalAdvance(texte) <= f->Label->contentsRect().width());
    // Whole in the tooltip, in lines short enough for a small screen.
    const QStringList lignes = f->Label->toolTip().split('\n');
    // Joined with no separator, the lines give back the full path, so the breaks add nothing but
    // newlines.
    QCOMPARE(lignes.join(QString()), "/srv/cours/" + nom);
    for (const QString& l : lignes)
        QVERIFY2(l.size() <= 80, qPrintable(l));
    // FileTitle keeps the whole name, whatever Label shows.
    QCOMPARE(f->CMDialog.FileTitle, nom);
}

void TestForm1::etiquette_data()
{
    // What is chosen (a final / for a folder of two files, 8 bytes), and what Label must
    // show whole; `coupe`: names lose their middle.
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QStringList>("entiers");
    QTest::addColumn<bool>("coupe");
    // Four repeats, long enough to be cut.
    const QString longfichier = QString("Exercices de math\u00e9matiques ").repeated(4) + "fin.odt";
    const QString longdossier = QString("S\u00e9quence de la classe ").repeated(4) + "bout";
    QTest::newRow("a short file") << QStringList{"lecon.txt"} << QStringList{"lecon.txt"} << false;
    QTest::newRow("a long file name")
        << QStringList{longfichier} << QStringList{"Exercices", "fin.odt"} << true;
    // The folder's figures come from a.txt (3 bytes) and images/b.png (5 bytes): 2 files, 3 + 5 =
    // 8 bytes. Label shows the folder name followed by a backslash.
    QTest::newRow("a short folder: its name and figures whole")
        << QStringList{"lecon-07/"} << QStringList{"lecon-07\\ (", "2 fichiers, 8 octets)"}
        << false;
    // Start and end of the long folder name stay, its middle goes, and the figures stay whole.
    QTest::newRow("a long folder name: cut, the figures whole")
        << QStringList{longdossier + "/"}
        << QStringList{"S\u00e9q", "out\\ (", "2 fichiers, 8 octets)"} << true;
    // With several items the long file name loses its middle, while the names before and after it
    // and the folder's figures stay.
    QTest::newRow("several files and a folder")
        << QStringList{"a.txt", longfichier, "lecon-07/"}
        << QStringList{"a.txt, Ex", "dt, lecon-07\\ (", "2 fichiers, 8 octets)"} << true;
}

void TestForm1::etiquette()
{
    // Label gives what is chosen on one line: a name too long loses its middle, never a
    // folder's figures; the tooltip has everything.
    QFETCH(QStringList, elements);
    QFETCH(QStringList, entiers);
    QFETCH(bool, coupe);
    QStringList chemins;
    for (const QString& e : elements) {
        // Every item lives under choix/; a name ending in / is made as a folder.
        const QString chemin = banc->dossier.filePath("choix/" + e);
        if (e.endsWith('/')) {
            // One mkpath makes both the folder and its images subfolder.
            QVERIFY(QDir().mkpath(chemin + "images"));
            ecrire(chemin + "a.txt", "abc");
            ecrire(chemin + "images/b.png", "12345");
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(chemin).path()));
            // Files are empty, so only folders add bytes.
            ecrire(chemin, "");
        }
        // cleanPath drops the final /, so choisir gets folder paths without one.
        chemins << QDir::cleanPath(chemin);
    }
    banc->choisir(chemins);
    // The figures appear only after the count ends, so Label is read after that.
    QTRY_VERIFY(!f->comptageencours());
    const QString texte = f->Label->text();
    QVERIFY2(texte.startsWith(prefixe), qPrintable(texte));
    QVERIFY2(f->Label->fontMetrics().horizontalAdvance(texte) <= f->Label->contentsRect().width(),
             qPrintable(texte));
    for (const QString& e : entiers)
        QVERIFY2(texte.contains(e), qPrintable(texte + " lacks " + e));
    QCOMPARE(texte.contains(QChar(0x2026)), coupe);
    const QString bulle = f->Label->toolTip();
    for (const QString& c : chemins)
        QVERIFY2(QString(bulle).remove('\n').contains(c), qPrintable(bulle));
}

void TestForm1::bulleetiquette_data()
{
    // true makes another window active first.
    QTest::addColumn<bool>("ailleurs"); // another window is active, as after a drop
    QTest::newRow("the window active") << false;
    QTest::newRow("another window active, as the file manager after a drop") << true;
}

void TestForm1::bulleetiquette()
{
    // The pointer rests on Label: its tooltip gives the whole path, whichever window has
    // the keyboard.
    QFETCH(bool, ailleurs);
    banc->choisir({"/srv/cours/lecon.txt"});
    QWidget autre;
    // A small window in the screen's top-left corner.
    autre.setGeometry(0, 0, 50, 50);
    if (ailleurs) {
        autre.show();
        autre.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&autre));
        // The main window must really have lost activation before the hover.
        QVERIFY(!f->isActiveWindow());
    }
    const QPoint ici = f->Label->mapTo(f, f->Label->rect().center());
    QTest::mouseMove(f->windowHandle(), ici);
    // A second move inside Label, so the pointer moves while over it after entering.
    QTest::mouseMove(f->windowHandle(), ici + QPoint(2, 0));
    QTRY_VERIFY(QToolTip::isVisible());
    // The tooltip is the whole path, with no prefix.
    QCOMPARE(QToolTip::text(), "/srv/cours/lecon.txt");
    // Hidden again so no tooltip is still showing when the next test starts.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestForm1::annulationaupremieressai()
{
    dialogues->reponses = {vbYes};
    // nullopt makes the fake dialog act as cancelled.
    dialogues->choix = {std::nullopt};
    f->cmdDlg_Click(1);
    QCOMPARE(dialogues->messages.size(), 2);
    // The cancel message has style 0 and no title.
    QCOMPARE(dialogues->messages[1].texte, "annulé (faux)");
    QCOMPARE(dialogues->messages[1].style, 0);
    QVERIFY(!dialogues->messages[1].titre.has_value());
    QCOMPARE(f->Label->text(), QString());
    QCOMPARE(f->CMDialog.FileName, QString());
    // reponse keeps the Yes answer even though the choice was cancelled.
    QCOMPARE(f->reponse, "6");

    // "Copier" still refuses.
    f->Command1_Click();
    QCOMPARE(dialogues->messages.last().texte,
             QStringLiteral("Aucun fichier n'a \u00e9t\u00e9 ouvert !"));
}

void TestForm1::annulationapresunchoix()
{
    // No answers are queued here; the first open gives a file, the second is cancelled.
    dialogues->choix = {QStringList{"/a/premier.txt"}, std::nullopt};
    f->cmdDlg_Click(1);
    f->cmdDlg_Click(1);
    QCOMPARE(dialogues->ouvertures.size(), 2);
    // The second dialog gets the same "*.txt" FileName again, not the earlier choice.
    QCOMPARE(dialogues->ouvertures[1].FileName, "*.txt");
    QCOMPARE(f->Label->text(), prefixe + "premier.txt");
    // The dialog keeps the last confirmed choice, so a copy still finds the file.
    QCOMPARE(f->CMDialog.FileName, "/a/premier.txt");
    QCOMPARE(f->CMDialog.FileTitle, "premier.txt");
    QCOMPARE(f->CMDialog.FileNames, QStringList{"/a/premier.txt"});
}

void TestForm1::plusieursfichiers()
{
    // Three names at once: FileName and FileTitle take the first, FileNames keeps them all in
    // order.
    dialogues->choix = {QStringList{"/a/un.txt", "/a/deux.doc", "/a/trois"}};
    f->cmdDlg_Click(1);
    // Label joins the file titles with ", ".
    QCOMPARE(f->Label->text(), prefixe + "un.txt, deux.doc, trois");
    QCOMPARE(f->CMDialog.FileName, "/a/un.txt");
    QCOMPARE(f->CMDialog.FileTitle, "un.txt");
    QCOMPARE(f->CMDialog.FileNames, (QStringList{"/a/un.txt", "/a/deux.doc", "/a/trois"}));
}

void TestForm1::quitteretfermeture()
{
    // Quitter goes through the bench's ending, which only counts it.
    QTest::mouseClick(f->Command2, Qt::LeftButton);
    QCOMPARE(banc->fins, 1);
    QVERIFY(dialogues->messages.isEmpty());

    // The close box too, even with the paths window alive and hidden.
    f->mnchem_Click();
    f->fenetrechemins()->Command1->click();
    QVERIFY(f->fenetrechemins() && !f->fenetrechemins()->isVisible());
    // close returns true, so the close is accepted and ends the program once more.
    QVERIFY(f->close());
    QCOMPARE(banc->fins, 2);
}

void TestForm1::quitterquittelebouclage()
{
    // With the program's own ending, "Quitter" and the close box leave the event loop.
    for (int essai = 0; essai < 2; ++essai) {
        // A second window built from banc->services.form1(), so its ending is the program's own
        // and not the bench's counter.
        Form1 vraie(banc->services.form1(), *module);
        vraie.show();
        // A zero-delay timer fires only once exec below is running, so the click or close happens
        // inside the loop.
        QTimer::singleShot(0, &vraie, [&] {
            if (essai == 0)
                vraie.Command2->click();
            else
                vraie.close();
        });
        QTimer garde;
        garde.setSingleShot(true);
        // The guard ends the loop with 99 after five seconds, so a window that does not end it
        // fails the test instead of hanging it.
        connect(&garde, &QTimer::timeout, [] { QApplication::exit(99); });
        garde.start(5000);
        // Run twice: the first pass presses Quitter, the second closes the window.
        QCOMPARE(QApplication::exec(), 0);
    }
}

void TestForm1::parametrages()
{
    Journal journal;
    // On the application, so events for both windows are recorded.
    qApp->installEventFilter(&journal);
    // The paths window is made only on first use.
    QVERIFY(!f->fenetrechemins());
    f->mnchem->trigger();
    chemins* c = f->fenetrechemins();
    QVERIFY(c);
    QVERIFY(c->isVisible());
    QVERIFY(!f->isVisible());
    // The paths window appears before the main window goes.
    QCOMPARE(journal.evenements, (QStringList{"chemins show", "Form1 hide"}));
    QVERIFY(QTest::qWaitForWindowActive(c));

    // The position is kept across the hide and show.
    const QPoint avant = f->pos();
    c->Command1->click();
    QVERIFY(!c->isVisible());
    QVERIFY(f->isVisible());
    QCOMPARE(f->pos(), avant);
    QCOMPARE(journal.evenements,
             (QStringList{"chemins show", "Form1 hide", "chemins hide", "Form1 show"}));
    // Removed before the journal goes out of scope.
    qApp->removeEventFilter(&journal);

    // The same window comes back, not a new one.
    f->mnchem_Click();
    QCOMPARE(f->fenetrechemins(), c);
    c->Command1->click();
}

void TestForm1::copiersansfichier()
{
    // A click on Copier with nothing chosen.
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte,
             QStringLiteral("Aucun fichier n'a \u00e9t\u00e9 ouvert !"));
    QCOMPARE(dialogues->messages[0].style, 0);
    QCOMPARE(dialogues->messages[0].titre, QStringLiteral(" Attention ! "));
    // The refusal does not open the paths window.
    QVERIFY(!f->fenetrechemins());
}

void TestForm1::position()
{
    // 250 twips (about 17 pixels) below the centre of the screen, centred across.
    const QRect ecran = f->screen()->geometry();
    // Until the frame is known, frameGeometry equals the client size.
    QTRY_VERIFY(f->frameGeometry().size() != f->size()); // the frame is known
    const QRect cadre = f->frameGeometry();
    // Example: screen 1920x1080, frame 447x190 gives x = qRound(960 - 223.5) = 737 and y =
    // qRound(540 - 95 + 16.67) = 462.
    QCOMPARE(cadre.x(), qRound(ecran.width() / 2.0 - cadre.width() / 2.0));
    QCOMPARE(cadre.y(), qRound(ecran.height() / 2.0 - cadre.height() / 2.0 + 250.0 / 15));
}

namespace {
using Depot = std::function<QList<QUrl>(const QString& dossier)>;

// Label shows `texte`, or, too long for it, the same cut to fit: names lose their middle,
// a folder's "dossier : " may go, its figures stay whole.
bool montre(const QLabel* l, const QString& texte)
{
    // An exact match needs no font measurement.
    const QString vu = l->text();
    if (vu == texte)
        return true;
    // Captures what each pair of parentheses holds, leaving out any "dossier : ", so "(dossier : 2
    // fichiers, 8 octets)" and "(2 fichiers, 8 octets)" both give "2 fichiers, 8 octets".
    static const QRegularExpression chiffres("\\((?:dossier : )?([^()]*)\\)");
    auto liste = [](const QString& t) {
        QStringList r;
        for (const QRegularExpressionMatch& m : chiffres.globalMatch(t))
            r << m.captured(1);
        return r;
    };
    const QFontMetrics m = l->fontMetrics();
    const int large = l->contentsRect().width();
    // Otherwise the full text must be too wide, the shown text must fit, both must begin with the
    // prefix and the same first letter, and their figures must match in the same order.
    return m.horizontalAdvance(texte) > large && m.horizontalAdvance(vu) <= large &&
           vu.left(prefixe.size() + 1) == texte.left(prefixe.size() + 1) &&
           liste(vu) == liste(texte);
}

// Folder counts held until the test lets each go, or until it is stopped; `obstine`, a
// count goes on past its stop, as one held up by a slow mount does.
struct Retenue {
    // Guards the lists and flag below, which the window's count threads and the test thread both
    // touch.
    std::mutex verrou;
    // condition_variable_any, because only it offers a wait that also wakes on a stop_token.
    std::condition_variable_any change;
    // Folders whose count began, folders the test released, and folders whose count was asked to
    // stop.
    QStringList commences, lache, arretes;
    // When true, a stopped count keeps waiting for its release and then measures, as a slow mount
    // would.
    bool obstine = false;

    // Wakes every waiting count; only the one for d finds itself released.
    void liberer(const QString& d)
    {
        std::lock_guard l(verrou);
        lache << d;
        change.notify_all();
    }
    // The check is made under the lock because counts run on other threads.
    bool commence(const QString& d)
    {
        std::lock_guard l(verrou);
        return commences.contains(d);
    }
    bool arrete(const QString& d)
    {
        std::lock_guard l(verrou);
        return arretes.contains(d);
    }
};

// The measurer holds the shared_ptr, so the Retenue lives as long as any count the window still
// runs.
Form1::Mesureur retenir(const std::shared_ptr<Retenue>& r)
{
    return [r](const QString& d, std::stop_token arret) -> std::optional<copie::Mesure> {
        std::unique_lock l(r->verrou);
        // Recorded at once, so the test can wait until the count has really begun.
        r->commences << d;
        const auto libre = [&] { return r->lache.contains(d); };
        // Never for ever: a window that does not stop its count fails the test, and does
        // not hang it.
        constexpr auto limite = std::chrono::seconds(30);
        // Returns the predicate's value: false when a stop was requested, or when 30 seconds
        // passed, before release.
        if (!r->change.wait_for(l, arret, limite, libre)) {
            // Only a stop counts as stopped; a wait that ran out of time is not recorded.
            if (arret.stop_requested())
                r->arretes << d;
            // Without obstine a stopped or timed-out count gives nullopt; with it, the count waits
            // up to 30 more seconds for its release, ignoring the stop, and then measures.
            if (!r->obstine || !r->change.wait_for(l, limite, libre))
                return std::nullopt;
        }
        // Unlocked before the real measure, so liberer and the checks are not held up by it.
        l.unlock();
        return copie::mesurer(d);
    };
}

} // namespace
// Needed so a Depot can be a column of QTest data.
Q_DECLARE_METATYPE(Depot)

void TestForm1::deposer_data()
{
    QTest::addColumn<Depot>("depot");
    QTest::addColumn<int>("reponse");       // to the question, when it is asked
    QTest::addColumn<QString>("etiquette"); // what Label shows afterwards
    QTest::addColumn<QString>("refus");     // the start of the message refusing the drop
    // QVERIFY returns from the function it is written in; a lambda that returns void lets it be
    // used inside this helper, which returns a list.
    auto fichiers = [](const QString& d, const QStringList& noms) {
        QList<QUrl> u;
        for (const QString& n : noms) {
            QFile f(d + "/" + n);
            [&] { QVERIFY(f.open(QIODevice::WriteOnly)); }();
            u << QUrl::fromLocalFile(d + "/" + n);
        }
        return u;
    };
    // a.txt and b.doc are created empty, and the Yes answer chooses both.
    QTest::newRow("two files, Oui: chosen as in the dialog") << Depot([=](const QString& d) {
        return fichiers(d, {"a.txt", "b.doc"});
    }) << int(vbYes) << prefixe + "a.txt, b.doc"
                                                             << "";
    QTest::newRow("a file, Non: nothing changes")
        << Depot([=](const QString& d) { return fichiers(d, {"a.txt"}); }) << int(vbNo) << ""
        << "";
    // a.txt is empty and b.png gets 5 bytes: 2 fichiers, 5 octets.
    QTest::newRow("a folder, Oui: chosen, Label says what it holds")
        << Depot([=](const QString& d) {
               QDir().mkpath(d + "/lecon-07/images");
               fichiers(d, {"lecon-07/a.txt", "lecon-07/images/b.png"});
               ecrire(d + "/lecon-07/images/b.png", "12345");
               return QList<QUrl>{QUrl::fromLocalFile(d + "/lecon-07")};
           })
        << int(vbYes) << prefixe + "lecon-07\\ (dossier : 2 fichiers, 5 octets)"
        << "";
    // One empty file gives the singular forms "1 fichier, 0 octet".
    QTest::newRow("a folder named with a final /, as a file manager may give it")
        << Depot([=](const QString& d) {
               QDir().mkpath(d + "/lecon-08");
               fichiers(d, {"lecon-08/a.txt"});
               return QList<QUrl>{QUrl::fromLocalFile(d + "/lecon-08/")};
           })
        << int(vbYes) << prefixe + "lecon-08\\ (dossier : 1 fichier, 0 octet)"
        << "";
    // The folder lecon-07 and the file autre/lecon-07 share one last name, and the drop is
    // refused.
    QTest::newRow("a folder and a file of one name are refused")
        << Depot([=](const QString& d) {
               QDir().mkpath(d + "/lecon-07");
               QDir().mkpath(d + "/autre");
               QList<QUrl> u = fichiers(d, {"autre/lecon-07"});
               return QList<QUrl>{QUrl::fromLocalFile(d + "/lecon-07")} + u;
           })
        << int(vbYes) << ""
        << QStringLiteral("Plusieurs fichiers d\u00e9pos\u00e9s s'appellent \u00ab lecon-07 "
                          "\u00bb");
    // Two lecon.txt from different folders would land in the same place on a station.
    QTest::newRow("two files of one name from two folders are refused")
        << Depot([=](const QString& d) {
               QDir().mkpath(d + "/autre");
               return fichiers(d, {"lecon.txt", "autre/lecon.txt"});
           })
        << int(vbYes) << ""
        << QStringLiteral("Plusieurs fichiers d\u00e9pos\u00e9s s'appellent \u00ab lecon.txt "
                          "\u00bb : sur chaque poste, le dernier remplacerait les autres.\r\nRien "
                          "n'est choisi : d\u00e9posez-les un par un.");
    // Not a file URL, so it is refused.
    QTest::newRow("a file of another computer is refused")
        << Depot([](const QString&) {
               return QList<QUrl>{QUrl("https://ecole.example/cours/lecon.txt")};
           })
        << int(vbYes) << ""
        << QStringLiteral("\u00ab https://ecole.example/cours/lecon.txt \u00bb n'est pas un "
                          "fichier de cet ordinateur");
    // A file URL that names another host is refused too.
    QTest::newRow("a file named on another computer's host is refused")
        << Depot([](const QString&) {
               return QList<QUrl>{QUrl("file://autrehote/partage/lecon.txt")};
           })
        << int(vbYes) << ""
        << QStringLiteral("\u00ab file://autrehote/partage/lecon.txt \u00bb n'est pas un "
                          "fichier de cet ordinateur");
}

void TestForm1::deposer()
{
    QFETCH(Depot, depot);
    QFETCH(int, reponse);
    QFETCH(QString, etiquette);
    QFETCH(QString, refus);
    // A folder inside the bench's folder, made for this row only.
    const QString dossier = banc->dossier.filePath("depot");
    QDir().mkpath(dossier);
    // Builds the row's files on disk and returns the URLs to drop.
    const QList<QUrl> urls = depot(dossier);
    // Used only in rows where the question is asked.
    dialogues->reponses = {reponse};
    // Taken, a drop is a copy; refused, the source is told nothing was taken.
    QCOMPARE(lacher(f, urls), refus.isEmpty() ? Qt::CopyAction : Qt::IgnoreAction);
    // QTRY, since a taken drop is handled after lacher returns.
    QTRY_COMPARE(dialogues->messages.size(), 1);
    const FauxDialogues::Message& m = dialogues->messages[0];
    if (refus.isEmpty()) {
        QCOMPARE(m.texte, question); // the same question as before the Open dialog
        QCOMPARE(m.style, 36);
        QCOMPARE(f->reponse, QString::number(reponse));
    } else {
        // Only the start is compared, with the row's text after arg(dossier).
        QVERIFY2(m.texte.startsWith(textes::francais(refus).arg(dossier)), qPrintable(m.texte));
        QCOMPARE(m.titre, QStringLiteral(" Attention ! "));
    }
    // The tooltip says what a folder holds, once counted; too long for Label, a choice
    // loses its middle.
    if (etiquette.endsWith(')'))
        QTRY_VERIFY2(
            f->Label->toolTip().endsWith('\n' + etiquette.mid(etiquette.lastIndexOf(" (") + 1)),
            qPrintable(f->Label->toolTip()));
    // Exact, or cut to fit the label with the same prefix start and the same figures.
    QVERIFY2(montre(f->Label, etiquette), qPrintable(f->Label->text()));
    if (!etiquette.isEmpty())
        QCOMPARE(f->CMDialog.FileName, QDir(urls[0].toLocalFile()).absolutePath());
    QVERIFY(dialogues->ouvertures.isEmpty()); // no Open dialog
}

void TestForm1::depotcopie_data()
{
    // Each row: the actions the source offers, the modifiers held, and the action the window must
    // answer.
    QTest::addColumn<int>("actions"); // what the source offers
    QTest::addColumn<int>("touches"); // Shift proposes a move
    QTest::addColumn<int>("action");  // the answer
    QTest::newRow("copy offered") << int(Qt::CopyAction) << int(Qt::NoModifier)
                                  << int(Qt::CopyAction);
    // Whenever a copy is offered the answer is a copy, even with Shift held.
    QTest::newRow("move or copy") << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::NoModifier)
                                  << int(Qt::CopyAction);
    QTest::newRow("move or copy, Shift proposes the move")
        << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::ShiftModifier) << int(Qt::CopyAction);
    QTest::newRow("move, link or copy, Shift proposes the move")
        << int(Qt::MoveAction | Qt::CopyAction | Qt::LinkAction) << int(Qt::ShiftModifier)
        << int(Qt::CopyAction);
    // Without a copy on offer the drop is refused.
    QTest::newRow("move only: refused")
        << int(Qt::MoveAction) << int(Qt::NoModifier) << int(Qt::IgnoreAction);
    QTest::newRow("link only: refused")
        << int(Qt::LinkAction) << int(Qt::NoModifier) << int(Qt::IgnoreAction);
}

void TestForm1::depotcopie()
{
    // Whatever the source proposes, the files stay where they are: a file manager that
    // deletes what it moved must never be told they were moved.
    QFETCH(int, actions);
    QFETCH(int, touches);
    QFETCH(int, action);
    const QString fichier = banc->dossier.filePath("lecon.txt");
    // One byte written, so the file exists on disk for the check at the end.
    ecrire(fichier, "x");
    dialogues->reponses = {vbYes};
    QCOMPARE(lacher(f, {QUrl::fromLocalFile(fichier)}, Qt::DropActions(actions),
                    Qt::KeyboardModifiers(touches)),
             Qt::DropAction(action));
    if (action == Qt::IgnoreAction) {
        QCoreApplication::processEvents(); // what a taken drop would have posted
        QVERIFY(dialogues->messages.isEmpty());
        QCOMPARE(f->CMDialog.FileName, QString());
        return;
    }
    // A taken drop is chosen after lacher returns, hence QTRY.
    QTRY_COMPARE(f->CMDialog.FileName, fichier);
    QCOMPARE(dialogues->messages.size(), 1);
    // The file is still in place after the drop.
    QVERIFY(QFile::exists(fichier));
}

void TestForm1::survol()
{
    // While files hover over the window, its label shows that it takes them.
    const QColor repos = f->Label->palette().color(QPalette::Window);
    QMimeData donnees;
    donnees.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    // Sent straight to the window, with no real drag.
    QDragEnterEvent entree(QPoint(10, 10), Qt::CopyAction, &donnees, Qt::LeftButton,
                           Qt::NoModifier);
    QApplication::sendEvent(f, &entree);
    // A drag carrying file URLs is accepted on entry.
    QVERIFY(entree.isAccepted());
    QVERIFY(f->Label->palette().color(QPalette::Window) != repos);
    QDragLeaveEvent sortie;
    QApplication::sendEvent(f, &sortie);
    // Leaving restores the resting colour exactly.
    QCOMPARE(f->Label->palette().color(QPalette::Window), repos);
    QVERIFY(dialogues->messages.isEmpty());
}

void TestForm1::comptage()
{
    // A folder is named at once and its figures follow, counted away from the window; a
    // file beside it needs no count.
    const QString dossier = banc->dossier.filePath("lecon-07");
    const QString fichier = banc->dossier.filePath("notes.txt");
    QVERIFY(QDir().mkpath(dossier + "/images"));
    ecrire(dossier + "/a.txt", "abc");
    ecrire(dossier + "/images/b.png", "12345");
    ecrire(fichier, "x");
    // Counts are held until released, so the state during a count can be checked.
    const auto r = std::make_shared<Retenue>();
    // Set before choosing, so the count for this choice uses it.
    f->setmesureur(retenir(r));
    banc->choisir({dossier, fichier});
    // During the count the figures show as an ellipsis.
    QVERIFY2(montre(f->Label, prefixe + "lecon-07\\ (dossier : \u2026), notes.txt"),
             qPrintable(f->Label->text()));
    // The tooltip puts the folder, its figures and the file on three lines.
    QCOMPARE(f->Label->toolTip(), dossier + "\n(dossier : \u2026)\n" + fichier);
    QVERIFY(f->comptageencours());
    QTRY_VERIFY(r->commence(dossier));
    // The file beside the folder is never passed to the measurer.
    QVERIFY(!r->commence(fichier));

    r->liberer(dossier);
    // a.txt (3 bytes) plus images/b.png (5 bytes) gives 2 files, 8 bytes.
    QTRY_COMPARE(f->Label->toolTip(), dossier + "\n(dossier : 2 fichiers, 8 octets)\n" + fichier);
    QVERIFY2(montre(f->Label, prefixe + "lecon-07\\ (dossier : 2 fichiers, 8 octets), notes.txt"),
             qPrintable(f->Label->text()));
    QVERIFY(!f->comptageencours());
    // A count that ends normally is never recorded as stopped.
    QVERIFY(r->arretes.isEmpty());
}

void TestForm1::choixplusrecent_data()
{
    QTest::addColumn<bool>("obstine");
    // With obstine the earlier count measures anyway once released.
    QTest::newRow("the earlier count stops") << false;
    QTest::newRow("the earlier count ends late all the same") << true;
}

void TestForm1::choixplusrecent()
{
    // A choice made while an earlier one is counted stops that count, and its figures,
    // should they come late, are not the later choice's.
    QFETCH(bool, obstine);
    // ancien holds one file of 3 bytes; nouveau holds b.txt (5) and sous/c.txt (3): 2 files, 8
    // bytes.
    const QString ancien = banc->dossier.filePath("ancien");
    const QString nouveau = banc->dossier.filePath("nouveau");
    QVERIFY(QDir().mkpath(ancien));
    QVERIFY(QDir().mkpath(nouveau + "/sous"));
    ecrire(ancien + "/a.txt", "abc");
    ecrire(nouveau + "/b.txt", "12345");
    ecrire(nouveau + "/sous/c.txt", "123");
    const auto r = std::make_shared<Retenue>();
    r->obstine = obstine;
    f->setmesureur(retenir(r));
    banc->choisir({ancien});
    // The second choice is made only after the first count has really started.
    QTRY_VERIFY(r->commence(ancien));
    banc->choisir({nouveau});
    // The new choice shows its placeholder at once, with no figures from the old folder.
    QCOMPARE(f->Label->toolTip(), nouveau + "\n(dossier : \u2026)");
    // The earlier count is asked to stop.
    QTRY_VERIFY(r->arrete(ancien));

    r->liberer(nouveau);
    const QString chiffres = nouveau + "\n(dossier : 2 fichiers, 8 octets)";
    QTRY_COMPARE(f->Label->toolTip(), chiffres);
    // Released after the new figures are shown; in the obstine row its late result must not
    // replace them.
    r->liberer(ancien);
    // Waits until no count remains, including the late one.
    QTRY_VERIFY(!f->comptageencours());
    QCOMPARE(f->Label->toolTip(), chiffres);
    QVERIFY2(montre(f->Label, prefixe + "nouveau\\ (dossier : 2 fichiers, 8 octets)"),
             qPrintable(f->Label->text()));
    // The current choice's count is never stopped.
    QVERIFY(!r->arrete(nouveau));
}

void TestForm1::fermeturependantcomptage()
{
    // Closed while a folder is counted, the window stops the count and waits for it
    // before it goes, since the count reports to it.
    const QString dossier = banc->dossier.filePath("lecon-07");
    QVERIFY(QDir().mkpath(dossier));
    const auto r = std::make_shared<Retenue>();
    f->setmesureur(retenir(r));
    banc->choisir({dossier});
    // Closing while the count is held, before it can end.
    QTRY_VERIFY(r->commence(dossier));
    QVERIFY(f->close());
    QCOMPARE(banc->fins, 1);
    // Destroying the bench destroys the window, which must wait for its count to end.
    banc.reset();
    // Checked without QTRY: the stop was already requested by the time the window was gone.
    QVERIFY(r->arrete(dossier));
    QCoreApplication::processEvents(); // what the count posted, with no window left
}

void TestForm1::ramasser()
{
    // The menu entry: what was chosen last offered, the stations question, then the
    // collection's report, and what landed.
    const QString p1 = banc->dossier.filePath("p1"), p2 = banc->dossier.filePath("p2");
    QVERIFY(QDir().mkpath(p1));
    QVERIFY(QDir().mkpath(p2));
    // taper enters the station paths.
    banc->taper({p1 + "/", p2 + "/"});
    const QString lecon = banc->dossier.filePath("lecon.txt");
    ecrire(lecon, "x");
    // The last choice, offered by the collection.
    banc->choisir({lecon});
    // Only p1 has work to collect; this 12-character text is 13 bytes, its accented letter taking
    // two.
    ecrire(p1 + "/lecon.txt", "fait par Léa");
    const QString vers = banc->dossier.filePath("retour");

    // Given up at the first question: nothing more is asked, nothing starts.
    QTest::keyClick(f, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(dialogues->ramassages.size(), 1);
    QCOMPARE(dialogues->ramassages[0].first, QStringLiteral("lecon.txt"));
    // The offered destination holds "/Ramassage ".
    QVERIFY2(dialogues->ramassages[0].second.contains("/Ramassage "),
             qPrintable(dialogues->ramassages[0].second));
    QVERIFY(dialogues->messages.isEmpty());
    QVERIFY(!f->copieencours());

    // The second run queues the answer: files to collect and the destination folder.
    dialogues->reponsesramassage = {DialogsCopie::DemandeRamassage{{"lecon.txt"}, vers}};
    dialogues->reponses = {vbYes};
    // copier runs the trigger and returns the copy's result.
    QVERIFY(copier(*f, [&] { f->mnram->trigger(); }));
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].titre, titrequestion);
    // A collection always shows its report, even when every line went well.
    QCOMPARE(dialogues->rapports.size(), 1);
    const RapportCopie& r = dialogues->rapports[0];
    QVERIFY(r.ramassage);
    QCOMPARE(r.lignes.size(), 2);
    // p1's file gives 1 file, 13 bytes; p2 gives nothing.
    QCOMPARE(r.lignes[0].resultat, QStringLiteral("ramassé : 1 fichier, 13 octets"));
    QCOMPARE(r.lignes[1].resultat, QStringLiteral("rien à ramasser"));
    QCOMPARE(lire(vers + "/p1 (ligne 1)/lecon.txt"), QByteArray("fait par Léa"));
    // Only a folder for p1 is made under the destination.
    QCOMPARE(contenu(vers), QStringList{"p1 (ligne 1)"});
}

VITRANE_GUI_TEST_MAIN(TestForm1)
#include "tst_form1.moc"

void TestForm1::sourcesurmontagelent()
{
    // "Copier" with a source on a mount that does not answer: the window goes on at once,
    // the source is looked at off its thread, and the copy goes on once the mount answers.
    QTemporaryDir local;
    const QString source = local.filePath("lecon.txt");
    // The file's bytes are compared once they land on the station.
    ecrire(source, "r\xe9vision");
    const QString poste = local.filePath("poste1/");
    QVERIFY(QDir().mkpath(poste));
    // Chosen and typed before the gate is armed, so these steps are not held.
    banc->choisir({source});
    banc->taper({poste});
    // Earlier messages are cleared, so only the copy's message is counted.
    dialogues->messages.clear();
    montagelent::tenir(source);
    // Copier is called directly on the window's thread.
    f->Command1_Click();
    // Exactly one thread off the window waits on the held source.
    QTRY_COMPARE(montagelent::enattente(), 1);
    QVERIFY(f->copieencours());
    bool livre = false;
    // A queued call runs only if the window's event loop turns, which shows the window is not
    // blocked.
    QMetaObject::invokeMethod(
        f, [&livre] { livre = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(livre);
    // The look is still held while the window answers.
    QCOMPARE(montagelent::enattente(), 1);
    QVERIFY(dialogues->messages.isEmpty());
    montagelent::ouvrir();
    // Once the gate opens the copy ends and its message follows.
    QTRY_COMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, QStringLiteral("Et voil\u00e0, c'est copi\u00e9 !"));
    QCOMPARE(lire(poste + "lecon.txt"), QByteArray("r\xe9vision"));
    // The flags are shared with statx callers, so they are read under the lock.
    std::lock_guard g(montagelent::verrou);
    // The window's thread never looked at the held source, and no wait ran out of time.
    QVERIFY(!montagelent::surlafenetre);
    QVERIFY(!montagelent::expiree);
    // Emptied so that later calls to statx are no longer held.
    montagelent::tenu.clear();
}
