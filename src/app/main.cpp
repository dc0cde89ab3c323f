#include "app/demarrage.h"
#include "app/services.h"
#include "cli/lignedecommande.h"
#include "copy/copiedossier.h"
#include "main_window/form1.h"
#include "main_window/qtdialogs.h"
#include "paths/module1.h"

#include <QApplication>
#include <cstdio>
#include <unistd.h>

namespace {
// Said on the standard error when the window cannot open: in French, with the way to work
// without one, rather than Qt's abort in English.
void sansfenetre(const char* pourquoi)
{
    std::fprintf(stderr,
                 "vitrane : %s : la fenêtre ne peut pas s'ouvrir.\n"
                 "Sans fenêtre (par SSH, depuis une tâche planifiée), utilisez la ligne de "
                 "commande :\n"
                 "  vitrane --copier FICHIER...   copie sur les postes de Vitrane.vtq\n"
                 "  vitrane --aide                dit tout ce qu'elle sait faire\n",
                 pourquoi);
    std::fflush(stderr);
}

bool ecran()
{
    // A platform named by the user (offscreen, a display of its own...) is its choice.
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(v))
            return true;
    return false;
}

QtMessageHandler messagesavant = nullptr;

// A display named but out of reach (a closed SSH tunnel) ends in Qt's fatal message: the
// same words instead, and no abort. Qt's warnings before it say which display.
void messagesqt(QtMsgType type, const QMessageLogContext& contexte, const QString& message)
{
    if (type != QtFatalMsg) {
        if (messagesavant)
            messagesavant(type, contexte, message);
        return;
    }
    sansfenetre("l'écran ne répond pas");
    ::_exit(2);
}
} // namespace

int main(int argc, char* argv[])
{
    copie::leverlimite();
    // Any argument asks for the command line, which must run without a display: over
    // SSH, from cron.
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        return lignedecommande::executer(QCoreApplication::arguments().mid(1));
    }

    if (!ecran()) {
        sansfenetre("aucun écran (DISPLAY est vide)");
        return 2;
    }
    messagesavant = qInstallMessageHandler(messagesqt);
    QApplication app(argc, argv);
    qInstallMessageHandler(messagesavant);
    preparer(app);

    // The parameter file stays in the folder that was current at start, whatever
    // folder a file is later chosen in.
    Module1 module(Module1::dossiercourant());
    QtDialogs dialogs;
    Services services(dialogs, module);
    Form1 fenetre(services.form1(), module);
    fenetre.show();
    return QApplication::exec();
}
