// The command line without the program's windows.
#include "cli/lignedecommande.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return lignedecommande::executer(QCoreApplication::arguments().mid(1));
}
