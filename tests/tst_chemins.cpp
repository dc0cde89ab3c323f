#include "copy/transport.h"
#include "main_window/form1.h"
#include "messages/textes.h"
#include "network/reseau.h"
#include "paths/codepage.h"
#include "paths/module1.h"
#include "paths/parametres.h"
#include "paths_window/chemins.h"
#include "paths_window/verificateur.h"
#include "platform/ecran.h"
#include "support/banc.h"
#include "support/fichiers.h"
#include "support/montages.h"
#include "support/principal.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QToolTip>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/stat.h>
#include <utime.h>

// The name server as it answers for one station: the program's look-ups of the name
// "poste-lent" wait until the test opens the gate, every other name is resolved as usual.
namespace nomlent {
std::mutex verrou;
std::condition_variable change;
bool ouvert = false;
int attentes = 0;     // look-ups waiting at the gate
bool expiree = false; // one gave up waiting: nothing opened the gate in time
} // namespace nomlent

extern "C" int getaddrinfo(const char* nom, const char* service, const addrinfo* indices,
                           addrinfo** resultat) noexcept
{
    if (nom && std::strcmp(nom, "poste-lent") == 0) {
        std::unique_lock g(nomlent::verrou);
        ++nomlent::attentes;
        nomlent::change.notify_all();
        // Never for ever: a window that waits for the look-up fails the test, and does not
        // hang it.
        if (!nomlent::change.wait_for(g, std::chrono::seconds(60), [] { return nomlent::ouvert; }))
            nomlent::expiree = true;
        --nomlent::attentes;
        nomlent::change.notify_all();
        return EAI_NONAME;
    }
    using Fonction = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto vraie = reinterpret_cast<Fonction>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return vraie(nom, service, indices, resultat);
}

namespace {
// A step of a case, given the parameter file's folder.
using Etape = std::function<void(const QString& param)>;

// Checks held until the test lets each go, in any order: what a station that answers late
// does, without waiting for any time.
class VerificationsTenues : public Transport {
public:
    Erreur verifier(const Destination& d, const Conduite& conduite) override
    {
        std::unique_lock g(verrou_);
        const int moi = static_cast<int>(chemins_.size());
        chemins_ << d.chemin;
        relache_.wait(g, [&] { return relachees_.contains(moi); });
        g.unlock();
        return Transport::verifier(d, conduite);
    }
    int tenues() const
    {
        std::lock_guard g(verrou_);
        return static_cast<int>(chemins_.size());
    }
    void relacher(int i)
    {
        std::lock_guard g(verrou_);
        relachees_ << i;
        relache_.notify_all();
    }

private:
    mutable std::mutex verrou_;
    std::condition_variable relache_;
    QStringList chemins_;
    QSet<int> relachees_;
};

// The network's road, with the real name look-up; a check answered at once, as by a
// station that does not answer, so that the batch of checks ends while the name is sought.
class VerificationsSansReponse : public TransportReseau {
public:
    Erreur verifier(const Destination&, const Conduite&) override
    {
        return Erreur::de(Cause::StationInjoignable);
    }
};
} // namespace
Q_DECLARE_METATYPE(Etape)
using Ligne = std::function<QString(const QString&)>;
Q_DECLARE_METATYPE(Ligne)

class TestChemins : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void disposition_data();
    void disposition();
    void fenetre();
    void premierafficheagesansfichier();
    void retourpuisretour();
    void retourenregistretoujours();
    void aidenerechargepas();
    void longueurs_data();
    void longueurs();
    void longuelignelue();
    void bullesousretour();
    void caracteresrefuses_data();
    void caracteresrefuses();
    void altlettres_data();
    void altlettres();
    void fermeturenefaitrien();
    void lectureimpossible_data();
    void lectureimpossible();
    void enregistrementimpossible_data();
    void enregistrementimpossible();
    void retoursansenregistrer();
    void sallesansfichierenlectureseule();
    void modifieailleurs_data();
    void modifieailleurs();
    void marques_data();
    void marques();
    void marquesuitlafrappe();
    void invisiblesmontres();
    void verdictperime_data();
    void verdictperime();
    void nomlentnefigepas();

private:
    chemins* ouvrir();
    // Types a station's folder in the first line, then "Retour" and "Oui" to a failed
    // save: back to the main window with the line unsaved. Gives the folder.
    QString revenirsansenregistrer(chemins* c);

    std::unique_ptr<BancForm1> banc;
    QString param; // folder of the parameter file
    FauxDialogues* dialogues = nullptr;
    Module1* module = nullptr;
    Form1* f = nullptr;
};

void TestChemins::init()
{
    banc = std::make_unique<BancForm1>();
    param = banc->param;
    dialogues = &banc->dialogues;
    module = &banc->module;
    f = &banc->f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f));
}

void TestChemins::cleanup()
{
    // Unmounted first: a folder that is still a mount point cannot be removed with the
    // bench's temporary folder.
    montages::demonter(param);
    banc.reset();
    aucunefenetre();
}

chemins* TestChemins::ouvrir()
{
    f->mnchem->trigger();
    return f->fenetrechemins();
}

