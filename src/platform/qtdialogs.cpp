/*
 * Implements the dialog interface with the program's Qt windows. Each dialog is shown over
 * whichever window is active at the time of the call, so callers pass no widget. The message box
 * and the Open dialog go to their own functions, the copy report to its window and the credentials
 * question to the identification window.
 */
#include "qtdialogs.h"

#include "fenetreidentification.h"
#include "main_window/fenetrerapport.h"
#include "messagebox.h"
#include "opendialog.h"

#include <QApplication>

int QtDialogs::msgBox(const QString& text, int style, const std::optional<QString>& title)
{
    return MessageBox(QApplication::activeWindow(), text, style, title);
}

Erreur QtDialogs::showOpen(CommonDialog& dlg)
{
    return ShowOpen(QApplication::activeWindow(), dlg);
}

int QtDialogs::rapport(const RapportCopie& rapport)
{
    return FenetreRapport::montrer(QApplication::activeWindow(), rapport);
}

std::optional<Identite> QtDialogs::identification(const QString& station, const QString& partage,
                                                  bool refus)
{
    return FenetreIdentification::demander(QApplication::activeWindow(), station, partage, refus);
}
