/*
 * Centres a top-level window on its screen by its outer frame, working in twips through
 * placementcentre and converting back to pixels for move(). centrer() places the window at once,
 * and, for a framed window not yet shown, attaches a Recentrage that waits for the window manager
 * to report the frame and then places it once more with the real outer size. The Recentrage is a
 * child of the window, so it dies with it, and it deletes itself after it has re-centred or after
 * three seconds on screen.
 */
#include "centrer.h"

#include "ecran.h"
#include "placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

void placer(QWidget& fenetre)
{
    // A window not yet given a screen falls back to the primary screen, and with no screen at all
    // to a 640×480 area.
    const QScreen* s = fenetre.screen() ? fenetre.screen() : QGuiApplication::primaryScreen();
    const QSize ecranpx = s ? s->geometry().size() : QSize(640, 480);
    const QSize cadre = cadreexterieur(fenetre.geometry(), fenetre.frameGeometry());
    const Placement p =
        placementcentre(ecran::twips(cadre.width()), ecran::twips(cadre.height()),
                        ecran::twips(ecranpx.width()), ecran::twips(ecranpx.height()));
    // move() places the outer frame of a top-level window.
    fenetre.move(ecran::px(p.Left), ecran::px(p.Top));
}

// The window manager tells the frame's size only once the window is on screen: centre
// again then, once, with the real outer size.
class Recentrage : public QObject {
public:
    // Parented to the window, so it is destroyed with it; the QPointer still guards the calls made
    // from the timers.
    explicit Recentrage(QWidget* fenetre) : QObject(fenetre), fenetre_(fenetre)
    {
        fenetre->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            // Deferred to the event loop, since on Show the window is not mapped yet and its frame
            // is still unknown.
            QTimer::singleShot(0, this, &Recentrage::essayer);
            // Bounds the wait: after three seconds the filter is gone, so a later move or resize
            // by the user is never undone by a late re-centre.
            QTimer::singleShot(3000, this, &QObject::deleteLater);
        } else if (e->type() == QEvent::Move || e->type() == QEvent::Resize) {
            essayer();
        }
        return false;
    }

    void essayer()
    {
        // While the outer size still equals the client size, the frame is taken as not yet known,
        // and it waits for the next Move or Resize.
        if (!fenetre_ || !fenetre_->isVisible() ||
            cadreexterieur(fenetre_->geometry(), fenetre_->frameGeometry()) == fenetre_->size())
            return;
        fenetre_->removeEventFilter(this);
        placer(*fenetre_);
        deleteLater();
    }

private:
    QPointer<QWidget> fenetre_;
};

} // namespace

void centrer(QWidget& fenetre)
{
    placer(fenetre);
    // A visible window or one without a frame is placed only once.
    if (!fenetre.isVisible() && !(fenetre.windowFlags() & Qt::FramelessWindowHint))
        new Recentrage(&fenetre);
}
