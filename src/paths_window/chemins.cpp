/*
 * Builds the frameless paths window: ten ZoneChemin lines, each with a Marque and a single-shot
 * timer, plus a Retour button and an Aide menu. Typing flows from a line into Parametres, and
 * Parametres' modifiee flows back into a line only when the two differ. When a Verificateur
 * exists, an edited non-blank line is marked as waiting and checked once its timer runs out, and
 * verdicts come back through montrer. Form_Activate reloads and checks every line; Command1_Click
 * saves, stops the checks and gives the screen back to form1.
 */
#include "chemins.h"

#include "messages/textes.h"
#include "paths/messageserreur.h"
#include "platform/bureau.h"
#include "platform/centrer.h"
#include "platform/dialogs.h"
#include "platform/ecran.h"
#include "verificateur.h"
#include "wake/carnet.h"
#include "zonechemin.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The thin raised edge of a window without a title bar.
constexpr int bord = 2;
constexpr int tops[10] = {180, 565, 950, 1335, 1720, 2105, 2490, 2875, 3260, 3630};
} // namespace

chemins::chemins(Dialogs& dialogs, Parametres& parametres, QWidget* form1, Transport* verification,
                 std::function<QString()> fichier)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), dialogs_(dialogs),
      parametres_(parametres), form1_(form1), fichier_(std::move(fichier))
{
    // Without a transport there is no Verificateur, and the marking and checking steps all return
    // early on the null pointer.
    if (verification) {
        verificateur_ = new Verificateur(*verification, this);
        connect(verificateur_, &Verificateur::verdict, this, &chemins::montrer);
    }
    setObjectName(QStringLiteral("chemins"));
    bureau::fenetreoutil(this);
    bureau::immobile(this);
    setWindowTitle(QString());

    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(bord, bord, bord, bord);
    disposition->setSpacing(0);

    menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("menu"));
    menu->setNativeMenuBar(false);
    mnEx = menu->addAction(QStringLiteral("Aide"));
    mnEx->setObjectName(QStringLiteral("mnEx"));
    connect(mnEx, &QAction::triggered, this, &chemins::mnEx_Click);
    disposition->addWidget(menu);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ecran::px(6600), ecran::px(4695));
    disposition->addWidget(client);

    const QFont police = ecran::gras(QStringLiteral("Arial"), 9.75);
    for (int i = 0; i < 10; ++i) {
        // The field holds 50 characters; the last line was always limited to 40 typed.
        auto* t = new ZoneChemin(i == 9 ? 40 : enrchemins::largeur, client);
        t->setObjectName(QStringLiteral("Text1_%1").arg(i));
        t->setFont(police);
        ecran::placer(t, 255, tops[i], 6120, 345);
        t->mettre(parametres_.lignes()[i]);
        Text1[i] = t;
        // In the free margin before the line: the lines keep their places.
        marques[i] = new Marque(client);
        marques[i]->setObjectName(QStringLiteral("marque_%1").arg(i));
        ecran::placer(marques[i], 45, tops[i] + 90, 165, 165);
        repos_[i] = new QTimer(this);
        repos_[i]->setSingleShot(true);
        repos_[i]->setInterval(500);
        // Each change restarts the timer, so a check starts only after 500 ms with no further
        // typing.
        connect(repos_[i], &QTimer::timeout, this, [this, i] { verifier({i}); });
        connect(t, &QLineEdit::textChanged, this, [this, i, t] {
            const QString texte = t->reel();
            parametres_.mettre(i, texte);
            if (!verificateur_)
                return;
            // A verdict still under way for the old text is dropped. A blank line then loses its
            // mark, its description and its pending check, while any other line shows as waiting
            // until its timer fires.
            verificateur_->oublier(i);
            if (texte.trimmed().isEmpty()) {
                marques[i]->hide();
                Text1[i]->setAccessibleDescription(QString());
                repos_[i]->stop();
                return;
            }
            montrer(i, Verdict{});
            repos_[i]->start();
        });
    }
    connect(&parametres_, &Parametres::modifiee, this, [this](int i) {
        // The comparison ends the round trip: setting the box emits textChanged, which calls
        // Parametres::mettre, which emits nothing for an unchanged text.
        if (Text1[i]->reel() != parametres_.lignes()[i])
            Text1[i]->mettre(parametres_.lignes()[i]);
    });
    Command1 = new QPushButton(QStringLiteral("Retour"), client);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(police);
    Command1->setAutoDefault(true);
    ecran::colorer(Command1, QColor(255, 255, 0));
    ecran::placer(Command1, 2850, 4095, 1230, 510);
    connect(Command1, &QPushButton::clicked, this, &chemins::Command1_Click);

    for (int i = 0; i < 9; ++i)
        setTabOrder(Text1[i], Text1[i + 1]);
    setTabOrder(Text1[9], Command1);

    adjustSize();
    setFixedSize(size());
    Form_Load();
}

