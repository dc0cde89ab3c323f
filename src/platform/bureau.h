#pragma once

class QWidget;

// The desktop's treatment of a tool window: no taskbar button, no minimising.
namespace bureau {

// For a top-level window, on X11 (xcb); does nothing on any other platform (offscreen,
// wayland...). Call it once, before the first show().
//  - the window, and every window that depends on it (its QMessageBox, QDialog...), gets
//    _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, set again before every show;
//  - it is given the keyboard when it is shown and when one of its dialogs closes, as before
//    (openbox does neither for a window that skips the taskbar);
//  - with barreoutils, it is typed _NET_WM_WINDOW_TYPE_TOOLBAR first: openbox draws no
//    iconify nor maximise button on it and refuses to iconify it;
//  - if a window manager iconifies it all the same, it is put back at once.
void fenetreoutil(QWidget* fenetre, bool barreoutils = true);

// For a window given to fenetreoutil(): the window manager is told it may be neither moved
// nor resized (an Alt+drag included), as a window without a title bar is meant to stay.
void immobile(QWidget* fenetre);

// For a dialog of the program's own: the window manager treats it as the message boxes
// (typed _NET_WM_WINDOW_TYPE_TOOLBAR, moved and closed, nothing else: no iconify nor
// maximise button that would do nothing), with a close button if `croix`. Before show().
void boite(QWidget* fenetre, bool croix);

// What the window manager is told of a window that is not given to fenetreoutil(), on X11:
// the toolbar type first, and the Motif hints (`fonctions`: move 4, close 32; `decorations`:
// border 2, title 8, menu 16) when `motif` is set.
struct Indices {
    bool barreoutils = false;
    bool motif = false;
    unsigned fonctions = 0;
    unsigned decorations = 0;
    bool operator==(const Indices&) const = default;
};
Indices indices(const QWidget* fenetre);

} // namespace bureau
