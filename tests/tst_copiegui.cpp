#include "copy/transport.h"
#include "main_window/fenetreidentification.h"
#include "main_window/fenetrerapport.h"
#include "main_window/fenetrereveil.h"
#include "main_window/form1.h"
#include "main_window/progression.h"
#include "main_window/qtdialogs.h"
#include "messages/textes.h"
#include "paths/parametres.h"
#include "paths_window/chemins.h"
#include "platform/bureau.h"
#include "session/sessioncopie.h"
#include "support/banc.h"
#include "support/fichiers.h"
#include "support/modal.h"
#include "support/principal.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace {

// The real copies, each held once its first bytes have moved until `pendant`, run on the
// window's thread, has acted: a test acts while copies run (those to other folders run
// side by side), whatever the machine's speed.
class TransportVanne : public Transport {
public:
    explicit TransportVanne(std::function<void()> pendant) : pendant_(std::move(pendant)) {}

    Erreur copier(const QString& source, const Destination& d, const Conduite& conduite) override
    {
        Conduite tenue = conduite;
        tenue.avance = [this, &conduite](qint64 fait, qint64 total) {
            conduite.avance(fait, total);
            std::unique_lock g(verrou_);
            if (ouverte_ || fait == 0)
                return;
            if (tenue_) {
                ouverture_.wait(g, [this] { return ouverte_; });
                return;
            }
            tenue_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    pendant_();
                    std::lock_guard g(verrou_);
                    ouverte_ = true;
                    ouverture_.notify_all();
                },
                Qt::QueuedConnection);
            ouverture_.wait(g, [this] { return ouverte_; });
        };
        return Transport::copier(source, d, tenue);
    }

private:
    std::function<void()> pendant_;
    std::mutex verrou_;
    std::condition_variable ouverture_;
    bool tenue_ = false;
    bool ouverte_ = false;
};

using Preparation = std::function<QStringList(const QString& origine)>;

// Counts the paint events a widget receives.
class Peintures : public QObject {
public:
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++n;
        return false;
    }
};

const QString termine = QStringLiteral("Et voil\u00e0, c'est copi\u00e9 !");

} // namespace

Q_DECLARE_METATYPE(Preparation)
using Fabrique = std::function<QDialog*(SessionCopie&)>;
Q_DECLARE_METATYPE(Fabrique)

class TestCopieGui : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void toutreussit();
    void copieavantparametrages();
    void echecspuisreessai();
    void dejaajourpuisrecopie();
    void dossierdejaajourpuisrecopie();
    void rapportrecopier();
    void aucuneligne();
    void sourcerefusee_data();
    void sourcerefusee();
    void dossierdisparu();
    void casse();
    void annulationpendantunelonguecopie();
    void lafenetrecontinuedepeindre();
    void fermerpendantlacopie();
    void deposerpendantlacopie();
    void commelesboites_data();
    void commelesboites();
    void rapportreel();
    void rapportcouleurs();
    void rapportlargeurs();
    void rapportdossier();
    void rapportavertissementsseuls();
    void titres_data();
    void titres();
    void rapportpetitecran();
    void lignecommeenregistree_data();
    void lignecommeenregistree();
    void fichierdeschemisillisible();
    void progressiondanslameme();

private:
    void choisir(const QStringList& fichiers) { banc->choisir(fichiers); }
    void lignes(const QStringList& l) { banc->taper(l); }

    std::unique_ptr<QTemporaryDir> racine;
    QString source;
    QByteArray donnees;
    std::unique_ptr<BancForm1> banc;
    FauxDialogues* dialogues = nullptr;
    Form1* f = nullptr;
};

void TestCopieGui::init()
{
    racine = std::make_unique<QTemporaryDir>();
    for (const char* d : {"origine", "param", "p1", "p2", "p3"})
        QDir().mkpath(racine->filePath(d));
    source = racine->filePath("origine/lecon.txt");
    donnees = QByteArray("Le\xe7on du jour\r\n").repeated(1000);
    ecrire(source, donnees);
    banc = std::make_unique<BancForm1>(racine->filePath("param"));
    dialogues = &banc->dialogues;
    f = &banc->f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f));
}

void TestCopieGui::cleanup()
{
    banc.reset();
    aucunefenetre();
    racine.reset();
}

void TestCopieGui::toutreussit()
{
    choisir({source});
    lignes({racine->filePath("p1/"), "", racine->filePath("p2/")});
    QVERIFY(copier(*f, [&] { QTest::mouseClick(f->Command1, Qt::LeftButton); }));
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, termine);
    QCOMPARE(dialogues->messages[0].style, 0);
    QCOMPARE(dialogues->messages[0].titre, QStringLiteral(" Termin\u00e9 "));
    QVERIFY(dialogues->rapports.isEmpty());
    QCOMPARE(lire(racine->filePath("p1/lecon.txt")), donnees);
    QCOMPARE(lire(racine->filePath("p2/lecon.txt")), donnees);
    QVERIFY(!f->copieencours());
}

void TestCopieGui::copieavantparametrages()
{
    // The saved paths serve a copy made before the paths window was shown in this run.
    Lignes saved;
    saved[0] = racine->filePath("p1/");
    saved[5] = racine->filePath("p3/");
    QVERIFY(!Module1(racine->filePath("param")).ecrirechemins(1, saved));
    choisir({source});
    QVERIFY(copier(*f));
    QVERIFY(!f->fenetrechemins()); // no window is needed to read the lines
    QCOMPARE(f->parametres().lignes(), saved);
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, termine);
    QCOMPARE(lire(racine->filePath("p1/lecon.txt")), donnees);
    QCOMPARE(lire(racine->filePath("p3/lecon.txt")), donnees);
}

