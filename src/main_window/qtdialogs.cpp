#include "qtdialogs.h"

#include "fenetreidentification.h"
#include "fenetrerapport.h"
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
    return QApplication::activeWindow();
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

int QtDialogs::rapport(const RapportCopie& rapport)
{
    return FenetreRapport::montrer(dessus(), rapport);
}

std::optional<Identite> QtDialogs::identification(const QString& station, const QString& partage,
                                                  bool refus)
{
    return FenetreIdentification::demander(dessus(), station, partage, refus);
}
