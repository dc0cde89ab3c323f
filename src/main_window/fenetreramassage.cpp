/*
 * Asks for the name patterns to bring back from the stations and for the folder of this computer
 * to put them in. controler runs at construction and on every edit of either field: it finds the
 * first reason the input cannot be used, shows it in red and enables "Ramasser" only when there is
 * none. liste splits the typed text on « ; ». demander runs the dialog modally and returns those
 * patterns with the folder normalised, or nothing when cancelled.
 */
#include "fenetreramassage.h"

#include "copy/ramassage.h"
#include "messages/textes.h"
#include "platform/bureau.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FenetreRamassage::FenetreRamassage(QWidget* parent, const QString& motif, const QString& vers)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FenetreRamassage"));
    setWindowTitle(QStringLiteral(" Ramasser "));
    bureau::boite(this, true);
    auto* disposition = new QVBoxLayout(this);
    auto* explication = new QLabel(
        textes::francais(QStringLiteral(
            "Ramène de chaque poste ce qui porte ce nom, dans un dossier par poste. Rien n'est "
            "changé sur les postes.\nUn motif peut remplacer le nom : « *.odt », "
            "« compte-rendu* » ; plusieurs se séparent par « ; ».")),
        this);
    explication->setObjectName(QStringLiteral("explication"));
    explication->setTextFormat(Qt::PlainText);
    explication->setWordWrap(true);
    disposition->addWidget(explication);

    auto* champs = new QFormLayout;
    motifs = new QLineEdit(motif, this);
    motifs->setObjectName(QStringLiteral("motifs"));
    champs->addRow(textes::francais(QStringLiteral("&Nom ou motif :")), motifs);
    auto* ligne = new QHBoxLayout;
    // Shown with native separators; demander converts them back before returning the path.
    dossier = new QLineEdit(QDir::toNativeSeparators(vers), this);
    dossier->setObjectName(QStringLiteral("dossier"));
    parcourir = new QPushButton(QStringLiteral("&Parcourir..."), this);
    parcourir->setObjectName(QStringLiteral("parcourir"));
    ligne->addWidget(dossier, 1);
    ligne->addWidget(parcourir);
    // The row holds a layout: its label is given the field for its Alt key by hand.
    auto* etiquette = new QLabel(textes::francais(QStringLiteral("Ranger &dans :")), this);
    etiquette->setBuddy(dossier);
    champs->addRow(etiquette, ligne);
    disposition->addLayout(champs);
    refus = new QLabel(this);
    refus->setObjectName(QStringLiteral("refus"));
    refus->setTextFormat(Qt::PlainText);
    refus->setWordWrap(true);
    refus->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    disposition->addWidget(refus);

    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that controler can enable or disable it.
    ok = boutons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("&Ramasser"));
    ok->setObjectName(QStringLiteral("ok"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(boutons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    disposition->addWidget(boutons);
    connect(motifs, &QLineEdit::textChanged, this, &FenetreRamassage::controler);
    connect(dossier, &QLineEdit::textChanged, this, &FenetreRamassage::controler);
    // Browsing starts from the typed folder or, if it is missing, its nearest existing parent.
    connect(parcourir, &QPushButton::clicked, this, [this] {
        // The folder chosen is where the station folders go; it need not exist yet.
        QString depart = dossier->text();
        // Each step drops the last component: "/srv/cours/classe/nouveau" becomes
        // "/srv/cours/classe", and so on until a folder exists. When path() gives back the same
        // string, no parent is left and the start becomes empty, which ends the loop and leaves
        // the dialog to choose where to open.
        while (!depart.isEmpty() && !QDir(depart).exists())
            depart = QFileInfo(depart).path() == depart ? QString() : QFileInfo(depart).path();
        const QString choisi = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Ranger le ramassage dans"), depart);
        // A cancelled browse returns an empty string and leaves the field as it was.
        if (!choisi.isEmpty())
            dossier->setText(QDir::toNativeSeparators(choisi));
    });
    setTabOrder(motifs, dossier);
    setTabOrder(dossier, parcourir);
    motifs->setFocus();
    // Selected so that typing replaces the name offered.
    motifs->selectAll();
    setMinimumWidth(520);
    // Run once by hand so that the offered values set the button and the red text before any edit.
    controler();
}

QStringList FenetreRamassage::liste() const
{
    QStringList l;
    // "a; ;b" gives "a" and "b": each piece is trimmed, and empty ones are dropped.
    for (const QString& m : motifs->text().split(QLatin1Char(';')))
        if (const QString t = m.trimmed(); !t.isEmpty())
            l << t;
    return l;
}

void FenetreRamassage::controler()
{
    QString pourquoi;
    const QStringList l = liste();
    if (l.isEmpty())
        pourquoi = QStringLiteral("Tapez le nom de ce qu'il faut ramasser.");
    // Only the first refused pattern's reason is kept; with no pattern at all the loop does not
    // run and the empty-list message stands.
    for (const QString& m : l)
        if (const QString r = ramassage::refusmotif(m); !r.isEmpty() && pourquoi.isEmpty())
            pourquoi = QStringLiteral("Motif refusé : %1.").arg(r);
    // The folder is checked only once the patterns are fine; an empty or relative path is refused.
    if (pourquoi.isEmpty() && !QDir::isAbsolutePath(dossier->text().trimmed()))
        pourquoi = QStringLiteral("Indiquez le dossier complet où ranger le ramassage.");
    // The red label is hidden when there is no reason, and "Ramasser" is enabled exactly then.
    refus->setText(textes::francais(pourquoi));
    refus->setVisible(!pourquoi.isEmpty());
    ok->setEnabled(pourquoi.isEmpty());
}

std::optional<DialogsCopie::DemandeRamassage>
FenetreRamassage::demander(QWidget* parent, const QString& motif, const QString& vers)
{
    FenetreRamassage f(parent, motif, vers);
    if (f.exec() != QDialog::Accepted)
        return std::nullopt;
    // The folder is trimmed, given forward slashes and cleaned: "C:\Ramassage\" becomes
    // "C:/Ramassage".
    return DialogsCopie::DemandeRamassage{
        f.liste(), QDir::cleanPath(QDir::fromNativeSeparators(f.dossier->text().trimmed()))};
}