void TestCopieGui::echecspuisreessai()
{
    choisir({source});
    const QString absent = racine->filePath("absent/");
    lignes({racine->filePath("p1/"), absent, "c:\\educatif\\garvel\\", racine->filePath("p2/")});
    // The user creates the missing folder, then asks to try again; the Windows line
    // stays unreachable, so the report comes back once more.
    dialogues->reponsesrapport = {DialogsCopie::Choix::Reessayer, DialogsCopie::Choix::Fermer};
    dialogues->pendantrapport = [&](const RapportCopie& r) {
        if (dialogues->rapports.size() == 1) {
            QVERIFY(QDir().mkpath(absent));
            ecrire(racine->filePath("p1/lecon.txt"), "changed after the first copy");
        }
        Q_UNUSED(r);
    };
    QVERIFY(copier(*f));

    QCOMPARE(dialogues->rapports.size(), 2);
    const RapportCopie& premier = dialogues->rapports[0];
    QCOMPARE(premier.lignes.size(), 4);
    QCOMPARE(premier.reussis(), 2);
    QCOMPARE(premier.resume(), "2 copies r\u00e9ussies sur 4.");
    QCOMPARE(premier.lignes[0].poste, 1);
    QCOMPARE(premier.lignes[0].resultat, QStringLiteral("copi\u00e9"));
    QCOMPARE(premier.lignes[1].poste, 2);
    QCOMPARE(premier.lignes[1].destination, absent + "lecon.txt");
    QCOMPARE(premier.lignes[1].resultat, "dossier introuvable");
    QCOMPARE(premier.lignes[2].poste, 3);
    QVERIFY(premier.lignes[2].resultat.startsWith(
        QStringLiteral("chemin non disponible sur ce syst\u00e8me")));
    QCOMPARE(premier.lignes[3].poste, 4);
    QVERIFY(premier.lignes[3].reussi);

    const RapportCopie& second = dialogues->rapports[1];
    QCOMPARE(second.lignes.size(), 4);
    QCOMPARE(second.reussis(), 3);
    QVERIFY(second.lignes[1].reussi); // the fault is gone
    QVERIFY(!second.lignes[2].reussi);
    QCOMPARE(lire(absent + "lecon.txt"), donnees);
    // Only the failed lines were copied again.
    QCOMPARE(lire(racine->filePath("p1/lecon.txt")), QByteArray("changed after the first copy"));
    QVERIFY(dialogues->messages.isEmpty()); // never "c'est copié"
    QVERIFY(!QFile::exists(QDir::current().filePath("c:\\educatif\\garvel\\lecon.txt")));
}

namespace {

// A byte of the file changed, its size and modification time kept: a copy that trusts
// them takes it for the copy.
void retoucher(const QString& chemin)
{
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(chemin).constData(), &st) == 0);
    QByteArray d = lire(chemin);
    d[0] = char(d[0] ^ 0x20);
    ecrire(chemin, d);
    const struct timespec t[2] = {st.st_atim, st.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(chemin).constData(), t, 0) == 0);
}

} // namespace

void TestCopieGui::dejaajourpuisrecopie()
{
    choisir({source});
    const QString p1 = racine->filePath("p1/lecon.txt"), p2 = racine->filePath("p2/lecon.txt");
    lignes({racine->filePath("p1/"), racine->filePath("p2/")});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, termine);
    dialogues->messages.clear();

    // Everything already there: the report says so rather than "c'est copié".
    QVERIFY(copier(*f));
    QVERIFY(dialogues->messages.isEmpty());
    QCOMPARE(dialogues->rapports.size(), 1);
    for (const LigneRapport& l : dialogues->rapports[0].lignes) {
        QVERIFY(l.reussi && l.ajour);
        QCOMPARE(l.resultat, QStringLiteral("d\u00e9j\u00e0 \u00e0 jour"));
    }
    dialogues->rapports.clear();

    // Poste 2's file changes size: copied. Poste 1's is left, up to date; while the report
    // is read, a byte of it changes behind its size and date, which only a copy sent all
    // the same puts right. Poste 2's, changed too, is not copied again.
    ecrire(p2, "autre");
    dialogues->reponsesrapport = {DialogsCopie::Choix::Recopier};
    dialogues->pendantrapport = [&](const RapportCopie&) {
        retoucher(p1);
        ecrire(p2, "change pendant le compte rendu");
    };
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->rapports.size(), 1);
    const RapportCopie& r = dialogues->rapports[0];
    QVERIFY(r.lignes[0].ajour);
    QVERIFY(!r.lignes[1].ajour && r.lignes[1].reussi);
    QCOMPARE(lire(p1), donnees);
    QCOMPARE(lire(p2), QByteArray("change pendant le compte rendu"));
    // Then all was sent: "c'est copié".
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, termine);
    QVERIFY(!f->copieencours());
}

void TestCopieGui::dossierdejaajourpuisrecopie()
{
    // A folder of which one file was sent, the others already there: its row is shown, and
    // "Recopier quand même" sends the whole folder again.
    const QString dossier = racine->filePath("origine/lecon-07");
    QVERIFY(QDir().mkpath(dossier));
    ecrire(dossier + "/a.txt", "exercice a");
    ecrire(dossier + "/b.txt", "exercice b");
    dialogues->reponses = {vbYes};
    QCOMPARE(lacher(f, {QUrl::fromLocalFile(dossier)}), Qt::CopyAction);
    QTRY_COMPARE(dialogues->messages.size(), 1);
    dialogues->messages.clear();
    lignes({racine->filePath("p1/")});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, termine);
    dialogues->messages.clear();

    ecrire(dossier + "/b.txt", "exercice b, corrig\xc3\xa9");
    const QString a = racine->filePath("p1/lecon-07/a.txt");
    dialogues->reponsesrapport = {DialogsCopie::Choix::Recopier};
    dialogues->pendantrapport = [&](const RapportCopie&) { retoucher(a); };
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->rapports.size(), 1);
    QCOMPARE(dialogues->rapports[0].lignes[0].resultat,
             QStringLiteral("copi\u00e9 : 1 fichier, 20 octets, 1 d\u00e9j\u00e0 \u00e0 jour"));
    QCOMPARE(lire(a), QByteArray("exercice a"));
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, termine);
}

