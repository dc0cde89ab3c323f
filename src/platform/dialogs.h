#pragma once

#include "commondialog.h"
#include "erreurs.h"
#include "identites.h"

#include <QString>
#include <optional>

struct RapportCopie;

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

// Message box styles in use: buttons in the low bits, the icon above.
enum Style { vbOKOnly = 0, vbYesNo = 4, vbQuestion = 32 };

// Every modal conversation the windows hold with the user. The program passes the Qt
// implementation; tests pass a scripted one.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The pressed button's number. No title shows the program's own.
    virtual int msgBox(const QString& text, int style,
                       const std::optional<QString>& title = std::nullopt) = 0;

    // Shows the Open dialog; a confirmed choice is recorded in `dlg`. Cancelling
    // returns the cancellation error when dlg.CancelError is set.
    virtual Erreur showOpen(CommonDialog& dlg) = 0;

    // The copy report: vbRetry to copy again to the failed lines, vbOK otherwise.
    virtual int rapport(const RapportCopie& rapport) = 0;

    // Asks for the credentials of a network share that refuses a guest; `refus` says
    // the last ones given were refused. Nothing if the user gives up.
    virtual std::optional<Identite> identification(const QString& station, const QString& partage,
                                                   bool refus) = 0;
};