QString TestChemins::revenirsansenregistrer(chemins* c)
{
    dialogues->messages.clear();
    const QString poste = banc->dossier.filePath("poste1/");
    QDir().mkpath(poste);
    c->Text1[0]->setText(poste);
    dialogues->reponses = {vbYes};
    c->Command1->click();
    return poste;
}

void TestChemins::disposition_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QRect>("twips");
    const int tops[10] = {180, 565, 950, 1335, 1720, 2105, 2490, 2875, 3260, 3630};
    for (int i = 0; i < 10; ++i)
        QTest::newRow(qPrintable(QString("Text1(%1)").arg(i)))
            << QString("Text1_%1").arg(i) << QRect(255, tops[i], 6120, 345);
    QTest::newRow("Retour") << "Command1" << QRect(2850, 4095, 1230, 510);
}

void TestChemins::disposition()
{
    QFETCH(QString, nom);
    QFETCH(QRect, twips);
    chemins* c = ouvrir();
    QWidget* w = c->findChild<QWidget*>(nom);
    QVERIFY(w);
    QCOMPARE(w->geometry(), QRect(ecran::px(twips.x()), ecran::px(twips.y()),
                                  ecran::px(twips.width()), ecran::px(twips.height())));
    QCOMPARE(w->font().family(), "Arial");
    QCOMPARE(w->font().pointSizeF(), 9.75);
    QVERIFY(w->font().bold());
    if (auto* t = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(t->text(), QString());
    } else {
        QCOMPARE(qobject_cast<QPushButton*>(w)->text(), "Retour");
        const QImage image = w->grab().toImage();
        QCOMPARE(QColor(image.pixel(6, 6)), QColor(255, 255, 0));
    }
    c->Command1->click();
}

void TestChemins::fenetre()
{
    chemins* c = ouvrir();
    QVERIFY(c->windowFlags() & Qt::FramelessWindowHint); // no title bar, no close box
    QVERIFY(c->windowFlags() & Qt::Tool);
    QCOMPARE(c->minimumSize(), c->maximumSize());
    QCOMPARE(c->findChild<QWidget*>("client")->size(), QSize(440, 313)); // 6600 x 4695 twips
    QCOMPARE(c->menu->actions().size(), 1);
    QCOMPARE(c->mnEx->text(), "Aide");
    // Centred on the screen, 250 twips lower, when it was created.
    const QRect ecranpx = c->screen()->geometry();
    QCOMPARE(c->frameGeometry().x(), qRound(ecranpx.width() / 2.0 - c->width() / 2.0));
    QCOMPARE(c->frameGeometry().y(),
             qRound(ecranpx.height() / 2.0 - c->height() / 2.0 + 250.0 / 15));

    QVERIFY(QTest::qWaitForWindowActive(c));
    QList<QWidget*> ordre(c->Text1.begin(), c->Text1.end());
    ordre << c->Command1 << c->Text1[0];
    for (qsizetype i = 0; i + 1 < ordre.size(); ++i) {
        QCOMPARE(QApplication::focusWidget(), ordre[i]);
        QTest::keyClick(ordre[i], Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), ordre.last());
    c->Command1->click();
}

void TestChemins::premierafficheagesansfichier()
{
    chemins* c = ouvrir();
    QVERIFY(QTest::qWaitForWindowActive(c));
    for (QLineEdit* t : c->Text1)
        QCOMPARE(t->text(), QString());
    QCOMPARE(QApplication::focusWidget(), c->Text1[0]);
    QVERIFY(QFile::exists(module->chemin()));
    QCOMPARE(QFileInfo(module->chemin()).size(), 0);
    QVERIFY(dialogues->messages.isEmpty());

    c->Command1->click();
    QCOMPARE(lire(module->chemin()), QByteArray(500, ' '));
    QVERIFY(!c->isVisible());
    QVERIFY(f->isVisible());
}

void TestChemins::retourpuisretour()
{
    chemins* c = ouvrir();
    QTest::keyClicks(c->Text1[0], "/mnt/poste1/garvel/");
    c->Text1[4]->insert(QStringLiteral("/mnt/\u00e9l\u00e8ves/")); // typed through the input method
    c->Command1->click();
    QCOMPARE(lire(module->chemin()),
             record({"/mnt/poste1/garvel/", "", "", "", "/mnt/\xe9l\xe8ves/"}));

    // Shown again, the lines come from the file, not from what the boxes held.
    QFile fichier(module->chemin());
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write(record({"/mnt/autre/"}));
    fichier.close();
    c->Text1[7]->setText("hidden edit");
    ouvrir();
    QCOMPARE(c->Text1[0]->text(), "/mnt/autre/");
    QCOMPARE(c->Text1[4]->text(), QString());
    QCOMPARE(c->Text1[7]->text(), QString());
    c->Command1->click();
}

void TestChemins::retourenregistretoujours()
{
    chemins* c = ouvrir();
    c->Command1->click();
    const QByteArray nom = QFile::encodeName(module->chemin());
    utimbuf vieux{946684800, 946684800}; // 1 January 2000
    QCOMPARE(::utime(nom.constData(), &vieux), 0);
    ouvrir();
    c->Command1->click(); // nothing changed
    QVERIFY(QFileInfo(module->chemin()).lastModified().date().year() > 2000);
}