void TestCopieGui::rapportrecopier()
{
    // "Recopier quand même" where a line sent nothing, after the other actions, on the
    // screen as in the order of Tab; none where every line sent its file.
    RapportCopie r;
    r.lignes = {{1, "a.txt", "/mnt/p1/a.txt", true, QStringLiteral("d\u00e9j\u00e0 \u00e0 jour")},
                {2, "a.txt", "/mnt/p2/a.txt", false, "station injoignable"}};
    r.lignes[0].ajour = true;
    r.lignes[1].eteinte = true;
    {
        FenetreRapport fr(nullptr, r);
        fr.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fr));
        QVERIFY(fr.recopier && fr.recopier->isVisible());
        QCOMPARE(fr.recopier->text(), QStringLiteral("Recopier quand m\u00eame"));
        const QList<QPushButton*> ordre = {fr.reessayer, fr.allumer, fr.recopier, fr.ok};
        // Tab goes through the buttons as they were made, OK last, as before.
        fr.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fr));
        fr.reessayer->setFocus();
        for (qsizetype i = 0; i + 1 < ordre.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), ordre[i + 1]);
        }
        // On the screen, after the other actions.
        QVERIFY(fr.reessayer->geometry().right() < fr.allumer->geometry().left());
        QVERIFY(fr.allumer->geometry().right() < fr.recopier->geometry().left());
    }
    for (const LigneRapport& l :
         {LigneRapport{1, "a.txt", "/mnt/p1/a.txt", true, "copi\u00e9"},
          LigneRapport{1, "a.txt", "/mnt/p1/a.txt", false, "dossier introuvable"}}) {
        RapportCopie sans;
        sans.lignes = {l};
        QVERIFY(!FenetreRapport(nullptr, sans).recopier);
    }
    // A folder's row of which some files were already there offers it too.
    RapportCopie dossier;
    dossier.lignes = {{1, "lecon-07", "/mnt/p1/lecon-07", true,
                       "copi\u00e9 : 1 fichier, 20 octets, 6 d\u00e9j\u00e0 \u00e0 jour"}};
    dossier.lignes[0].ajoures = 6;
    QVERIFY(FenetreRapport(nullptr, dossier).recopier);

    surmodal([&](QWidget* m) { QVERIFY(presser(m, QStringLiteral("Recopier quand m\u00eame"))); });
    QtDialogs d;
    QVERIFY(d.rapport(r) == DialogsCopie::Choix::Recopier);
}

void TestCopieGui::aucuneligne()
{
    choisir({source});
    lignes({"", "   ", ""});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 1);
    QVERIFY(dialogues->messages[0].texte.contains(
        QStringLiteral("\u00ab\u00a0Param\u00e9trages\u00a0\u00bb")));
    QVERIFY(
        dialogues->messages[0].texte.startsWith(QStringLiteral("Aucun dossier de destination")));
    QCOMPARE(dialogues->messages[0].titre, " Attention ! ");
    QVERIFY(dialogues->rapports.isEmpty());
}

void TestCopieGui::sourcerefusee_data()
{
    // Makes the case in the source's folder; gives the files chosen, the refused one last.
    QTest::addColumn<Preparation>("preparer");
    QTest::addColumn<QString>("debut");
    QTest::newRow("removed since it was chosen") << Preparation([](const QString& o) {
        QFile::remove(o + "/lecon.txt");
        return QStringList{o + "/lecon.txt"};
    }) << "Le fichier \u00e0 copier est introuvable";
    QTest::newRow("a pipe") << Preparation([](const QString& o) {
        ::mkfifo(QFile::encodeName(o + "/tube").constData(), 0600);
        return QStringList{o + "/tube"};
    }) << "Le fichier \u00e0 copier est un tube, pas un fichier ordinaire";
    QTest::newRow("the second of two is gone") << Preparation([](const QString& o) {
        return QStringList{o + "/lecon.txt", o + "/parti.txt"};
    }) << "Le fichier \u00e0 copier est introuvable";
}

void TestCopieGui::sourcerefusee()
{
    QFETCH(Preparation, preparer);
    QFETCH(QString, debut);
    const QStringList choix = preparer(racine->filePath("origine"));
    choisir(choix);
    lignes({racine->filePath("p1/")});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 1);
    QVERIFY2(dialogues->messages[0].texte.startsWith(debut),
             qPrintable(dialogues->messages[0].texte));
    QVERIFY(dialogues->messages[0].texte.contains(choix.last()));
    QCOMPARE(dialogues->messages[0].titre, " Attention ! ");
    QVERIFY(QDir(racine->filePath("p1")).isEmpty()); // refused once, before any copy
}

// Two files chosen whose names differ only by case, a network line among the lines: one
// station would keep one of them, so nothing is copied and the message names both.
void TestCopieGui::casse()
{
    const QStringList choix = {racine->filePath("origine/Casse.txt"),
                               racine->filePath("origine/casse.txt")};
    for (const QString& c : choix)
        ecrire(c, c.toUtf8());
    choisir(choix);
    lignes({racine->filePath("p1/"), "\\\\poste1\\c\\"});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte,
             textes::francais("« Casse.txt » et « casse.txt » ne diffèrent que par des majuscules "
                              "ou des minuscules : un poste qui ne les distingue pas (un partage "
                              "réseau) n'en garderait qu'un. Rien n'a été copié.\r\n\r\n"
                              "Choisissez-les un par un ou renommez-l'un d'eux."));
    QCOMPARE(dialogues->messages[0].titre, " Attention ! ");
    QVERIFY(dialogues->rapports.isEmpty());
    QVERIFY(QDir(racine->filePath("p1")).isEmpty());
}

