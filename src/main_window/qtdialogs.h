#pragma once

#include "dialogscopie.h"

// The program's own dialogs, on Qt. Each opens over the window the user is working in:
// during a copy, over the progress window.
class QtDialogs : public DialogsCopie {
public:
    int msgBox(const QString& text, int style, const std::optional<QString>& title) override;
    ErreurDialogue showOpen(CommonDialog& dlg) override;
    Choix rapport(const RapportCopie& rapport) override;
    std::optional<Identite> identification(const QString& station, const QString& partage,
                                           bool refus) override;
    std::optional<DemandeRamassage> ramassage(const QString& motif, const QString& vers) override;
};
