#include "fenetrerapport.h"

#include "copy/rapport.h"
#include "platform/dialogs.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

FenetreRapport::FenetreRapport(QWidget* parent, const RapportCopie& rapport) : QDialog(parent)
{
    setObjectName(QStringLiteral("FenetreRapport"));
    setWindowTitle(QStringLiteral(" Attention ! "));
    setModal(true);

    auto* disposition = new QVBoxLayout(this);
    auto* titre = new QLabel(QStringLiteral("Le fichier n'a pas pu être copié partout."), this);
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    disposition->addWidget(titre);
    auto* resume = new QLabel(rapport.resume(), this);
    resume->setObjectName(QStringLiteral("resume"));
    disposition->addWidget(resume);

    liste = new QTreeWidget(this);
    liste->setObjectName(QStringLiteral("liste"));
    liste->setRootIsDecorated(false);
    liste->setSelectionMode(QAbstractItemView::NoSelection);
    liste->setFocusPolicy(Qt::NoFocus);
    // A long path keeps its end, where the station's folder and the file's name are.
    liste->setTextElideMode(Qt::ElideMiddle);
    liste->setHeaderLabels(
        {QStringLiteral("Poste"), QStringLiteral("Destination"), QStringLiteral("Résultat")});
    for (const LigneRapport& l : rapport.lignes) {
        auto* item =
            new QTreeWidgetItem(liste, {QString::number(l.poste), l.destination, l.resultat});
        item->setToolTip(1, l.destination);
        item->setToolTip(2, l.resultat);
        if (!l.reussi) {
            item->setForeground(2, QColor(192, 0, 0));
            QFont f = item->font(2);
            f.setBold(true);
            item->setFont(2, f);
        }
    }
    liste->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    liste->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    liste->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    liste->setColumnWidth(1, 460);
    liste->setMinimumSize(760,
                          60 + 22 * std::min<int>(static_cast<int>(rapport.lignes.size()), 10));
    disposition->addWidget(liste);

    auto* boutons = new QDialogButtonBox(this);
    reessayer =
        boutons->addButton(QStringLiteral("Réessayer les échecs"), QDialogButtonBox::ActionRole);
    reessayer->setObjectName(QStringLiteral("reessayer"));
    ok = boutons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(reessayer, &QPushButton::clicked, this, [this] { done(vbRetry); });
    connect(ok, &QPushButton::clicked, this, [this] { done(vbOK); });
    disposition->addWidget(boutons);
}

int FenetreRapport::montrer(QWidget* parent, const RapportCopie& rapport)
{
    FenetreRapport f(parent, rapport);
    const int r = f.exec();
    return r == vbRetry ? vbRetry : vbOK;
}