// A folder gone since it was chosen: it can be chosen again by a drop only, and the
// message says so rather than sending the user to the Open dialog.
void TestCopieGui::dossierdisparu()
{
    const QString dossier = racine->filePath("origine/lecon-07");
    QVERIFY(QDir().mkpath(dossier));
    ecrire(dossier + "/a.txt", "a");
    choisir({dossier});
    QVERIFY(QDir(dossier).removeRecursively());
    lignes({racine->filePath("p1/")});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 1);
    QVERIFY2(dialogues->messages[0].texte.endsWith("Déposez-le de nouveau sur la fenêtre."),
             qPrintable(dialogues->messages[0].texte));
    QVERIFY(QDir(racine->filePath("p1")).isEmpty());
}

void TestCopieGui::annulationpendantunelonguecopie()
{
    donnees = QByteArray(40 << 20, 'g');
    ecrire(source, donnees);
    for (const char* p : {"p1", "p2", "p3"})
        ecrire(racine->filePath(p) + "/lecon.txt", "old");
    QString montre;
    // Held once bytes have moved: the progress window shows them, then "Annuler".
    f->settransport(std::make_unique<TransportVanne>([&] {
        Progression* p = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (p = f->findChild<Progression*>()) && p->isVisible() && p->barre->value() > 0, 20000);
        montre = p->encours->text();
        p->annuler->click();
    }));
    choisir({source});
    lignes({racine->filePath("p1/"), racine->filePath("p2/"), racine->filePath("p3/")});
    QVERIFY(copier(*f));

    QVERIFY2(montre.contains("Poste 1 (1 sur 3)\u00a0: " + racine->filePath("p1/lecon.txt")),
             qPrintable(montre));
    QVERIFY(montre.contains(" sur 40,0 Mo"));
    QCOMPARE(dialogues->rapports.size(), 1);
    for (const LigneRapport& l : dialogues->rapports[0].lignes) {
        QVERIFY(!l.reussi);
        QCOMPARE(l.resultat, QStringLiteral("non copi\u00e9 (copie annul\u00e9e)"));
    }
    // The copy under way was rolled back; nothing half-written anywhere.
    for (const char* p : {"p1", "p2", "p3"}) {
        QCOMPARE(lire(racine->filePath(p) + "/lecon.txt"), QByteArray("old"));
        QCOMPARE(QDir(racine->filePath(p))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"lecon.txt"});
    }
    QVERIFY(!f->copieencours());
}

void TestCopieGui::lafenetrecontinuedepeindre()
{
    donnees = QByteArray(24 << 20, 'h');
    ecrire(source, donnees);
    Peintures peintures;
    f->Label->installEventFilter(&peintures);
    bool peinte = false;
    bool refuse = false;
    f->settransport(std::make_unique<TransportVanne>([&] {
        QVERIFY(f->copieencours());
        // The window still paints while the copy is held.
        f->Label->update();
        peinte = QTest::qWaitFor([&] { return peintures.n > 0; }, 10000);
        // Neither a second copy nor a new choice while this one runs.
        f->Command1_Click();
        f->cmdDlg_Click(1);
        refuse = dialogues->ouvertures.size() == 1 && dialogues->messages.isEmpty();
    }));
    choisir({source});
    lignes({racine->filePath("p1/"), racine->filePath("p2/")});
    QVERIFY(copier(*f));
    QVERIFY(peinte);
    QVERIFY(refuse);
    QCOMPARE(dialogues->messages.size(), 1);
    QCOMPARE(dialogues->messages[0].texte, termine);
    QCOMPARE(lire(racine->filePath("p2/lecon.txt")), donnees);
}

void TestCopieGui::fermerpendantlacopie()
{
    donnees = QByteArray(24 << 20, 'i');
    ecrire(source, donnees);
    f->settransport(std::make_unique<TransportVanne>([&] { f->close(); }));
    choisir({source});
    lignes({racine->filePath("p1/")});
    QVERIFY(copier(*f));
    QCOMPARE(banc->fins, 1);
    QVERIFY(dialogues->messages.isEmpty());
    QVERIFY(dialogues->rapports.isEmpty());
    QVERIFY(QDir(racine->filePath("p1")).isEmpty());
}

void TestCopieGui::deposerpendantlacopie()
{
    // A file dropped while a copy runs is refused, with its reason; the copy goes on.
    donnees = QByteArray(24 << 20, 'j');
    ecrire(source, donnees);
    const QString autre = racine->filePath("origine/autre.txt");
    ecrire(autre, "autre");
    // The drop is answered once the drag is over: the copy is held until it has been.
    f->settransport(std::make_unique<TransportVanne>([&] {
        QCOMPARE(lacher(f, {QUrl::fromLocalFile(autre)}), Qt::IgnoreAction);
        QTRY_COMPARE(dialogues->messages.size(), 1);
    }));
    choisir({source});
    lignes({racine->filePath("p1/")});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 2);
    QVERIFY(dialogues->messages[0].texte.startsWith("Une copie est en cours"));
    QCOMPARE(dialogues->messages[1].texte, termine);
    QCOMPARE(f->CMDialog.FileName, source);
    QCOMPARE(lire(racine->filePath("p1/lecon.txt")), donnees);
}