void TestChemins::aidenerechargepas()
{
    chemins* c = ouvrir();
    QVERIFY(QTest::qWaitForWindowActive(c));
    QTest::keyClicks(c->Text1[2], "/mnt/tape/");
    QTest::mouseClick(c->menu, Qt::LeftButton, {}, c->menu->actionGeometry(c->mnEx).center());
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, textes::remarquechemins());
    QCOMPARE(dialogues->messages[0].style, 0);
    QCOMPARE(dialogues->messages[0].titre, QStringLiteral(" Remarque "));
    // The window activates again when the message closes or the user comes back to it.
    QEvent active(QEvent::WindowActivate);
    QApplication::sendEvent(c, &active);
    QCOMPARE(c->Text1[2]->text(), "/mnt/tape/");
    QCOMPARE(QFileInfo(module->chemin()).size(), 0); // not saved either
    c->Command1->click();
}

void TestChemins::longueurs_data()
{
    QTest::addColumn<int>("ligne");
    QTest::addColumn<int>("limite");
    QTest::newRow("first line, 50") << 0 << 50;
    QTest::newRow("ninth line, 50") << 8 << 50;
    QTest::newRow("last line, 40") << 9 << 40;
}

void TestChemins::longueurs()
{
    QFETCH(int, ligne);
    QFETCH(int, limite);
    chemins* c = ouvrir();
    ZoneChemin* t = c->Text1[ligne];
    const QString longue = QString("/mnt/") + QString(70, 'a');
    QTest::keyClicks(t, longue);
    QCOMPARE(t->text(), longue.left(limite));
    QCOMPARE(t->refus(), QString("Cette ligne garde %1 caract\u00e8res au plus.").arg(limite));
    // Pasting is cut the same way.
    t->clear();
    QApplication::clipboard()->setText(longue.left(limite - 3));
    t->paste();
    t->paste();
    QCOMPARE(t->text(), longue.left(limite - 3));
    // What the box holds is what a save keeps and a load shows.
    c->Command1->click();
    ouvrir();
    QCOMPARE(t->text(), longue.left(limite - 3));
    c->Command1->click();
}

void TestChemins::bullesousretour()
{
    // The last line's bubble is up ("40 caractères au plus"): one click on "Retour"
    // returns. A bubble is a window above all others: a click lands on it where it covers.
    chemins* c = ouvrir();
    QVERIFY(QTest::qWaitForWindowActive(c));
    QTest::keyClicks(c->Text1[9], "/mnt/" + QString(40, 'a'));
    QCOMPARE(c->Text1[9]->refus(), QStringLiteral("Cette ligne garde 40 caract\u00e8res au plus."));
    QWidget* bulle = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::ToolTip && w->isVisible())
            bulle = w;
    QVERIFY(bulle);
    const QPoint centre = c->Command1->mapToGlobal(c->Command1->rect().center());
    QWidget* sous =
        bulle->frameGeometry().contains(centre) ? bulle : c->childAt(c->mapFromGlobal(centre));
    QVERIFY(sous);
    QTest::mouseClick(sous, Qt::LeftButton, {}, sous->mapFromGlobal(centre));
    QTRY_VERIFY(!c->isVisible());
    QVERIFY(f->isVisible());
}

void TestChemins::longuelignelue()
{
    // The last line's limit is for typing: 50 characters read from the file stay whole,
    // through a save and the next load, and may be shortened but not lengthened.
    const QByteArray cinquante = "/mnt/un-dossier-de-poste-au-nom-long/garvel/classe/";
    QCOMPARE(cinquante.size(), 51);
    ecrire(module->chemin(),
           record({"/mnt/p1/", "", "", "", "", "", "", "", "", cinquante.left(50)}));
    chemins* c = ouvrir();
    ZoneChemin* t = c->Text1[9];
    QCOMPARE(t->text(), QString(cinquante.left(50)));
    t->end(false);
    QTest::keyClicks(t, "x");
    QCOMPARE(t->text(), QString(cinquante.left(50)));
    c->Command1->click();
    QCOMPARE(lire(module->chemin()).mid(450), cinquante.left(50));
    ouvrir();
    QTest::keyClick(t, Qt::Key_Backspace);
    QCOMPARE(t->text(), QString(cinquante.left(49)));
    c->Command1->click();
    QCOMPARE(lire(module->chemin()).mid(450), cinquante.left(49) + " ");
}

