#include "qtdialogs.h"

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
