/*
 * Shows each station being switched on and its state while the session waits for them. The
 * constructor connects to the session's Reveil, if there is one, so that each change refreshes the
 * rows. arreter is called when the waiting is over: it either lets the caller go on at once or
 * turns the window into one the user reads and closes. Until then, closing only cancels the
 * session; after arreter it closes the window and emits lue.
 */
#include "fenetrereveil.h"

#include "messages/textes.h"
#include "platform/bureau.h"
#include "session/sessioncopie.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

FenetreReveil::FenetreReveil(SessionCopie& session, QWidget* parent)
    : QDialog(parent), session_(session)
{
    setObjectName(QStringLiteral("FenetreReveil"));
    setWindowTitle(QStringLiteral(" Allumage des postes "));
    // Application-modal: no other window of the program takes input while it is open.
    setWindowModality(Qt::ApplicationModal);
    // No close button: "Annuler" says what closing would do.
    bureau::boite(this, false);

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
    // A long state wraps whole rather than losing its end.
    liste->setWordWrap(true);
    liste->setUniformRowHeights(false);
    liste->setTextElideMode(Qt::ElideNone);
    liste->setMinimumSize(640, 160);
    disposition->addWidget(liste);
    annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annuler"));
    disposition->addWidget(annuler, 0, Qt::AlignRight);
    connect(annuler, &QPushButton::clicked, this, &FenetreReveil::reject);

    // With no Reveil at this point, nothing is connected and the rows come only from what postes_
    // already holds.
    if (Reveil* r = session_.reveil())
        connect(r, &Reveil::change, this, &FenetreReveil::actualiser);
    actualiser();
}

void FenetreReveil::actualiser()
{
    // Once the session no longer has a Reveil, the list last received is kept and shown again.
    if (const Reveil* r = session_.reveil())
        postes_ = r->postes();
    const QList<Reveil::Poste>& postes = postes_;
    for (int i = 0; i < postes.size(); ++i) {
        // Rows are matched to stations by index; a row is added the first time a station appears
        // at its place, and its name is set only then.
        QTreeWidgetItem* item = liste->topLevelItem(i);
        if (!item)
            item = new QTreeWidgetItem(liste, {postes[i].hote.nom, QString()});
        const QString etat = textes::francais(Reveil::texte(postes[i]));
        item->setText(1, etat);
        item->setToolTip(1, etat);
    }
}

bool FenetreReveil::arreter()
{
    actualiser();
    // An empty list counts as all answered, so arreter returns false and nothing is left to read.
    const bool tous = std::all_of(postes_.begin(), postes_.end(), [](const Reveil::Poste& p) {
        return p.etat == Reveil::Etat::DejaAllume || p.etat == Reveil::Etat::Reveille;
    });
    if (tous)
        return false;
    // From here on, reject closes the window instead of cancelling.
    arrete_ = true;
    entete_->setText(textes::francais(
        QStringLiteral("L'attente est finie : les postes qui n'ont pas répondu sont dits "
                       "ci-dessous. Le compte rendu suit.")));
    annuler->setText(QStringLiteral("Fermer"));
    // Enabled again because a cancel may have disabled it.
    annuler->setEnabled(true);
    annuler->setDefault(true);
    annuler->setFocus();
    return true;
}

void FenetreReveil::reject()
{
    // The waiting is over: the window closes and lue tells that the user has read it.
    if (arrete_) {
        QDialog::reject();
        emit lue();
        return;
    }
    // Escape and "Annuler" stop the wait; the window closes once the copies have stopped.
    session_.annuler();
    // Disabled so that a second press does not cancel again; the window stays open until arreter
    // is called.
    annuler->setEnabled(false);
    actualiser();
}