void TestChemins::caracteresrefuses_data()
{
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<bool>("collee"); // pasted rather than typed
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<QString>("raison");
    const QString hors = QStringLiteral(
        "\u00ab \u0141 \u00bb ne peut pas \u00eatre gard\u00e9 dans le fichier des chemins "
        "Vitrane.vtq : ce caract\u00e8re est refus\u00e9.");
    const QString controle = QStringLiteral(
        "Un caract\u00e8re invisible (caract\u00e8re de contr\u00f4le, espace ins\u00e9cable, "
        "c\u00e9sure) ne peut pas \u00eatre tap\u00e9 dans un chemin : il est refus\u00e9.");
    QTest::newRow("typed, a letter the stations' code page lacks")
        << QStringLiteral("/mnt/\u0141\u00f3d\u017a/") << false << QStringLiteral("/mnt/\u00f3d/")
        << QStringLiteral("\u00ab \u017a \u00bb ne peut pas \u00eatre gard\u00e9 dans le fichier "
                          "des chemins Vitrane.vtq : ce caract\u00e8re est refus\u00e9.");
    QTest::newRow("pasted, a letter the stations' code page lacks")
        << QStringLiteral("/mnt/\u0141\u00f3d\u017a/") << true << QString() << hors;
    QTest::newRow("pasted, a tab") << QStringLiteral("/mnt/a\tb/") << true << QString() << controle;
    QTest::newRow("pasted, a no-break space, which looks like a space")
        << QStringLiteral("/mnt/poste\u00a01/") << true << QString() << controle;
    QTest::newRow("pasted, a soft hyphen, which shows as nothing")
        << QStringLiteral("/mnt/pos\u00adte1/") << true << QString() << controle;
    QTest::newRow("pasted, French letters and the euro sign are kept")
        << QStringLiteral("/mnt/\u00e9l\u00e8ves-\u20ac/") << true
        << QStringLiteral("/mnt/\u00e9l\u00e8ves-\u20ac/") << QString();
}

void TestChemins::caracteresrefuses()
{
    QFETCH(QString, saisie);
    QFETCH(bool, collee);
    QFETCH(QString, ligne);
    QFETCH(QString, raison);
    chemins* c = ouvrir();
    QVERIFY(QTest::qWaitForWindowActive(c));
    ZoneChemin* t = c->Text1[0];
    QStringList dites;
    connect(t, &ZoneChemin::refusee, t, [&](const QString& r) { dites << r; });
    if (collee) {
        QApplication::clipboard()->setText(saisie);
        t->paste();
    } else {
        // Each character as a keyboard sends it, whatever its code.
        for (QChar ch : saisie)
            QTest::sendKeyEvent(QTest::Click, t, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QCOMPARE(t->text(), ligne);
    // The user is told why, beside the line.
    QCOMPARE(dites.isEmpty() ? QString() : dites.last(), textes::francais(raison));
    if (!raison.isEmpty())
        QTRY_COMPARE(QToolTip::text(), textes::francais(raison));
    // What is saved is what the line shows: nothing turns into another character.
    c->Command1->click();
    QCOMPARE(lire(module->chemin()).left(50), champ(codepage::versansi(ligne)));
}

void TestChemins::altlettres_data()
{
    QTest::addColumn<int>("touche");
    QTest::newRow("Alt+A") << int(Qt::Key_A);
    QTest::newRow("Alt+R") << int(Qt::Key_R);
    QTest::newRow("Alt+P") << int(Qt::Key_P);
}

void TestChemins::altlettres()
{
    // No shortcut of this window takes these: they must not type into the line either.
    QFETCH(int, touche);
    chemins* c = ouvrir();
    QVERIFY(QTest::qWaitForWindowActive(c));
    QTest::keyClicks(c->Text1[0], "/mnt/p1/");
    QTest::keyClick(c->Text1[0], Qt::Key(touche), Qt::AltModifier);
    QCOMPARE(c->Text1[0]->text(), "/mnt/p1/");
    QVERIFY(c->isVisible());
    c->Command1->click();
}

void TestChemins::fermeturenefaitrien()
{
    chemins* c = ouvrir();
    QTest::keyClicks(c->Text1[0], "/mnt/x/");
    QVERIFY(!c->close());
    QVERIFY(c->isVisible());
    QVERIFY(!f->isVisible());
    QCOMPARE(c->Text1[0]->text(), "/mnt/x/");
    c->Command1->click();
}

void TestChemins::lectureimpossible_data()
{
    QTest::addColumn<Etape>("casser");
    QTest::addColumn<Etape>("reparer");
    QTest::addColumn<QString>("erreur");
    QTest::newRow("Vitrane.vtq is a folder")
        << Etape([](const QString& p) { QVERIFY(QDir().mkdir(p + "/Vitrane.vtq")); })
        << Etape([](const QString& p) { QVERIFY(QDir().rmdir(p + "/Vitrane.vtq")); })
        << "— code d'erreur 75.";
    QTest::newRow("Vitrane.vtq is a pipe, which must not hold the program")
        << Etape([](const QString& p) {
               QCOMPARE(::mkfifo(QFile::encodeName(p + "/Vitrane.vtq").constData(), 0600), 0);
           })
        << Etape([](const QString& p) { QVERIFY(QFile::remove(p + "/Vitrane.vtq")); })
        << "Raison\u00a0: Ce n'est pas un fichier ordinaire (c'est un tube) — code d'erreur 54.";
}

void TestChemins::lectureimpossible()
{
    QFETCH(Etape, casser);
    QFETCH(Etape, reparer);
    QFETCH(QString, erreur);
    chemins* c = ouvrir();
    QTest::keyClicks(c->Text1[1], "/mnt/p2/");
    c->Command1->click();
    QVERIFY(QFile::remove(module->chemin()));
    casser(param);

    // The message comes over the paths window alone: the main window has gone.
    bool principale = true;
    dialogues->pendantmessage = [&](const FauxDialogues::Message&) { principale = f->isVisible(); };
    ouvrir();
    dialogues->pendantmessage = {};
    QVERIFY(!principale);
    QVERIFY(c->isVisible());
    QCOMPARE(dialogues->messages.size(), 1);
    const FauxDialogues::Message& m = dialogues->messages[0];
    QVERIFY(m.texte.contains(QStringLiteral("\u00ab\u00a0Vitrane.vtq\u00a0\u00bb")));
    QVERIFY2(m.texte.contains(erreur), qPrintable(m.texte));
    QVERIFY(m.texte.startsWith("Impossible de lire"));
    QCOMPARE(m.style, 0);
    QVERIFY(!m.titre.has_value());
    QCOMPARE(c->Text1[1]->text(), "/mnt/p2/"); // what it held
    reparer(param);
    c->Command1->click();
    QVERIFY(!c->isVisible());
}

void TestChemins::enregistrementimpossible_data()
{
    QTest::addColumn<bool>("montage"); // the folder is a small filesystem of its own (root)
    QTest::addColumn<Etape>("casser"); // once the window is shown
    QTest::addColumn<Etape>("reparer");
    QTest::addColumn<int>("numero");
    QTest::newRow("Vitrane.vtq is a folder") << false << Etape([](const QString& p) {
        QVERIFY(QFile::remove(p + "/Vitrane.vtq"));
        QVERIFY(QDir().mkdir(p + "/Vitrane.vtq"));
    }) << Etape([](const QString& p) { QVERIFY(QDir().rmdir(p + "/Vitrane.vtq")); })
                                             << 75;
    QTest::newRow("read-only filesystem")
        << true << Etape([](const QString& p) { QVERIFY(montages::lectureseule(p, true)); })
        << Etape([](const QString& p) { QVERIFY(montages::lectureseule(p, false)); }) << 70;
    QTest::newRow("full filesystem") << true << Etape([](const QString& p) {
        QVERIFY(QFile::remove(p + "/Vitrane.vtq")); // the load had created it
        remplir(p + "/remplissage");
    }) << Etape([](const QString& p) { QVERIFY(QFile::remove(p + "/remplissage")); })
                                     << 61;
}

void TestChemins::enregistrementimpossible()
{
    QFETCH(bool, montage);
    QFETCH(Etape, casser);
    QFETCH(Etape, reparer);
    QFETCH(int, numero);
    if (montage) {
        if (!montages::disponibles())
            QSKIP("mounting a filesystem needs root");
        QVERIFY(montages::tmpfs(param, 64 * 1024));
    }
    chemins* c = ouvrir();
    casser(param);

    Lignes tapees;
    for (int i = 0; i < 10; ++i) {
        tapees[i] = QString("/mnt/poste%1/garvel/").arg(i + 1);
        QTest::keyClicks(c->Text1[i], tapees[i]);
    }
    dialogues->reponses = {vbNo}; // stay and mend
    c->Command1->click();

    // Said, and nothing lost: the window stays with what was typed.
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].style, vbYesNo + vbExclamation + vbDefaultButton2);
    QVERIFY(dialogues->messages[0].texte.contains(QString("— code d'erreur %1.").arg(numero)));
    QVERIFY(dialogues->messages[0].texte.contains(module->chemin()));
    QVERIFY(dialogues->messages[0].texte.startsWith("Impossible d'enregistrer"));
    QVERIFY(c->isVisible());
    QVERIFY(!f->isVisible());
    QCOMPARE(c->lignes(), tapees);

    // Once the cause is gone, "Retour" saves and leaves.
    reparer(param);
    c->Command1->click();
    QCOMPARE(dialogues->messages.size(), 1);
    QVERIFY(!c->isVisible());
    Lignes relues;
    QVERIFY(!Module1(param).lirechemins(1, relues));
    QCOMPARE(relues, tapees);
}

