#include "bureau.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Dynamic property that marks the windows given to fenetreoutil(); its value is barreoutils.
constexpr char propriete[] = "_vitrane_outil";
// And the windows given to immobile().
constexpr char proprieteimmobile[] = "_vitrane_immobile";
// And the dialogs given to boite().
constexpr char proprieteboite[] = "_vitrane_boite";

// Qt's own connection to the X server, or null when the platform is not xcb.
xcb_connection_t* connexionX11()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct Atomes {
    xcb_atom_t etat, sansbarre, sanspager, type, typebarre, motif;
};

const Atomes& atomes(xcb_connection_t* c)
{
    static const Atomes a = [c] {
        auto un = [c](const char* nom) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(nom)), nom), nullptr);
            const xcb_atom_t v = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(r);
            return v;
        };
        return Atomes{un("_NET_WM_STATE"),
                      un("_NET_WM_STATE_SKIP_TASKBAR"),
                      un("_NET_WM_STATE_SKIP_PAGER"),
                      un("_NET_WM_WINDOW_TYPE"),
                      un("_NET_WM_WINDOW_TYPE_TOOLBAR"),
                      un("_MOTIF_WM_HINTS")};
    }();
    return a;
}

std::vector<xcb_atom_t> lireatomes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t propriete)
{
    std::vector<xcb_atom_t> liste;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, propriete, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        liste.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return liste;
}

void ecrireatomes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t propriete,
                  const std::vector<xcb_atom_t>& liste)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, propriete, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(liste.size()), liste.data());
}

// To be done while the window is not mapped yet: the window manager reads both properties
// when it takes the window (and openbox erases _NET_WM_STATE each time it is hidden).
//  - _NET_WM_STATE gets SKIP_TASKBAR and SKIP_PAGER. Qt, when it maps the window, merges its
//    own states with what it finds there (QXcbWindow::setNetWmStateOnUnmappedWindow);
//  - with barreoutils, _NET_WM_WINDOW_TYPE gets TOOLBAR in front of Qt's types: openbox then
//    draws neither the iconify nor the maximise button and refuses to iconify the window.
void preparer(xcb_window_t w, bool barreoutils)
{
    xcb_connection_t* c = connexionX11();
    if (!c)
        return;
    const Atomes& a = atomes(c);
    std::vector<xcb_atom_t> etats = lireatomes(c, w, a.etat);
    for (xcb_atom_t voulu : {a.sansbarre, a.sanspager})
        if (std::find(etats.begin(), etats.end(), voulu) == etats.end())
            etats.push_back(voulu);
    ecrireatomes(c, w, a.etat, etats);
    if (barreoutils) {
        std::vector<xcb_atom_t> types = lireatomes(c, w, a.type);
        if (types.empty() || types.front() != a.typebarre) {
            types.erase(std::remove(types.begin(), types.end(), a.typebarre), types.end());
            types.insert(types.begin(), a.typebarre);
            ecrireatomes(c, w, a.type, types);
        }
    }
    xcb_flush(c);
}

// The Motif hints, which window managers read for what the user may do to a window:
// `fonctions` among close (32), move (4)...; `decorations` among border (2), title (8),
// menu (16). Qt writes its own when it creates the window; these replace them.
void motif(xcb_window_t w, uint32_t fonctions, uint32_t decorations)
{
    xcb_connection_t* c = connexionX11();
    if (!c)
        return;
    const uint32_t indices[5] = {1 | 2, fonctions, decorations, 0, 0};
    const xcb_atom_t a = atomes(c).motif;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a, a, 32, 5, indices);
    xcb_flush(c);
}

constexpr uint32_t deplacer = 4, fermer = 32;
constexpr uint32_t bord = 2, titre = 8, menu = 16;

