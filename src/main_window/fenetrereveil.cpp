#include "fenetrereveil.h"

#include "messages/textes.h"
#include "session/sessioncopie.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

FenetreReveil::FenetreReveil(SessionCopie& session, QWidget* parent)
    : QDialog(parent), session_(session)
{
    setObjectName(QStringLiteral("FenetreReveil"));
    setWindowTitle(QStringLiteral(" Allumage des postes "));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);

    auto* disposition = new QVBoxLayout(this);
    entete_ = new QLabel(textes::francais(QStringLiteral(
                             "Les postes éteints sont allumés par le réseau : chacun reçoit "
                             "la copie dès qu'il répond.")),
                         this);
    entete_->setObjectName(QStringLiteral("entete"));
    entete_->setWordWrap(true);
    disposition->addWidget(entete_);
    liste = new QTreeWidget(this);
    liste->setObjectName(QStringLiteral("liste"));
    liste->setRootIsDecorated(false);
    liste->setSelectionMode(QAbstractItemView::NoSelection);
    liste->setFocusPolicy(Qt::NoFocus);
    liste->setHeaderLabels({QStringLiteral("Poste"), QStringLiteral("État")});
    liste->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    liste->setMinimumSize(560, 160);
    disposition->addWidget(liste);
    annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annuler"));
    disposition->addWidget(annuler, 0, Qt::AlignRight);
    connect(annuler, &QPushButton::clicked, this, &FenetreReveil::reject);

    if (Reveil* r = session_.reveil())
        connect(r, &Reveil::change, this, &FenetreReveil::actualiser);
    actualiser();
}

void FenetreReveil::actualiser()
{
    const Reveil* r = session_.reveil();
    if (!r)
        return;
    const QList<Reveil::Poste> postes = r->postes();
    for (int i = 0; i < postes.size(); ++i) {
        QTreeWidgetItem* item = liste->topLevelItem(i);
        if (!item)
            item = new QTreeWidgetItem(liste, {postes[i].hote.nom, QString()});
        const QString etat = textes::francais(Reveil::texte(postes[i]));
        item->setText(1, etat);
        item->setToolTip(1, etat);
    }
}

void FenetreReveil::reject()
{
    // Escape and "Annuler" stop the wait; the window closes once the copies have stopped.
    session_.annuler();
    annuler->setEnabled(false);
    actualiser();
}
