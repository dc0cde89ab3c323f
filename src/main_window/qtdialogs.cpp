#include "qtdialogs.h"

#include "fenetreidentification.h"
#include "fenetreramassage.h"
#include "fenetrerapport.h"
#include "form1.h"
#include "paths_window/chemins.h"
#include "platform/messagebox.h"
#include "platform/opendialog.h"

#include <QApplication>

namespace {
// A modal window that waits for the user takes the input away from any other: a new
// one opens over it, never under it.
QWidget* dessus()
{
    if (QWidget* m = QApplication::activeModalWidget())
        return m;
    if (QWidget* a = QApplication::activeWindow())
        return a;
    // The keyboard is elsewhere: over the program's window on screen all the same.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (qobject_cast<Form1*>(w) || qobject_cast<chemins*>(w)))
            return w;
    return nullptr;
}
} // namespace

int QtDialogs::msgBox(const QString& text, int style, const std::optional<QString>& title)
{
    return MessageBox(dessus(), text, style, title);
}

ErreurDialogue QtDialogs::showOpen(CommonDialog& dlg)
{
    return ShowOpen(dessus(), dlg);
}

DialogsCopie::Choix QtDialogs::rapport(const RapportCopie& rapport)
{
    return FenetreRapport::montrer(dessus(), rapport);
}

std::optional<Identite> QtDialogs::identification(const QString& station, const QString& partage,
                                                  bool refus)
{
    return FenetreIdentification::demander(dessus(), station, partage, refus);
}

std::optional<DialogsCopie::DemandeRamassage> QtDialogs::ramassage(const QString& motif,
                                                                   const QString& vers)
{
    return FenetreRamassage::demander(dessus(), motif, vers);
}
