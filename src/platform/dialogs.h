#pragma once

#include "commondialog.h"

#include <QString>
#include <optional>

// The answers a message box gives, by the platform's numbers.
enum Reponse {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7
};

// Message box styles: buttons in the low bits, the icon above.
enum Style {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
};

// The modal conversations of the windows with the user: the message box and the Open
// dialog. The program passes the Qt implementation; tests pass a scripted one.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The pressed button's number. No title shows the program's own.
    virtual int msgBox(const QString& text, int style,
                       const std::optional<QString>& title = std::nullopt) = 0;

    // Shows the Open dialog; a confirmed choice is recorded in `dlg`. Cancelling
    // returns the cancellation error when dlg.CancelError is set.
    virtual ErreurDialogue showOpen(CommonDialog& dlg) = 0;
};
