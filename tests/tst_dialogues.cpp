/*
 * Drives the real Qt message box and Open dialog as a user would. Each test registers a callback
 * with surmodal that receives the modal widget, reads what it shows, and presses a button or types
 * a name. The test then makes the blocking call (MessageBox, QtDialogs::msgBox, ShowOpen or a
 * Form1 button) and compares the results once that call returns. Nested surmodal calls handle
 * dialogs that open from inside another dialog, each registered before the step that opens it. The
 * helpers in the anonymous namespace create files, build a CommonDialog for *.txt files in a
 * temporary folder, and type into the dialog's name box.
 */
#include "app/services.h"
#include "main_window/fenetreidentification.h"
#include "main_window/form1.h"
#include "main_window/qtdialogs.h"
#include "messages/textes.h"
#include "paths/module1.h"
#include "platform/messagebox.h"
#include "platform/opendialog.h"
#include "support/modal.h"
#include "support/principal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

// The real Qt message box and Open dialog, driven as a user would.
class TestDialogues : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void lignes_data();
    void lignes();
    void boutons_data();
    void boutons();
    void texteaffiche();
    void ouvrirunfichier();
    void nominitial();
    void filtres();
    void plusieurs();
    void creation_data();
    void creation();
    void annulation();
    void form1aveclesvraisdialogues();
    void identification_data();
    void identification();
};

void TestDialogues::cleanup()
{
    // Waits until no modal widget is active, so a dialog left open by a failing callback cannot be
    // the first modal widget the next test's callback sees.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestDialogues::lignes_data()
{
    // Each row pairs raw text with its expected display: a CR/LF pair in either order gives one
    // LF, a lone CR gives one LF, and LF LF stays two breaks. For example, "a\n\r\n\rb" holds two
    // LF CR pairs and so gives two newlines, not four.
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("affiche");
    QTest::newRow("LF CR") << "a\n\rb"
                           << "a\nb";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\nb";
    QTest::newRow("two LF CR, one blank line") << "a\n\r\n\rb"
                                               << "a\n\nb";
    QTest::newRow("two CR LF") << "a\r\n\r\nb"
                               << "a\n\nb";
    QTest::newRow("LF CR then CR LF") << "a\n\rb\r\nc"
                                      << "a\nb\nc";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\nb";
    QTest::newRow("LF LF") << "a\n\nb"
                           << "a\n\nb";
    QTest::newRow("ends with LF CR") << "a\n\r"
                                     << "a\n";
}

void TestDialogues::lignes()
{
    QFETCH(QString, texte);
    QFETCH(QString, affiche);
    QCOMPARE(lignesaffichees(texte), affiche);
}

void TestDialogues::boutons_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("textes");
    QTest::addColumn<QString>("presse");
    QTest::addColumn<int>("reponse");
    QTest::addColumn<int>("icone");
    // The expected reply is the value MessageBox must return for the button pressed: style 0 shows
    // only OK and returns 1, while style 36 shows Oui and Non with the Question icon and returns 6
    // or 7.
    QTest::newRow("style 0") << 0 << QStringList{"OK"} << "OK" << 1 << int(QMessageBox::NoIcon);
    QTest::newRow("style 36, Oui")
        << 36 << QStringList{"Oui", "Non"} << "Oui" << 6 << int(QMessageBox::Question);
    QTest::newRow("style 36, Non")
        << 36 << QStringList{"Oui", "Non"} << "Non" << 7 << int(QMessageBox::Question);
}

void TestDialogues::boutons()
{
    QFETCH(int, style);
    QFETCH(QStringList, textes);
    QFETCH(QString, presse);
    QFETCH(int, reponse);
    QFETCH(int, icone);
    QStringList vus;
    QString titre;
    int iconevue = -1;
    surmodal([&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        QVERIFY(box);
        titre = box->windowTitle();
        iconevue = box->icon();
        // The '&' mnemonic markers are stripped so that a button labelled "&Oui" matches "Oui".
        for (QAbstractButton* b : box->buttons())
            vus << b->text().remove('&');
        QVERIFY(presser(m, presse));
    });
    // The title keeps its leading and trailing spaces, which shows it is passed through untrimmed.
    QCOMPARE(MessageBox(nullptr, "Question ?", style, QStringLiteral(" Titre ")), reponse);
    // Both lists are sorted because QMessageBox places buttons by the platform's button layout,
    // not in the order they were added.
    vus.sort();
    textes.sort();
    QCOMPARE(vus, textes);
    QCOMPARE(titre, " Titre ");
    QCOMPARE(iconevue, icone);
}