void TestChemins::modifieailleurs_data()
{
    QTest::addColumn<int>("reponse");
    QTest::addColumn<QByteArray>("fichier"); // the file after "Retour"
    QTest::addColumn<bool>("fenetre");       // the paths window still shown
    QTest::addColumn<QString>("ligne");      // what its first line shows
    QTest::newRow("Oui: the lines shown replace the other program's")
        << int(vbYes) << record({"/tape/"}) << false << "/tape/";
    QTest::newRow("Non: the file stays and its lines are shown")
        << int(vbNo) << record({"/autre/"}) << true << "/autre/";
}

void TestChemins::modifieailleurs()
{
    // Another program changes Vitrane.vtq while the window is open: "Retour" asks first.
    QFETCH(int, reponse);
    QFETCH(QByteArray, fichier);
    QFETCH(bool, fenetre);
    QFETCH(QString, ligne);
    ecrire(module->chemin(), record({"/a/"}));
    chemins* c = ouvrir();
    QCOMPARE(c->Text1[0]->text(), "/a/");
    ecrire(module->chemin(), record({"/autre/"}));
    c->Text1[0]->setText("/tape/");
    dialogues->messages.clear();
    dialogues->reponses = {reponse};
    c->Command1->click();
    QCOMPARE(dialogues->messages.size(), 1);
    QVERIFY(dialogues->messages[0].texte.contains(
        QStringLiteral("a \u00e9t\u00e9 modifi\u00e9 par un autre programme")));
    QCOMPARE(dialogues->messages[0].style, vbYesNo + vbExclamation + vbDefaultButton2);
    QCOMPARE(lire(module->chemin()), fichier);
    QCOMPARE(c->isVisible(), fenetre);
    QCOMPARE(c->Text1[0]->text(), ligne);

    // Unchanged since, the next "Retour" saves without a question.
    dialogues->messages.clear();
    if (fenetre)
        c->Command1->click();
    else
        ouvrir()->Command1->click();
    QCOMPARE(dialogues->messages.size(), 0);
}