void TestCopieGui::commelesboites_data()
{
    QTest::addColumn<Fabrique>("fabrique");
    QTest::addColumn<bool>("croix"); // a close button
    QTest::newRow("report") << Fabrique([](SessionCopie&) {
        RapportCopie r;
        r.lignes = {{1, "a.txt", "/mnt/p1/a.txt", false, "dossier introuvable"}};
        return new FenetreRapport(nullptr, r);
    }) << true;
    QTest::newRow("credentials") << Fabrique([](SessionCopie&) {
        return new FenetreIdentification(nullptr, "poste1", "c", false);
    }) << true;
    // A progress window shows a copy under way.
    QTest::newRow("progress, closed by its Annuler only") << Fabrique([this](SessionCopie& s) {
        QSignalSpy tour(&s, &SessionCopie::tourcommence);
        if (!s.copier({source}, ::lignes({racine->filePath("p1") + "/"})) || !tour.wait(60000))
            return static_cast<Progression*>(nullptr);
        return new Progression(s, nullptr);
    }) << false;
    QTest::newRow("stations switched on, closed by their Annuler only")
        << Fabrique([](SessionCopie& s) { return new FenetreReveil(s, nullptr); }) << false;
}

void TestCopieGui::commelesboites()
{
    // The program's own dialogs get what its message boxes get from the window manager:
    // moved and closed, no iconify nor maximise button that would do nothing.
    QFETCH(Fabrique, fabrique);
    QFETCH(bool, croix);
    Transport transport;
    SessionCopie session(transport);
    const std::unique_ptr<QDialog> d(fabrique(session));
    QVERIFY(d);
    QMessageBox boite;
    bureau::Indices attendus = bureau::indices(&boite);
    QVERIFY(attendus.barreoutils && attendus.motif);
    if (!croix)
        attendus.fonctions &= ~32u;
    const bureau::Indices vus = bureau::indices(d.get());
    QCOMPARE(vus.barreoutils, attendus.barreoutils);
    QCOMPARE(vus.motif, attendus.motif);
    QCOMPARE(vus.fonctions, attendus.fonctions);
    QCOMPARE(vus.decorations, attendus.decorations);
    const Qt::WindowFlags f = d->windowFlags();
    QCOMPARE(f & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(f & Qt::WindowTitleHint);
    QCOMPARE(bool(f & Qt::WindowCloseButtonHint), croix);
    QCOMPARE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                  Qt::WindowContextHelpButtonHint),
             Qt::WindowFlags());
}

void TestCopieGui::rapportreel()
{
    // The real report window: its rows, and its two buttons.
    RapportCopie r;
    r.lignes = {{1, "a.txt", "/mnt/p1/a.txt", true, QStringLiteral("copi\u00e9")},
                {2, "a.txt", "/mnt/p2/a.txt", false, "dossier introuvable"}};
    for (const QString& bouton :
         {QStringLiteral("R\u00e9essayer les \u00e9checs"), QStringLiteral("OK")}) {
        QStringList vus;
        QString titre, resume;
        surmodal([&](QWidget* m) {
            auto* fr = qobject_cast<FenetreRapport*>(m);
            QVERIFY(fr);
            titre = fr->windowTitle();
            resume = fr->findChild<QLabel*>("resume")->text();
            for (int i = 0; i < fr->liste->topLevelItemCount(); ++i) {
                QTreeWidgetItem* it = fr->liste->topLevelItem(i);
                vus << it->text(0) + "|" + it->text(1) + "|" + it->text(2);
            }
            QVERIFY(presser(m, bouton));
        });
        QtDialogs d;
        QVERIFY(d.rapport(r) ==
                (bouton == "OK" ? DialogsCopie::Choix::Fermer : DialogsCopie::Choix::Reessayer));
        QCOMPARE(titre, " Attention ! ");
        QCOMPARE(resume, QStringLiteral("1 copie r\u00e9ussie sur 2."));
        QCOMPARE(vus, (QStringList{QStringLiteral("1|/mnt/p1/a.txt|copi\u00e9"),
                                   "2|/mnt/p2/a.txt|dossier introuvable"}));
    }
}

void TestCopieGui::rapportcouleurs()
{
    // Each result in its colour: a copy as any text, one with nothing to send in green,
    // one to look at in orange, a failure in red.
    RapportCopie r;
    r.lignes = {{1, "a.txt", "/mnt/p1/a.txt", true, QStringLiteral("copi\u00e9")},
                {2, "a.txt", "/mnt/p2/a.txt", true, QStringLiteral("d\u00e9j\u00e0 \u00e0 jour")},
                {3, "a.txt", "/mnt/p3/a.txt", true, "copié ; date non gardée par la station", true},
                {4, "a.txt", "/mnt/p4/a.txt", false, "dossier introuvable"}};
    r.lignes[1].ajour = true;
    QList<QColor> couleurs;
    QColor texte;
    surmodal([&](QWidget* m) {
        auto* fr = qobject_cast<FenetreRapport*>(m);
        QVERIFY(fr);
        texte = fr->liste->palette().color(QPalette::Text);
        for (int i = 0; i < fr->liste->topLevelItemCount(); ++i) {
            const QBrush b = fr->liste->topLevelItem(i)->foreground(2);
            couleurs << (b.style() == Qt::NoBrush ? texte : b.color());
        }
        QVERIFY(presser(m, "OK"));
    });
    QtDialogs d;
    d.rapport(r);
    QCOMPARE(couleurs,
             (QList<QColor>{texte, QColor(0, 128, 0), QColor(160, 90, 0), QColor(192, 0, 0)}));
}