void TestDialogues::texteaffiche()
{
    // Plain text with one line break per pair, and the program's title when none is given.
    QString affiche, titre;
    Qt::TextFormat format = Qt::AutoText;
    surmodal([&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        affiche = box->text();
        titre = box->windowTitle();
        format = box->textFormat();
        presser(m, "OK");
    });
    QtDialogs d;
    // With no title given, the box must fall back to "Vitrane". Plain text format means the
    // trailing <b> markup is shown literally, which the endsWith check relies on.
    QCOMPARE(d.msgBox(textes::aide() + "\r\n<b>c:\\<dossier></b>", 0, std::nullopt), 1);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(titre, "Vitrane");
    QVERIFY(!affiche.contains('\r'));
    QVERIFY(affiche.startsWith(QStringLiteral("Rien de compliqu\u00e9 :\n\nAvant tout:")));
    QVERIFY(affiche.endsWith(QStringLiteral("GARVEL.\n<b>c:\\<dossier></b>")));
    QCOMPARE(affiche.count('\n'), 17);
}

namespace {
QString creer(const QString& chemin, const QByteArray& contenu = "x")
{
    // The path is returned even if the open fails, so a failure shows up later as a missing file
    // rather than here.
    QFile f(chemin);
    if (f.open(QIODevice::WriteOnly))
        f.write(contenu);
    return chemin;
}

CommonDialog composant(const QString& dossier)
{
    CommonDialog c;
    c.FileName = "*.txt";
    c.Filter = "Textes|*.txt|Tous fichiers|*.*";
    c.Flags = 8705;
    // With CancelError set, cancelling makes ShowOpen report cdlCancel; annulation checks the case
    // where it is cleared.
    c.CancelError = true;
    c.InitDir = dossier;
    return c;
}

void taper(QWidget* dialogue, const QString& texte)
{
    auto* saisie = dialogue->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(saisie);
    saisie->setText(texte);
    // Return accepts whatever the name box holds, exactly as a user pressing Enter would.
    QTest::keyClick(saisie, Qt::Key_Return);
}
} // namespace

void TestDialogues::ouvrirunfichier()
{
    QTemporaryDir dossier;
    const QString f = creer(dossier.filePath("notes.txt"));
    CommonDialog c = composant(dossier.path());
    QString titre;
    bool coche = false;
    surmodal([&](QWidget* m) {
        titre = m->windowTitle();
        auto* ro = m->findChild<QCheckBox*>("lectureseule");
        coche = ro && ro->isVisible() && ro->isChecked() && ro->text() == "Lecture seule";
        taper(m, "notes.txt");
    });
    // ShowOpen returns an error value that tests false on success.
    QVERIFY(!ShowOpen(nullptr, c));
    QCOMPARE(titre, "Ouvrir"); // Qt's own title, in French
    QVERIFY(coche);
    // FileName receives the full path and FileTitle only the name, while FileNames holds the
    // single chosen path.
    QCOMPARE(c.FileName, f);
    QCOMPARE(c.FileTitle, "notes.txt");
    QCOMPARE(c.FileNames, QStringList{f});
}

void TestDialogues::nominitial()
{
    // The name box starts with the pattern, selected: typing replaces it, and a pattern
    // typed there filters the list.
    QTemporaryDir dossier;
    creer(dossier.filePath("a.txt"));
    const QString doc = creer(dossier.filePath("b.doc"));
    CommonDialog c = composant(dossier.path());
    QString initial, selection;
    QStringList apres;
    surmodal([&](QWidget* m) {
        auto* saisie = m->findChild<QLineEdit*>("fileNameEdit");
        initial = saisie->text();
        selection = saisie->selectedText();
        // A wildcard typed in the name box changes the filter instead of accepting, so the dialog
        // stays open for the second taper.
        taper(m, "*.doc");
        apres = qobject_cast<QFileDialog*>(m)->nameFilters();
        taper(m, "b.doc");
    });
    QVERIFY(!ShowOpen(nullptr, c));
    QCOMPARE(initial, "*.txt");
    QCOMPARE(selection, "*.txt");
    QCOMPARE(apres, QStringList{"*.doc"});
    QCOMPARE(c.FileName, doc);
}