void TestChemins::sallesansfichierenlectureseule()
{
    // A room folder on a read-only medium with no Vitrane.vtq: the lines typed and kept
    // by "Revenir quand même" serve the copies, as where the file exists.
    if (!montages::disponibles())
        QSKIP("mounting a filesystem needs root");
    QVERIFY(montages::tmpfs(param, 64 * 1024));
    QVERIFY(montages::lectureseule(param, true));
    chemins* c = ouvrir();
    // Said as it is: the file is not there and cannot be made there, not that it could not
    // be read; and what can be done about it.
    QCOMPARE(dialogues->messages.size(), 1);
    const QString dit = dialogues->messages[0].texte;
    QVERIFY2(
        dit.startsWith(QStringLiteral("Le fichier des chemins \u00ab\u00a0Vitrane.vtq\u00a0\u00bb "
                                      "n'existe pas dans le dossier \u00ab\u00a0%1\u00a0\u00bb, et "
                                      "il ne peut pas y \u00eatre cr\u00e9\u00e9.\r\n")
                           .arg(param)),
        qPrintable(dit));
    QVERIFY2(
        dit.contains(QStringLiteral("Permission refus\u00e9e (support en lecture seule) — code "
                                    "d'erreur 70.")),
        qPrintable(dit));
    QVERIFY2(dit.contains(QStringLiteral("revenir quand m\u00eame")), qPrintable(dit));
    const QString poste = revenirsansenregistrer(c);
    QVERIFY(f->isVisible());
    dialogues->messages.clear();

    const QString source = banc->dossier.filePath("lecon.txt");
    ecrire(source, "Le\xe7on");
    banc->choisir({source});
    QVERIFY(copier(*f));
    QCOMPARE(lire(poste + "lecon.txt"), QByteArray("Le\xe7on"));
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, QStringLiteral("Et voil\u00e0, c'est copi\u00e9 !"));
    QVERIFY(!QFile::exists(module->chemin()));
}

void TestChemins::retoursansenregistrer()
{
    // A save that fails need not keep the user in the window: "Oui" goes back, and the
    // typed lines serve the copies of this run; shown again, the window keeps them.
    chemins* c = ouvrir();
    c->Command1->click();
    QVERIFY(QFile::remove(module->chemin()));
    QVERIFY(QDir().mkdir(module->chemin()));
    ouvrir();
    const QString poste = revenirsansenregistrer(c);
    QCOMPARE(dialogues->messages.size(), 1);
    QVERIFY(
        dialogues->messages[0].texte.contains(QStringLiteral("ils ne sont pas enregistr\u00e9s")));
    QVERIFY(!c->isVisible());
    QVERIFY(f->isVisible());
    QVERIFY(f->parametres().nonenregistres());

    const QString source = banc->dossier.filePath("lecon.txt");
    ecrire(source, "Le\xe7on");
    banc->choisir({source});
    QVERIFY(copier(*f));
    QCOMPARE(lire(poste + "lecon.txt"), QByteArray("Le\xe7on"));

    ouvrir();
    QCOMPARE(c->Text1[0]->text(), poste); // not read again from the file
    QVERIFY(QDir().rmdir(module->chemin()));
    dialogues->messages.clear();
    c->Command1->click();
    QVERIFY(dialogues->messages.isEmpty());
    QVERIFY(!c->isVisible());
    QCOMPARE(lire(module->chemin()).left(50), champ(poste.toUtf8()));
    QVERIFY(!f->parametres().nonenregistres());
}