void TestCopieGui::rapportlargeurs()
{
    // Each column as wide as its longest text where the screen allows: a reason is never
    // cut, only broken between its words; a destination is cut only where the screen
    // leaves no room (its tooltip holds it whole).
    RapportCopie r;
    const QString longue = "/mnt/" + QString(24, 'd') + "/lecon.txt";
    const QString raison = QStringLiteral(
        "chemin non disponible sur ce syst\u00e8me (chemin \u00e9crit \u00e0 la mani\u00e8re de "
        "Windows)");
    r.lignes = {{1, "lecon.txt", longue, false, raison},
                {2, "lecon.txt", "/p/lecon.txt", true, QStringLiteral("copi\u00e9")}};
    FenetreRapport fr(nullptr, r);
    fr.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fr));
    const int ecran = fr.screen()->availableGeometry().width();
    QTreeWidgetItem* it = fr.liste->topLevelItem(0);
    const int voulu = QFontMetrics(it->font(1)).horizontalAdvance(it->text(1));
    QVERIFY2(fr.liste->columnWidth(1) >= voulu || fr.width() >= ecran * 85 / 100,
             qPrintable(QString("destination: %1 < %2").arg(fr.liste->columnWidth(1)).arg(voulu)));
    QCOMPARE(it->toolTip(1), it->text(1));
    for (const QString& ligne : it->text(2).split('\n'))
        QVERIFY2(QFontMetrics(it->font(2)).horizontalAdvance(ligne) <= fr.liste->columnWidth(2),
                 qPrintable(ligne));
    QCOMPARE(it->text(2).split('\n').join(' '), raison);
    QCOMPARE(it->toolTip(2), raison);
    // The window is as wide as its columns, or as the screen lets it be.
    QVERIFY2(fr.liste->viewport()->width() >= fr.liste->header()->length() ||
                 fr.width() >= ecran * 85 / 100,
             qPrintable(QString("%1 < %2, window %3, screen %4")
                            .arg(fr.liste->viewport()->width())
                            .arg(fr.liste->header()->length())
                            .arg(fr.width())
                            .arg(ecran)));
    QVERIFY(fr.reessayer->isVisible());
}

void TestCopieGui::rapportdossier()
{
    // A folder's row says its first failure; its tooltip lists every file not copied.
    RapportCopie r;
    LigneRapport l{
        1, "lecon-07", "/mnt/p1/lecon-07", false,
        QStringLiteral("1 fichier sur 3 copi\u00e9 \u2014 lecon-07/a.png : disque plein")};
    l.details = QStringList{"lecon-07/a.png : disque plein", "lecon-07/b.png : disque plein",
                            "lecon-07/lien : lien symbolique, non suivi"};
    r.lignes = {l};
    FenetreRapport fr(nullptr, r);
    QTreeWidgetItem* it = fr.liste->topLevelItem(0);
    QCOMPARE(it->text(2).split('\n').join(' '), textes::francais(l.resultat));
    QCOMPARE(it->toolTip(2).split('\n').mid(2), textes::francais(l.details.join('\n')).split('\n'));
    QVERIFY(fr.reessayer);
}

void TestCopieGui::rapportpetitecran()
{
    // On an 800 by 600 screen (the offscreen one's size), long destinations: the columns
    // fill the list with no gap and no horizontal scrolling, the reasons whole.
    const QRect ecran = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(ecran.width() <= 800);
    RapportCopie r;
    const QString raison = QStringLiteral("fichier trop grand pour la destination");
    for (int p = 1; p <= 10; ++p)
        r.lignes.append(
            {p, "lecon.txt",
             QString("\\\\poste%1\\educatif\\").arg(p) + QString(60, 'g') + "\\lecon.txt",
             p % 2 == 0, p % 2 == 0 ? QStringLiteral("copi\u00e9") : raison});
    FenetreRapport fr(nullptr, r);
    fr.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fr));
    QVERIFY(fr.frameGeometry().width() <= ecran.width());
    QVERIFY(!fr.liste->horizontalScrollBar()->isVisible());
    QCOMPARE(fr.liste->header()->length(), fr.liste->viewport()->width());
    QTreeWidgetItem* it = fr.liste->topLevelItem(0);
    QVERIFY(fr.liste->columnWidth(2) >= QFontMetrics(it->font(2)).horizontalAdvance(raison));
    QCOMPARE(it->toolTip(1), it->text(1));

    // A reason too long for the room: the list still fits, and the reason wraps whole
    // rather than going past the list's edge.
    RapportCopie orange = r;
    const QString longue = QStringLiteral(
        "copi\u00e9 sous le nom \u00ab garvelCompte-rendu_conseil_de_classe_T3_2026.txt \u00bb "
        "(la ligne ne finit pas par \u00ab / \u00bb)");
    orange.lignes[1].resultat = longue;
    orange.lignes[1].avertissement = true;
    FenetreRapport large(nullptr, orange);
    large.show();
    QVERIFY(QTest::qWaitForWindowExposed(&large));
    QVERIFY(large.frameGeometry().width() <= ecran.width());
    QVERIFY(!large.liste->horizontalScrollBar()->isVisible());
    QCOMPARE(large.liste->header()->length(), large.liste->viewport()->width());
    QTreeWidgetItem* enorange = large.liste->topLevelItem(1);
    QVERIFY2(large.liste->visualItemRect(enorange).height() >
                 large.liste->visualItemRect(large.liste->topLevelItem(0)).height(),
             "the long reason is not wrapped");

    // A short report leaves no white gap beside its header either.
    RapportCopie court;
    court.lignes = {{1, "a.txt", "/p/a.txt", false, raison}};
    FenetreRapport petit(nullptr, court);
    petit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&petit));
    QCOMPARE(petit.liste->header()->length(), petit.liste->viewport()->width());
}

void TestCopieGui::rapportavertissementsseuls()
{
    // Copied everywhere, one under an unexpected name: said, but nothing to try again.
    RapportCopie r;
    r.lignes = {{1, "a.txt", "/mnt/p1/garvela.txt", true,
                 QStringLiteral("copi\u00e9 sous le nom \u00ab garvela.txt \u00bb (la ligne ne "
                                "finit pas par \u00ab / \u00bb)"),
                 true}};
    FenetreRapport fr(nullptr, r);
    fr.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fr));
    QVERIFY(!fr.reessayer);
    QCOMPARE(fr.findChild<QLabel*>("titre")->text(),
             QStringLiteral("Le fichier a \u00e9t\u00e9 copi\u00e9 partout, mais pas toujours sous "
                            "le nom attendu."));
}

