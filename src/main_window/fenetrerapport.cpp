#include "fenetrerapport.h"

#include "copy/rapport.h"
#include "messages/textes.h"
#include "platform/bureau.h"
#include "platform/dialogs.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The dialog's answer for "Allumer les postes éteints", apart from the message boxes' own.
constexpr int reponseallumer = 100;
constexpr int reponserecopier = 101;

// The text in lines no wider than `largeur`, broken between words.
QString envelopper(const QString& texte, const QFontMetrics& mesure, int largeur)
{
    QStringList lignes;
    QString ligne;
    for (const QString& mot : texte.split(QLatin1Char(' '))) {
        const QString essai = ligne.isEmpty() ? mot : ligne + QLatin1Char(' ') + mot;
        if (!ligne.isEmpty() && mesure.horizontalAdvance(essai) > largeur) {
            lignes << ligne;
            ligne = mot;
        } else {
            ligne = essai;
        }
    }
    lignes << ligne;
    return lignes.join(QLatin1Char('\n'));
}

} // namespace

FenetreRapport::FenetreRapport(QWidget* parent, const RapportCopie& rapport) : QDialog(parent)
{
    setObjectName(QStringLiteral("FenetreRapport"));
    setWindowTitle(rapport.ramassage ? QStringLiteral(" Ramassage ")
                                     : QStringLiteral(" Attention ! "));
    setModal(true);
    bureau::boite(this, true);

    auto* disposition = new QVBoxLayout(this);
    auto* titre = new QLabel(rapport.titre(), this);
    titre->setObjectName(QStringLiteral("titre"));
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    disposition->addWidget(titre);
    auto* resume = new QLabel(textes::francais(rapport.resume()), this);
    resume->setObjectName(QStringLiteral("resume"));
    disposition->addWidget(resume);

    liste = new QTreeWidget(this);
    liste->setObjectName(QStringLiteral("liste"));
    liste->setRootIsDecorated(false);
    liste->setSelectionMode(QAbstractItemView::NoSelection);
    liste->setFocusPolicy(Qt::NoFocus);
    liste->setHeaderLabels(
        {QStringLiteral("Poste"),
         rapport.ramassage ? QStringLiteral("Dossier du poste") : QStringLiteral("Destination"),
         QStringLiteral("Résultat")});
    for (const LigneRapport& l : rapport.lignes) {
        const QString resultat = textes::francais(l.resultat);
        auto* item =
            new QTreeWidgetItem(liste, {QString::number(l.poste), l.destination, resultat});
        item->setToolTip(1, l.destination);
        item->setToolTip(2, textes::francais(l.infobulle()));
        if (!l.reussi || l.avertissement) {
            item->setForeground(2, l.reussi ? QColor(160, 90, 0) : QColor(192, 0, 0));
            QFont f = item->font(2);
            f.setBold(true);
            item->setFont(2, f);
        } else if (l.ajour) {
            // Nothing needed sending: the green of the paths window's ready marks.
            item->setForeground(2, QColor(0, 128, 0));
        } else if (l.rien) {
            // Nothing to bring back is no failure, but the teacher may want to look.
            item->setForeground(2, QColor(0, 80, 160));
            QFont f = item->font(2);
            f.setItalic(true);
            item->setFont(2, f);
        }
        if (!l.ou.isEmpty())
            item->setToolTip(0, l.ou);
    }
    // Every column as wide as its text, the window as wide as the columns, as far as the
    // screen allows. Then the columns fill the list exactly, without a gap beside them nor
    // a scroll bar under them: on a small screen the destinations give way, losing their
    // middle, and the reasons stay whole; what is cut shows whole in its tooltip.
    for (int c = 0; c < 3; ++c)
        liste->resizeColumnToContents(c);
    const int large = liste->header()->length() + 2 * liste->frameWidth() +
                      liste->verticalScrollBar()->sizeHint().width() + 4;
    const QScreen* s = screen();
    const int maximum = s ? s->availableGeometry().width() * 9 / 10 - 40 : 1200;
    const int largeur = std::clamp(large, 560, maximum);
    // Reasons too long for the room left wrap within a column of at most half the list;
    // destinations give way first.
    const int place = largeur - (large - liste->header()->length());
    const int raisons =
        std::min(liste->columnWidth(2),
                 std::max(place / 2, place - liste->columnWidth(0) - liste->columnWidth(1)));
    liste->setTextElideMode(Qt::ElideMiddle);
    liste->setUniformRowHeights(false);
    if (raisons < liste->columnWidth(2))
        for (int i = 0; i < liste->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = liste->topLevelItem(i);
            item->setText(2, envelopper(item->text(2), QFontMetrics(item->font(2)), raisons - 12));
        }
    liste->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    liste->header()->setStretchLastSection(false);
    liste->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    liste->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    liste->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    liste->header()->resizeSection(2, raisons);
    liste->setMinimumSize(largeur,
                          60 + 22 * std::min<int>(static_cast<int>(rapport.lignes.size()), 10));
    disposition->addWidget(liste);

    auto* boutons = new QDialogButtonBox(this);
    // Nothing to try again when every copy was made.
    if (rapport.echecs() > 0) {
        reessayer = boutons->addButton(QStringLiteral("Réessayer les échecs"),
                                       QDialogButtonBox::ActionRole);
        reessayer->setObjectName(QStringLiteral("reessayer"));
        connect(reessayer, &QPushButton::clicked, this, [this] { done(vbRetry); });
    }
    if (rapport.eteintes()) {
        allumer = boutons->addButton(QStringLiteral("&Allumer les postes éteints"),
                                     QDialogButtonBox::ActionRole);
        allumer->setObjectName(QStringLiteral("allumer"));
        connect(allumer, &QPushButton::clicked, this, [this] { done(reponseallumer); });
    }
    if (rapport.ramassage && rapport.reussis() > 0) {
        ouvrir =
            boutons->addButton(QStringLiteral("&Ouvrir le dossier"), QDialogButtonBox::ActionRole);
        ouvrir->setObjectName(QStringLiteral("ouvrir"));
        // The folder of this computer that the user chose: opening it is the point.
        connect(ouvrir, &QPushButton::clicked, this,
                [vers = rapport.vers] { QDesktopServices::openUrl(QUrl::fromLocalFile(vers)); });
    }
    // The user may not trust a station's file of the same size and date.
    if (!rapport.ramassage && rapport.ajours()) {
        recopier =
            boutons->addButton(QStringLiteral("Recopier quand même"), QDialogButtonBox::ActionRole);
        recopier->setObjectName(QStringLiteral("recopier"));
        connect(recopier, &QPushButton::clicked, this, [this] { done(reponserecopier); });
    }
    ok = boutons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(vbOK); });
    disposition->addWidget(boutons);
}

DialogsCopie::Choix FenetreRapport::montrer(QWidget* parent, const RapportCopie& rapport)
{
    FenetreRapport f(parent, rapport);
    const int r = f.exec();
    return r == vbRetry           ? DialogsCopie::Choix::Reessayer
           : r == reponseallumer  ? DialogsCopie::Choix::Allumer
           : r == reponserecopier ? DialogsCopie::Choix::Recopier
                                  : DialogsCopie::Choix::Fermer;
}