void TestDialogues::filtres()
{
    QTemporaryDir dossier;
    creer(dossier.filePath("a.txt"));
    creer(dossier.filePath("LISEZMOI"));
    CommonDialog c = composant(dossier.path());
    // The pipe-separated Filter becomes Qt name filters, and "*.*" becomes "*". That is why
    // LISEZMOI, which has no dot, can be chosen under "Tous fichiers".
    QCOMPARE(c.filtresqt(), (QStringList{"Textes (*.txt)", "Tous fichiers (*)"}));
    QStringList proposes, ensuite;
    surmodal([&](QWidget* m) {
        auto* d = qobject_cast<QFileDialog*>(m);
        proposes << d->selectedNameFilter();
        auto* liste = m->findChild<QComboBox*>("fileTypeCombo");
        QCOMPARE(liste->count(), 2);
        // "Tous fichiers" takes a name without a dot, as on the desktop it comes from.
        liste->setCurrentIndex(1);
        taper(m, "LISEZMOI");
    });
    QVERIFY(!ShowOpen(nullptr, c));
    QCOMPARE(proposes, QStringList{"Textes (*.txt)"});
    QCOMPARE(c.FileTitle, "LISEZMOI");
}

void TestDialogues::plusieurs()
{
    QTemporaryDir dossier;
    const QString a = creer(dossier.filePath("a.txt"));
    const QString b = creer(dossier.filePath("b.txt"));
    CommonDialog c = composant(dossier.path());
    // Several quoted names select several files in the order typed. FileName and FileTitle then
    // take the first one, b.txt.
    surmodal([&](QWidget* m) { taper(m, "\"b.txt\" \"a.txt\""); });
    QVERIFY(!ShowOpen(nullptr, c));
    QCOMPARE(c.FileNames, (QStringList{b, a}));
    QCOMPARE(c.FileName, b);
    QCOMPARE(c.FileTitle, "b.txt");
}

void TestDialogues::creation_data()
{
    QTest::addColumn<QString>("reponse");
    QTest::newRow("Oui accepts the name") << "Oui";
    QTest::newRow("Non stays in the dialog") << "Non";
}

void TestDialogues::creation()
{
    QFETCH(QString, reponse);
    QTemporaryDir dossier;
    CommonDialog c = composant(dossier.path());
    QString question;
    bool toujoursouvert = false;
    surmodal([&](QWidget* m) {
        QWidget* dialogue = m;
        // The inner callback catches the confirmation box that the file dialog opens for a name
        // that does not exist.
        surmodal([&, dialogue](QWidget* q) {
            question = qobject_cast<QMessageBox*>(q)->text();
            presser(q, reponse);
            // Fifty milliseconds after the answer, the timer checks whether the file dialog is
            // still shown and rejects it so ShowOpen can return. Because the timer is parented to
            // the dialog, it never fires if the dialog has already been destroyed.
            QTimer::singleShot(50, dialogue, [&, dialogue] {
                toujoursouvert = dialogue->isVisible();
                if (toujoursouvert)
                    qobject_cast<QDialog*>(dialogue)->reject();
            });
        });
        taper(m, "nouveau.txt");
    });
    const ErreurDialogue e = ShowOpen(nullptr, c);
    QCOMPARE(question,
             QStringLiteral("nouveau.txt\nCe fichier n'existe pas.\nVoulez-vous le cr\u00e9er ?"));
    QVERIFY(!QFile::exists(dossier.filePath("nouveau.txt"))); // never created by the dialog
    if (reponse == "Oui") {
        QVERIFY(!e);
        QVERIFY(!toujoursouvert);
        QCOMPARE(c.FileName, dossier.filePath("nouveau.txt"));
        QCOMPARE(c.FileTitle, "nouveau.txt");
    } else {
        QVERIFY(toujoursouvert);
        // After "Non", only the timer's rejection closes the dialog, which yields cdlCancel and
        // leaves FileName as the initial pattern.
        QCOMPARE(e.numero, CommonDialog::cdlCancel);
        QCOMPARE(c.FileName, "*.txt");
    }
}