void TestCopieGui::titres_data()
{
    QTest::addColumn<QList<LigneRapport>>("lignes");
    QTest::addColumn<QString>("titre");
    // A warning on a folder's row is a thing left aside; on a file's, another name.
    auto ligne = [](const QString& source, bool dossier, bool reussi, bool avertissement) {
        LigneRapport l{1, source, "/mnt/p1/" + source, reussi, "…", avertissement};
        l.dossier = dossier;
        l.renomme = avertissement && !dossier;
        if (dossier && avertissement)
            l.details = QStringList{source + "/lien : lien symbolique, non suivi"};
        return l;
    };
    auto renomme = [](LigneRapport l) {
        l.avertissement = l.renomme = true;
        return l;
    };
    QTest::newRow("a file failed") << QList<LigneRapport>{ligne("a.txt", false, true, false),
                                                          ligne("a.txt", false, false, false)}
                                   << "Le fichier n'a pas pu être copié partout.";
    QTest::newRow("a folder failed on a station")
        << QList<LigneRapport>{ligne("lecon-08", true, true, false),
                               ligne("lecon-08", true, false, false)}
        << "Le dossier n'a pas pu être copié partout.";
    QTest::newRow("a file and a folder, one failed")
        << QList<LigneRapport>{ligne("a.txt", false, true, false),
                               ligne("lecon-07", true, false, false)}
        << "Tout n'a pas pu être copié partout.";
    // Copied nowhere: not said as if it were copied somewhere.
    QTest::newRow("a file copied nowhere")
        << QList<LigneRapport>{ligne("a.txt", false, false, false),
                               ligne("a.txt", false, false, false)}
        << "Le fichier n'a été copié nulle part.";
    QTest::newRow("a folder copied nowhere")
        << QList<LigneRapport>{ligne("lecon-07", true, false, false)}
        << "Le dossier n'a été copié nulle part.";
    QTest::newRow("two files copied nowhere")
        << QList<LigneRapport>{ligne("a.txt", false, false, false),
                               ligne("b.txt", false, false, false)}
        << "Les fichiers n'ont été copiés nulle part.";
    QTest::newRow("a file and a folder copied nowhere")
        << QList<LigneRapport>{ligne("a.txt", false, false, false),
                               ligne("lecon-07", true, false, false)}
        << "Rien n'a été copié.";
    QTest::newRow("a folder's links left aside")
        << QList<LigneRapport>{ligne("lecon-07", true, true, true)}
        << "Le dossier a été copié partout, sauf ce qui ne se copie pas (liens, tubes, "
           "périphériques).";
    QTest::newRow("a folder under a glued name")
        << QList<LigneRapport>{renomme(ligne("lecon-07", true, true, false))}
        << "Le dossier a été copié partout, mais pas toujours sous le nom attendu.";
    QTest::newRow("two files, one under another name")
        << QList<LigneRapport>{ligne("a.txt", false, true, false),
                               ligne("b.txt", false, true, true)}
        << "Les fichiers ont été copiés partout, mais pas toujours sous le nom attendu.";
    QTest::newRow("a folder and a file, the folder's link left aside")
        << QList<LigneRapport>{ligne("a.txt", false, true, false),
                               ligne("lecon-07", true, true, true)}
        << "Tout a été copié partout, sauf ce qui ne se copie pas (liens, tubes, "
           "périphériques).";
    QTest::newRow("two folders failed")
        << QList<LigneRapport>{ligne("lecon-07", true, false, false),
                               ligne("lecon-08", true, true, false)}
        << "Les dossiers n'ont pas pu être copiés partout.";
    // Shown for lines the stations already held: never said to be under another name.
    auto ajour = [](LigneRapport l, bool tout) {
        l.resultat = "déjà à jour";
        (l.dossier ? l.ajoures : l.fichiers) = 1;
        l.ajour = tout;
        return l;
    };
    QTest::newRow("a file already there everywhere")
        << QList<LigneRapport>{ajour(ligne("a.txt", false, true, false), true),
                               ajour(ligne("a.txt", false, true, false), true)}
        << "Le fichier était déjà à jour partout : rien n'a été envoyé.";
    QTest::newRow("a file and a folder already there everywhere")
        << QList<LigneRapport>{ajour(ligne("a.txt", false, true, false), true),
                               ajour(ligne("lecon-07", true, true, false), true)}
        << "Tout était déjà à jour partout : rien n'a été envoyé.";
    QTest::newRow("two folders already there everywhere")
        << QList<LigneRapport>{ajour(ligne("lecon-07", true, true, false), true),
                               ajour(ligne("lecon-08", true, true, false), true)}
        << "Les dossiers étaient déjà à jour partout : rien n'a été envoyé.";
    QTest::newRow("a file copied, already there on one station")
        << QList<LigneRapport>{ligne("a.txt", false, true, false),
                               ajour(ligne("a.txt", false, true, false), true)}
        << "Le fichier a été copié partout où il n'était pas déjà à jour.";
    QTest::newRow("a folder partly already there")
        << QList<LigneRapport>{ajour(ligne("lecon-07", true, true, false), false)}
        << "Le dossier a été copié partout où il n'était pas déjà à jour.";
    QTest::newRow("two files, one already there")
        << QList<LigneRapport>{ligne("a.txt", false, true, false),
                               ajour(ligne("b.txt", false, true, false), true)}
        << "Les fichiers ont été copiés partout où ils n'étaient pas déjà à jour.";
    QTest::newRow("a file copied and a folder already there")
        << QList<LigneRapport>{ligne("a.txt", false, true, false),
                               ajour(ligne("lecon-07", true, true, false), true)}
        << "Tout a été copié partout où ce n'était pas déjà à jour.";
    QTest::newRow("a file already there under another name")
        << QList<LigneRapport>{renomme(ajour(ligne("a.txt", false, true, false), true))}
        << "Le fichier a été copié partout, mais pas toujours sous le nom attendu.";
    QTest::newRow("a file under another name and a folder's link left aside")
        << QList<LigneRapport>{ligne("a.txt", false, true, true),
                               ligne("lecon-07", true, true, true)}
        << "Tout a été copié partout, avec des remarques à lire.";
}

