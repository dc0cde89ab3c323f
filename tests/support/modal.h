#pragma once

#include <QString>
#include <functional>

class QWidget;

// Runs `action` on the next modal window to appear (a real message box or dialog),
// from the event loop that the modal window runs. Gives up after `delai` ms.
void surmodal(std::function<void(QWidget*)> action, int delai = 5000);

// Presses the button of a modal window whose text is `texte` (mnemonic '&' ignored).
bool presser(QWidget* modal, const QString& texte);