// For a window already mapped: asks the window manager to add the two states.
void demanderetat(xcb_window_t w)
{
    xcb_connection_t* c = connexionX11();
    if (!c)
        return;
    const Atomes& a = atomes(c);
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = a.etat;
    ev.data.data32[0] = 1; // _NET_WM_STATE_ADD
    ev.data.data32[1] = a.sansbarre;
    ev.data.data32[2] = a.sanspager;
    ev.data.data32[3] = 1; // source: an application
    const xcb_window_t racine = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, racine,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

// The windows given to fenetreoutil().
QList<QPointer<QWidget>>& gardees()
{
    static QList<QPointer<QWidget>> liste;
    return liste;
}

// Where the keyboard goes back when a dialog closes and no window has it: the dialog's own
// window if it is a guarded one, else the guarded window on screen.
QWidget* retour(QWidget* parent)
{
    if (parent && parent->isVisible() && parent->property(propriete).isValid())
        return parent;
    for (const QPointer<QWidget>& g : gardees())
        if (g && g->isVisible())
            return g;
    return nullptr;
}

// One filter on the application: it sees the windows given to fenetreoutil() and every
// other window of the program (its message boxes and dialogs, whatever their parent).
class Gardien : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* objet, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if ((t != QEvent::Show && t != QEvent::WindowDeactivate &&
             t != QEvent::WindowStateChange) ||
            !objet->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(objet);
        if (!w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            return false;
        const QVariant marque = w->property(propriete);
        if (marque.isValid())
            fenetre(w, e, marque.toBool());
        else
            dialogue(w, e);
        return false;
    }

private:
    static void fenetre(QWidget* w, QEvent* e, bool barreoutils)
    {
        if (e->type() == QEvent::Show && !e->spontaneous()) {
            // QWidget sends Show before it has the X window mapped.
            preparer(static_cast<xcb_window_t>(w->winId()), barreoutils);
            if (w->property(proprieteimmobile).toBool())
                motif(static_cast<xcb_window_t>(w->winId()), 0, 0);
            // openbox gives the keyboard to no new window that skips the taskbar (measured);
            // it obeys the application's request, which Qt sends once the window is mapped.
            if (!w->testAttribute(Qt::WA_ShowWithoutActivating))
                w->activateWindow();
        } else if (e->type() == QEvent::WindowStateChange &&
                   (w->windowState() & Qt::WindowMinimized)) {
            // A window manager iconified it anyway (not openbox with barreoutils): back.
            QPointer<QWidget> f(w);
            QTimer::singleShot(0, w, [f] {
                if (f && f->isVisible())
                    f->setWindowState(f->windowState() & ~Qt::WindowMinimized);
            });
        }
    }

    static void dialogue(QWidget* w, QEvent* e)
    {
        if (e->type() == QEvent::Show && !e->spontaneous()) {
            // Nothing of the program has a taskbar button: not its dialogs either, which a
            // panel would show for want of a button of their window's.
            // A message box, and a window of the program's own like it, is moved and closed,
            // nothing else: no buttons that do nothing. openbox reads no iconify from the
            // Motif hints; the toolbar type it does.
            const bureau::Indices i = bureau::indices(w);
            preparer(static_cast<xcb_window_t>(w->winId()), i.barreoutils);
            if (i.motif)
                motif(static_cast<xcb_window_t>(w->winId()), i.fonctions, i.decorations);
        } else if (e->type() == QEvent::WindowDeactivate && w->isHidden()) {
            // It had the keyboard and is being closed (Qt marks it hidden, then deactivates
            // it). openbox gives the keyboard back to no window that skips the taskbar: the
            // window under it asks for it, once this one is unmapped.
            QPointer<QWidget> p(w->parentWidget() ? w->parentWidget()->window() : nullptr);
            QTimer::singleShot(0, qApp, [p] {
                if (QApplication::activeWindow())
                    return;
                if (QWidget* r = retour(p))
                    r->activateWindow();
            });
        }
    }
};

} // namespace

void bureau::boite(QWidget* fenetre, bool croix)
{
    fenetre->setProperty(proprieteboite, croix);
    // The same buttons for Qt itself, whatever the window manager: a title, the close button
    // if it has one, nothing else.
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint;
    if (croix)
        f |= Qt::WindowCloseButtonHint;
    fenetre->setWindowFlags(f);
}

bureau::Indices bureau::indices(const QWidget* w)
{
    const QVariant croix = w->property(proprieteboite);
    if (!w->inherits("QMessageBox") && !croix.isValid())
        return {};
    const bool fermable = !croix.isValid() || croix.toBool();
    return {true, true, deplacer | (fermable ? fermer : 0u), bord | titre | menu};
}

void bureau::immobile(QWidget* fenetre)
{
    fenetre->setProperty(proprieteimmobile, true);
}

void bureau::fenetreoutil(QWidget* fenetre, bool barreoutils)
{
    if (!fenetre || !fenetre->isWindow() || !connexionX11())
        return; // offscreen, wayland...: nothing to do, and nothing to crash on
    static QPointer<Gardien> gardien; // one per QApplication
    if (!gardien) {
        gardien = new Gardien(qApp);
        qApp->installEventFilter(gardien);
    }
    fenetre->setProperty(propriete, barreoutils);
    gardees().append(fenetre);
    if (fenetre->isVisible())
        demanderetat(static_cast<xcb_window_t>(fenetre->winId()));
}
