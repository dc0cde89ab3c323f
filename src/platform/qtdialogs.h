/*
 * Declares the Qt dialogs used by the running program: besides the message box and the Open
 * dialog, they show the copy report and ask for a share's credentials.
 */
#pragma once

#include "dialogs.h"

// The program's own dialogs, on Qt.
class QtDialogs : public Dialogs {
public:
    int msgBox(const QString& text, int style, const std::optional<QString>& title) override;
    Erreur showOpen(CommonDialog& dlg) override;
    int rapport(const RapportCopie& rapport) override;
    std::optional<Identite> identification(const QString& station, const QString& partage,
                                           bool refus) override;
};
