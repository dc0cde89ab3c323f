/*
 * Drives the main window as a user would: menus, buttons, waiting for a copy's end, and
 * drag-and-drop events. BancForm1's members are built in their declared order, so the temporary
 * folder exists before the parameter folder is picked inside it, and the window comes last.
 */
#include "banc.h"

#include "paths_window/chemins.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// An empty `param` gives "param" inside the temporary folder, created at once so the module finds
// it.
QString dossierparam(const QTemporaryDir& dossier, const QString& param)
{
    if (!param.isEmpty())
        return param;
    const QString p = dossier.filePath(QStringLiteral("param"));
    QDir().mkpath(p);
    return p;
}
} // namespace

BancForm1::BancForm1(const QString& p)
    : param(dossierparam(dossier, p)), module(param), services(dialogues, module),
      f(services.form1(), module, [this] { ++fins; })
{
}

void BancForm1::choisir(const QStringList& fichiers)
{
    dialogues.choix = {fichiers};
    f.cmdDlg_Click(1);
    // The messages raised while opening are dropped, so the test sees only those that follow.
    dialogues.messages.clear();
}

void BancForm1::taper(const QStringList& lignes)
{
    f.mnchem_Click();
    chemins* c = f.fenetrechemins();
    // All ten lines are written; lines past the end of `lignes` become empty.
    for (int i = 0; i < 10; ++i)
        c->Text1[i]->setText(lignes.value(i));
    c->Command1->click();
}

bool copier(Form1& f, const std::function<void()>& clic)
{
    // Spied before the click, so an end signalled during the click itself is not missed.
    QSignalSpy fin(&f, &Form1::copieterminee);
    if (clic)
        clic();
    else
        f.Command1_Click();
    if (!f.copieencours())
        return true; // refused before any copy
    // Ended, or refused once its sources were looked at.
    return QTest::qWaitFor([&] { return !fin.isEmpty() || !f.copieencours(); }, 300000);
}

void aucunefenetre()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + " left open"));
}

Qt::DropAction lacher(QWidget* f, const QList<QUrl>& urls, Qt::DropActions actions,
                      Qt::KeyboardModifiers touches)
{
    QMimeData donnees;
    donnees.setUrls(urls);
    const QPointF ici(f->width() / 2.0, f->height() / 2.0);
    QDragEnterEvent entree(ici.toPoint(), actions, &donnees, Qt::LeftButton, touches);
    QApplication::sendEvent(f, &entree);
    if (entree.isAccepted()) {
        QDragMoveEvent survol(ici.toPoint(), actions, &donnees, Qt::LeftButton, touches);
        QApplication::sendEvent(f, &survol);
        // While the files hover, the window never asks for anything but a copy either.
        [&] {
            QCOMPARE(entree.dropAction(), Qt::CopyAction);
            if (survol.isAccepted())
                QCOMPARE(survol.dropAction(), Qt::CopyAction);
        }();
    }
    QDropEvent lache(ici, actions, &donnees, Qt::LeftButton, touches);
    QApplication::sendEvent(f, &lache);
    return lache.isAccepted() ? lache.dropAction() : Qt::IgnoreAction;
}