void TestDialogues::annulation()
{
    QTemporaryDir dossier;
    // Both settings are run in the same folder: with the flag set, cancelling gives cdlCancel and
    // its description; with it cleared, it gives 0. Either way, FileName keeps "*.txt" and
    // FileNames stays empty.
    for (bool erreur : {true, false}) {
        CommonDialog c = composant(dossier.path());
        c.CancelError = erreur;
        surmodal([](QWidget* m) { presser(m, "Annuler"); });
        const ErreurDialogue e = ShowOpen(nullptr, c);
        QCOMPARE(e.numero, erreur ? CommonDialog::cdlCancel : 0);
        if (erreur)
            QCOMPARE(e.description,
                     QStringLiteral("Choix du fichier annul\u00e9 : aucun fichier n'est choisi."));
        QCOMPARE(c.FileName, "*.txt");
        QVERIFY(c.FileNames.isEmpty());
    }
}

void TestDialogues::form1aveclesvraisdialogues()
{
    QTemporaryDir dossier;
    const QString f = creer(dossier.filePath("devoir.txt"));
    Module1 module(dossier.path());
    QtDialogs dialogues;
    Services services(dialogues, module);
    Form1 fenetre(services.form1(), module, [] {});
    // InitDir is pointed at the temporary folder so the dialog opened by cmdDlg1 lists devoir.txt.
    fenetre.CMDialog.InitDir = dossier.path();
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

    // Oui to the question, then the file typed in the dialog.
    QString question;
    // The file dialog's callback is registered before "Oui" is pressed, because pressing it is
    // what opens the dialog.
    surmodal([&](QWidget* q) {
        question = qobject_cast<QMessageBox*>(q)->text();
        surmodal([&](QWidget* d) { taper(d, "devoir.txt"); });
        presser(q, "Oui");
    });
    fenetre.cmdDlg1->click();
    QCOMPARE(question,
             QStringLiteral("Avez-vous allum\u00e9 tous les ordinateurs concern\u00e9s ?\n"
                            "Faites-le maintenant !."));
    QCOMPARE(fenetre.Label->text(), "Fichier :          devoir.txt");
    QCOMPARE(fenetre.CMDialog.FileName, f);

    // Annuler: the cancellation is said in an untitled box; the file stays chosen.
    QString annonce, titre;
    // Three levels are chained: the question, then the file dialog cancelled there, then the box
    // announcing the cancellation.
    surmodal([&](QWidget* q) {
        surmodal([&](QWidget* d) {
            surmodal([&](QWidget* m) {
                annonce = qobject_cast<QMessageBox*>(m)->text();
                titre = m->windowTitle();
                presser(m, "OK");
            });
            presser(d, "Annuler");
        });
        presser(q, "Oui");
    });
    fenetre.cmdDlg1->click();
    // In French typography: no-break spaces before the colon and inside the quotes.
    QCOMPARE(annonce, QStringLiteral("Choix du fichier annul\u00e9\u00a0: \u00ab\u00a0devoir.txt"
                                     "\u00a0\u00bb reste choisi."));
    QCOMPARE(titre, "Vitrane");
    QCOMPARE(fenetre.Label->text(), "Fichier :          devoir.txt");
    QCOMPARE(fenetre.CMDialog.FileName, f);

    // Non: nothing else happens.
    surmodal([&](QWidget* q) { presser(q, "Non"); });
    fenetre.cmdDlg1->click();
    // Answering "Non" stores "7", the same value MessageBox returns for Non with style 36 in
    // boutons.
    QCOMPARE(fenetre.reponse, "7");
}

void TestDialogues::identification_data()
{
    QTest::addColumn<bool>("refus"); // the account given before was refused
    QTest::addColumn<QString>("debut");
    const QString demande = QStringLiteral(
        "Le partage \u00ab\u00a0prive\u00a0\u00bb de la station \u00ab\u00a0poste1\u00a0\u00bb "
        "demande un nom d'utilisateur et un mot de passe.");
    QTest::newRow("first asked") << false << demande;
    // The server cannot tell a mistyped name from a mistyped password: neither can we.
    QTest::newRow("asked again after a refusal")
        << true
        << QStringLiteral("Nom ou mot de passe refus\u00e9\u00a0: le serveur ne dit pas lequel "
                          "des deux est faux.\n") +
               demande;
}

void TestDialogues::identification()
{
    QFETCH(bool, refus);
    QFETCH(QString, debut);
    // With refus set, the explanation must begin with the refusal sentence followed by the usual
    // request, as the second data row expects.
    FenetreIdentification f(nullptr, "poste1", "prive", refus);
    const QString texte = f.findChild<QLabel*>("explication")->text();
    QVERIFY2(texte.startsWith(debut), qPrintable(texte));
}

VITRANE_GUI_TEST_MAIN(TestDialogues)
#include "tst_dialogues.moc"