void TestChemins::marques_data()
{
    // Makes the case inside a folder of its own; gives the line.
    QTest::addColumn<Ligne>("preparer");
    QTest::addColumn<bool>("montage"); // needs a filesystem of its own (root)
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("texte");
    QTest::newRow("a folder that takes files")
        << Ligne([](const QString& r) { return r + "/"; }) << false << int(Verdict::Pret)
        << QStringLiteral("pr\u00eat : le dossier existe et prend un nouveau fichier");
    QTest::newRow("a missing folder") << Ligne([](const QString& r) { return r + "/absent/"; })
                                      << false << int(Verdict::Refus) << "dossier introuvable";
    QTest::newRow("a read-only filesystem") << Ligne([](const QString& r) {
        [&] {
            QVERIFY(montages::tmpfs(r, 64 * 1024));
            QVERIFY(montages::lectureseule(r, true));
        }();
        return r + "/";
    }) << true << int(Verdict::Refus) << "acc\u00e8s refus\u00e9 (support en lecture seule)";
    QTest::newRow("a full filesystem") << Ligne([](const QString& r) {
        [&] { QVERIFY(montages::tmpfs(r, 64 * 1024)); }();
        remplir(r + "/remplissage");
        return r + "/";
    }) << true << int(Verdict::Refus) << "disque plein";
    QTest::newRow("a line without its final separator")
        << Ligne([](const QString& r) { return r + "/garvel"; }) << false
        << int(Verdict::Avertissement)
        << QStringLiteral("la ligne ne finit pas par \u00ab / \u00bb : le fichier sera \u00e9crit "
                          "dans \u00ab %1/ \u00bb sous le nom \u00ab garvel \u00bb suivi du nom du "
                          "fichier");
    QTest::newRow("a relative line")
        << Ligne([](const QString&) { return QString("copies/"); }) << false << int(Verdict::Refus)
        << "chemin incomplet (il doit commencer par « / » ou par « \\\\station\\ »)";
    QTest::newRow("a Windows drive line")
        << Ligne([](const QString&) { return QString("c:\\educatif\\garvel\\"); }) << false
        << int(Verdict::Refus)
        << QStringLiteral(
               "chemin non disponible sur ce syst\u00e8me (lecteur \u00ab c: \u00bb de Windows)");
}

void TestChemins::marques()
{
    QFETCH(Ligne, preparer);
    QFETCH(bool, montage);
    QFETCH(int, etat);
    QFETCH(QString, texte);
    if (montage && !montages::disponibles())
        QSKIP("mounting a filesystem needs root");
    const QString dossier = banc->dossier.filePath("poste");
    QDir().mkpath(dossier);
    const QString ligne = preparer(dossier);
    QVERIFY(!QTest::currentTestFailed());
    const QStringList avant = contenu(dossier);
    ecrire(module->chemin(), record({"", "", ligne.toUtf8()}));

    chemins* c = ouvrir();
    Marque* m = c->marques[2];
    QTRY_COMPARE(int(m->verdict().etat), etat);
    QVERIFY(m->isVisible());
    QCOMPARE(m->toolTip(), textes::francais(texte.contains("%1") ? texte.arg(dossier) : texte));
    QCOMPARE(c->Text1[2]->accessibleDescription(), m->toolTip());
    // Only filled lines carry a mark.
    QVERIFY(!c->marques[0]->isVisible());
    // A check leaves nothing behind.
    QCOMPARE(contenu(dossier), avant);
    c->Command1->click();
    if (montage)
        QVERIFY(montages::demonter(dossier));
}

void TestChemins::marquesuitlafrappe()
{
    // Typing makes the mark wait; once the text rests, the line is checked again.
    const QString dossier = banc->dossier.filePath("poste");
    QDir().mkpath(dossier);
    chemins* c = ouvrir();
    QVERIFY(QTest::qWaitForWindowActive(c));
    QTest::keyClicks(c->Text1[0], dossier + "/absent/");
    QCOMPARE(int(c->marques[0]->verdict().etat), int(Verdict::Attente));
    QVERIFY(c->marques[0]->isVisible());
    QTRY_COMPARE(int(c->marques[0]->verdict().etat), int(Verdict::Refus));
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(c->Text1[0], Qt::Key_Backspace);
    QCOMPARE(c->Text1[0]->text(), dossier + "/");
    QCOMPARE(int(c->marques[0]->verdict().etat), int(Verdict::Attente));
    QTRY_COMPARE(int(c->marques[0]->verdict().etat), int(Verdict::Pret));
    // Emptied, the line has no mark.
    c->Text1[0]->clear();
    QVERIFY(!c->marques[0]->isVisible());
    c->Command1->click();
}

void TestChemins::verdictperime_data()
{
    // A line changes while its check is held; the old check then answers: its verdict,
    // for a text no longer there, must not show.
    QTest::addColumn<QString>("nouveau"); // what the line then holds
    QTest::addColumn<bool>("marque");     // whether a mark shows meanwhile
    QTest::newRow("the line emptied") << QString() << false;
    QTest::newRow("the line replaced") << QStringLiteral("/absent/ailleurs/") << true;
}

void TestChemins::verdictperime()
{
    QFETCH(QString, nouveau);
    QFETCH(bool, marque);
    const QString bon = banc->dossier.filePath("poste") + "/";
    QDir().mkpath(bon);
    VerificationsTenues tenues;
    Parametres parametres(*module);
    chemins c(*dialogues, parametres, f, &tenues);
    c.afficher();
    c.Form_Activate();
    c.Text1[0]->setText(bon);
    QTRY_COMPARE(tenues.tenues(), 1);
    c.Text1[0]->setText(nouveau);
    if (marque)
        QTRY_COMPARE(tenues.tenues(), 2);
    tenues.relacher(0);
    // The old check has ended and its verdict was read.
    QTRY_COMPARE(c.verificateur()->encours(), marque ? 1 : 0);
    QCOMPARE(c.marques[0]->isVisible(), marque);
    QCOMPARE(int(c.marques[0]->verdict().etat), int(Verdict::Attente));
    if (marque) {
        tenues.relacher(1);
        QTRY_COMPARE(int(c.marques[0]->verdict().etat), int(Verdict::Refus));
    }
    c.Command1->click();
}

