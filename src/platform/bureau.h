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

} // namespace bureau
