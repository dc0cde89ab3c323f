#include "app/demarrage.h"
#include "cli/lignedecommande.h"
#include "main_window/form1.h"
#include "main_window/qtdialogs.h"
#include "paths/module1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Any argument asks for the command line, which must run without a display: over
    // SSH, from cron.
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        return lignedecommande::executer(QCoreApplication::arguments().mid(1));
    }

    QApplication app(argc, argv);
    preparer(app);

    // The parameter file stays in the folder that was current at start, whatever
    // folder a file is later chosen in.
    Module1 module(Module1::dossiercourant());
    QtDialogs dialogs;
    Form1 fenetre(dialogs, module);
    fenetre.show();
    return QApplication::exec();
}