chemins::~chemins() = default;

void chemins::verifier(const QList<int>& lignes)
{
    if (!verificateur_ || !isVisible())
        return;
    // Checks use the lines as the file will keep them, so a verdict matches what a copy will do.
    const Lignes telles = parametres_.pourcopie();
    for (int i : lignes) {
        repos_[i]->stop();
        // Blank lines get no waiting mark here, and Verificateur skips them as well.
        if (!telles[i].isEmpty())
            montrer(i, Verdict{});
    }
    // The chosen file is asked for at each check; an empty name goes when no provider was given.
    verificateur_->verifier(lignes, telles, fichier_ ? fichier_() : QString());
}

void chemins::montrer(int ligne, const Verdict& v)
{
    Verdict dit = v;
    // Only a refusal caused by a switched-off station is extended. The host is found from the
    // line's check task, and the added text says whether the address book knows its hardware
    // address, which decides whether the program can switch it on.
    if (carnet_ && v.etat == Verdict::Refus && v.cause.eteinte())
        if (const std::optional<allumage::Hote> h =
                allumage::hote(tacheverification(ligne, parametres_.pourcopie()[ligne], {}).dest))
            dit.texte += carnet_->adresse(h->nom)
                             ? QStringLiteral("\nLe programme peut l'allumer : « Allumer les "
                                              "postes éteints » dans le compte rendu d'une copie.")
                             : QStringLiteral("\nLe programme ne peut pas l'allumer : adresse "
                                              "matérielle inconnue ; allumez-le une fois à la "
                                              "main, le programme la retiendra.");
    marques[ligne]->montrer(dit);
    // The mark's tooltip, set by Marque::montrer, becomes the line's accessible description, so
    // assistive tools give the same verdict.
    Text1[ligne]->setAccessibleDescription(marques[ligne]->toolTip());
}

void chemins::Form_Load()
{
    centrer(*this);
}

Lignes chemins::lignes() const
{
    Lignes l;
    for (int i = 0; i < 10; ++i)
        l[i] = Text1[i]->reel();
    return l;
}

void chemins::afficher()
{
    show();
    raise();
    activateWindow();
}

void chemins::remplir()
{
    // On failure the lines keep their current text and the error is shown in a message box.
    if (Erreur e = parametres_.charger())
        dialogs_.msgBox(messagelecture(parametres_.module().chemin(), e), vbOKOnly);
}

void chemins::Form_Activate()
{
    Text1[0]->setFocus();
    // Lines a save could not keep are the user's only copy of them: they stay.
    if (!parametres_.nonenregistres())
        remplir();
    // Every line is checked after the possible reload, so the marks follow the text now shown.
    verifier({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
}

void chemins::Command1_Click()
{
    // Another program's change is not overwritten unseen.
    if (parametres_.modifieailleurs() &&
        dialogs_.msgBox(messagemodifie(parametres_.module().chemin()),
                        vbYesNo + vbExclamation + vbDefaultButton2) != vbYes) {
        // Declining keeps the other program's record: it is read back into the lines, which are
        // checked again, and the window stays open.
        remplir();
        verifier({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        return;
    }
    if (Erreur e = parametres_.enregistrer()) {
        // Nothing typed is lost: the user stays to try again, or goes back with the lines
        // kept for this run's copies.
        if (dialogs_.msgBox(messageecriture(parametres_.module().chemin(), e),
                            vbYesNo + vbExclamation + vbDefaultButton2) != vbYes)
            return;
    }
    // Once the lines are saved, or the user accepts a failed save, pending checks are cancelled
    // and timers stopped, so no verdict or check reaches the hidden window.
    if (verificateur_)
        verificateur_->annuler();
    for (QTimer* t : repos_)
        t->stop();
    hide();
    form1_->show();
    form1_->raise();
    form1_->activateWindow();
}

void chemins::mnEx_Click()
{
    dialogs_.msgBox(textes::remarquechemins(), vbOKOnly, textes::titreremarquechemins());
}

void chemins::closeEvent(QCloseEvent* e)
{
    // No close box: "Retour" is the only way back, so the keyboard's close does nothing.
    e->ignore();
}

void chemins::paintEvent(QPaintEvent*)
{
    // Paints a raised edge by hand, light along the top and left and dark along the bottom and
    // right, inside the margin left by bord.
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().window());
    p.setPen(QColor(0xdf, 0xdf, 0xdf));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1));
    p.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -1));
    p.setPen(Qt::black);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
    p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
}