void TestChemins::nomlentnefigepas()
{
    // A station whose name the name server is slow to give: the batch of checks ends, and
    // the window goes on at once, without waiting for the name.
    VerificationsSansReponse transport;
    Parametres parametres(*module);
    chemins c(*dialogues, parametres, f, &transport);
    c.afficher();
    c.Form_Activate();
    c.Text1[0]->setText(QStringLiteral("\\\\poste-lent\\partage\\"));
    // Once the wait for names is over (5 s), the station's check answers.
    QTRY_COMPARE_WITH_TIMEOUT(int(c.marques[0]->verdict().etat), int(Verdict::Refus), 30000);
    // Its checks over and gone: the window did not wait for the look-up, still at the gate.
    QTRY_COMPARE(c.verificateur()->encours(), 0);
    {
        std::lock_guard g(nomlent::verrou);
        QVERIFY(!nomlent::expiree);
        QCOMPARE(nomlent::attentes, 1);
        nomlent::ouvert = true;
        nomlent::change.notify_all();
    }
    // The look-up given up ends in its own time, once the name server answers.
    std::unique_lock g(nomlent::verrou);
    QVERIFY(nomlent::change.wait_for(g, std::chrono::seconds(60),
                                     [] { return nomlent::attentes == 0; }));
    g.unlock();
    c.Command1->click();
}

void TestChemins::invisiblesmontres()
{
    // Characters read from the file that show as nothing are drawn by their signs; typing
    // beside them goes on; what is saved is what was read, with what was typed.
    const QString dossier = banc->dossier.filePath("poste");
    QVERIFY(QDir().mkpath(dossier + QChar(0xa0) + "1"));
    QByteArray enr = champ(QFile::encodeName(dossier) + "/p1/\x1b/");
    enr += champ(QFile::encodeName(dossier) + "\xa0" + "1/");
    enr += champ("/mnt/pos\xadte/");
    enr += QByteArray(350, ' ');
    ecrire(module->chemin(), enr);
    chemins* c = ouvrir();
    QCOMPARE(c->Text1[0]->text(), dossier + "/p1/\u25a0/");
    QCOMPARE(c->Text1[1]->text(), dossier + "\u25a1" + "1/");
    QCOMPARE(c->Text1[2]->text(), QStringLiteral("/mnt/pos\u25cate/"));
    c->Text1[0]->setFocus();
    c->Text1[0]->end(false);
    QTest::keyClicks(c->Text1[0], "x");
    QCOMPARE(c->Text1[0]->text(), dossier + "/p1/\u25a0/x");
    // A sign replaced by an invisible character, or by another sign, is refused: the
    // line keeps what it held.
    for (const QString& colle : {QStringLiteral("\x1b"), QStringLiteral("\u25a1")}) {
        c->Text1[1]->setFocus();
        c->Text1[1]->setCursorPosition(dossier.size());
        c->Text1[1]->cursorForward(true);
        QGuiApplication::clipboard()->setText(colle);
        c->Text1[1]->paste();
        QCOMPARE(c->Text1[1]->text(), dossier + "\u25a1" + "1/");
    }
    // Deleting, then typing, to the left of a sign: the character behind it stays.
    c->Text1[2]->setFocus();
    c->Text1[2]->setCursorPosition(5);
    QTest::keyClick(c->Text1[2], Qt::Key_Backspace);
    QCOMPARE(c->Text1[2]->text(), QStringLiteral("/mntpos\u25cate/"));
    QTest::keyClicks(c->Text1[2], "/x/");
    QCOMPARE(c->Text1[2]->text(), QStringLiteral("/mnt/x/pos\u25cate/"));
    // The mark says so, and where.
    QTRY_COMPARE(int(c->marques[1]->verdict().etat), int(Verdict::Avertissement));
    QVERIFY2(
        c->marques[1]->toolTip().contains("\u00ab\u00a0\u25a1\u00a0\u00bb (espace ins\u00e9cable)"),
        qPrintable(c->marques[1]->toolTip()));
    QTRY_COMPARE(int(c->marques[0]->verdict().etat), int(Verdict::Refus));
    // A folder not found for a character that shows as nothing: the mark names it too.
    QTRY_COMPARE(int(c->marques[2]->verdict().etat), int(Verdict::Refus));
    QVERIFY2(
        c->marques[2]->toolTip().startsWith(
            "dossier introuvable\u00a0; la ligne contient un caract\u00e8re invisible, montr\u00e9 "
            "\u00ab\u00a0\u25ca\u00a0\u00bb (c\u00e9sure conditionnelle)"),
        qPrintable(c->marques[2]->toolTip()));
    c->Command1->click();
    QCOMPARE(lire(module->chemin()).left(150),
             champ(QFile::encodeName(dossier) + "/p1/\x1b/x") +
                 champ(QFile::encodeName(dossier) + "\xa0" + "1/") + champ("/mnt/x/pos\xadte/"));
}

VITRANE_GUI_TEST_MAIN(TestChemins)
#include "tst_chemins.moc"
