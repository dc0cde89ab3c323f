// A copy to a password share started from the window, against the real Samba server of
// smb/reseau.sh: the question goes through the window's dialogs, once.
#include "paths/chemins.h"
#include "support/banc.h"
#include "support/fichiers.h"
#include "support/principal.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

class TestReseauFenetre : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void depuislafenetre();

private:
    QString partages;
};

void TestReseauFenetre::initTestCase()
{
    partages = qEnvironmentVariable("VITRANE_SMB_RACINE");
    if (partages.isEmpty())
        QSKIP("run through tests/smb/reseau.sh, which starts the Samba server");
}

void TestReseauFenetre::depuislafenetre()
{
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("le\u00e7on du jour.txt"));
    const QByteArray donnees = QByteArray("Exercice 1 : \xe9quations\r\n").repeated(50000);
    ecrire(source, donnees);
    BancForm1 banc;
    banc.dialogues.identites = {Identite{QString(), qEnvironmentVariable("VITRANE_SMB_UTILISATEUR"),
                                         qEnvironmentVariable("VITRANE_SMB_MOTDEPASSE")}};
    banc.f.show();
    banc.choisir({source});
    QDir().mkpath(partages + "/prive");
    // One server folder, reached by two station names.
    banc.taper({"\\\\poste1\\prive\\", "\\\\poste2\\prive\\"});
    banc.dialogues.messages.clear();
    banc.f.Command1_Click();
    QCOMPARE(banc.dialogues.questions.size(), 1);
    QVERIFY(!banc.dialogues.questions[0].refus);
    QCOMPARE(banc.dialogues.questions[0].partage, "prive");
    QCOMPARE(banc.dialogues.messages.size(), 1);
    QCOMPARE(banc.dialogues.messages[0].texte, QStringLiteral("Et voil\u00e0, c'est copi\u00e9 !"));
    QCOMPARE(lire(partages + "/prive/" + QFileInfo(source).fileName()), donnees);
    QCOMPARE(contenu(partages + "/prive"), QStringList{QFileInfo(source).fileName()});
}

VITRANE_GUI_TEST_MAIN(TestReseauFenetre)
#include "tst_reseaufenetre.moc"