// What the report says first names what was copied: a file, a folder, or several.
void TestCopieGui::titres()
{
    QFETCH(QList<LigneRapport>, lignes);
    QFETCH(QString, titre);
    RapportCopie r;
    r.lignes = lignes;
    FenetreRapport fr(nullptr, r);
    QCOMPARE(fr.findChild<QLabel*>("titre")->text(), titre);
}

void TestCopieGui::lignecommeenregistree_data()
{
    QTest::addColumn<QString>("ligne");   // as typed, relative to the test's folder
    QTest::addColumn<QString>("arrivee"); // where the file lands
    QTest::addColumn<bool>("rapport");    // the copy ends on the report, not on " Termin\u00e9 "
    QTest::addColumn<QString>("resultat");
    QTest::newRow("a trailing space, which the file does not keep")
        << "p1/ "
        << "p1/lecon.txt" << false << QString();
    QTest::newRow("leading spaces") << "  p1/"
                                    << "p1/lecon.txt" << false << QString();
    QTest::newRow("no final separator: joined, and said")
        << "p1/garvel"
        << "p1/garvellecon.txt" << true
        << QStringLiteral("copi\u00e9 sous le nom \u00ab garvellecon.txt \u00bb (la ligne ne finit "
                          "pas par \u00ab / \u00bb)");
}

void TestCopieGui::lignecommeenregistree()
{
    // The copy uses each line as the file keeps it and gives it back after a restart.
    QFETCH(QString, ligne);
    QFETCH(QString, arrivee);
    QFETCH(bool, rapport);
    QFETCH(QString, resultat);
    choisir({source});
    const QString racinetest = racine->path() + "/";
    const QString tapee = ligne.startsWith(' ')
                              ? QString(ligne).insert(ligne.indexOf('p'), racinetest)
                              : racinetest + ligne;
    lignes({tapee});
    QVERIFY(copier(*f));
    QCOMPARE(lire(racinetest + arrivee), donnees);
    QCOMPARE(contenu(racine->filePath("p1")), QStringList{QFileInfo(arrivee).fileName()});
    QCOMPARE(dialogues->rapports.size(), rapport ? 1 : 0);
    if (rapport) {
        QCOMPARE(dialogues->rapports[0].lignes[0].resultat, resultat);
        QVERIFY(dialogues->rapports[0].lignes[0].reussi);
    }
    QCOMPARE(dialogues->messages.size(),
             rapport ? 0 : 1); // " Termin\u00e9 " only when all is plain
}

void TestCopieGui::fichierdeschemisillisible()
{
    // The first copy of the run reads the lines from the file; if it cannot, it says so
    // once and copies nothing.
    QVERIFY(QDir().mkdir(racine->filePath("param/Vitrane.vtq")));
    choisir({source});
    QVERIFY(copier(*f));
    QCOMPARE(dialogues->messages.size(), 1);
    QVERIFY(dialogues->messages[0].texte.startsWith("Impossible de lire"));
    QVERIFY(dialogues->rapports.isEmpty());
}

namespace {

// The line to /a/ copied whole (10 Mo), the others held at half of their 10 Mo until the
// test lets them go.
class TransportDemi : public Transport {
public:
    Erreur copier(const QString&, const Destination& d, const Conduite& conduite) override
    {
        if (d.chemin.startsWith("/a/")) {
            conduite.avance(10 << 20, 10 << 20);
            return {};
        }
        // Held before it tells its size, as a copy waiting for its turn.
        if (!d.chemin.startsWith("/d/"))
            conduite.avance(5 << 20, 10 << 20);
        std::unique_lock g(verrou);
        ouverture.wait(g, [this] { return ouvert; });
        return Erreur::de(Cause::Annulee);
    }
    void ouvrir()
    {
        std::lock_guard g(verrou);
        ouvert = true;
        ouverture.notify_all();
    }

    std::mutex verrou;
    std::condition_variable ouverture;
    bool ouvert = false;
};

} // namespace

void TestCopieGui::progressiondanslameme()
{
    // The bar and the words above it tell the same story: the bytes of the whole copy.
    // The folders are copied to at once: the first whole, two others held at half, the
    // last held before it says its size, which weighs as much as the others'.
    TransportDemi t;
    const auto ouvrir = qScopeGuard([&] { t.ouvrir(); });
    SessionCopie session(t);
    QSignalSpy tour(&session, &SessionCopie::tourcommence);
    QVERIFY(session.copier({source}, ::lignes({"/a/", "/b/", "/c/", "/d/"})));
    QVERIFY(tour.wait(60000));
    Progression p(session, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            p.actualiser();
            return p.findChild<QLabel*>("ensemble")->text() ==
                       "En tout\u00a0: 20,0 Mo sur 40,0 Mo" &&
                   p.encours->text().count("\n") == 5;
        }(),
        60000);
    QCOMPARE(p.barre->value(), 1000 * 20 / 40);
    QCOMPARE(p.findChild<QLabel*>("entete")->text(),
             "Copie de \u00ab\u00a0lecon.txt\u00a0\u00bb\u00a0: 1 copie termin\u00e9e sur 4.");
    QCOMPARE(p.encours->text().count("5,0 Mo sur 10,0 Mo"), 2);
    QVERIFY2(p.encours->text().contains("/d/lecon.txt\n      en attente de son tour"),
             qPrintable(p.encours->text()));
    QVERIFY(!p.encours->text().contains("octets"));
    t.ouvrir();
    QSignalSpy fin(&session, &SessionCopie::finie);
    QVERIFY(!session.encours() || fin.wait(60000));
}

VITRANE_GUI_TEST_MAIN(TestCopieGui)
#include "tst_copiegui.moc"
